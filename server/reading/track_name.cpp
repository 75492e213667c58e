// SPDX-License-Identifier: MIT
#include "track_name.h"

#include "text_fields.h"
#include "time_parse.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace torvel {

namespace {

std::string_view fileNameOf(std::string_view clientPath)
{
    // Either separator ends a folder, so "C:\Rutas\Subida.gpx" gives "Subida.gpx". A path with no
    // separator is its own file name.
    const auto slash = clientPath.find_last_of("/\\");
    return slash == std::string_view::npos ? clientPath : clientPath.substr(slash + 1);
}

// The position of the dot that begins the extension, or npos; a leading dot (".gpx") names
// the file rather than its extension.
std::size_t extensionDot(std::string_view fileName)
{
    // Only the last dot counts, so "a.b.gpx" has the extension "gpx" and the name "a.b".
    const auto dot = fileName.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

} // namespace

std::string activityName(std::string_view id)
{
    const auto time = parseIsoTimeWithOffset(id);
    if (!time)
        return {};
    const int offset = time->offsetMinutes.value_or(0);
    // Years of four digits: a whole number of seconds well within a long long.
    const auto local = static_cast<long long>(std::floor(time->seconds + offset * 60.0));
    const auto days = static_cast<long long>(std::floor(double(local) / 86400.0));
    const long long secondOfDay = local - days * 86400;
    const CivilDate date = civilFromDays(days);
    char zone[16] = "UTC";
    // An offset of -90 is written "UTC-01:30". A zero offset, given or absent, stays "UTC".
    if (offset != 0)
        std::snprintf(zone, sizeof zone, "UTC%c%02d:%02d", offset < 0 ? '-' : '+',
                      std::abs(offset) / 60, std::abs(offset) % 60);
    char text[80];
    std::snprintf(text, sizeof text, "Actividad del %02d/%02d/%04d %02lld:%02lld (%s)", date.day,
                  date.month, date.year, secondOfDay / 3600, secondOfDay / 60 % 60, zone);
    return text;
}

std::string nameFromFileName(std::string_view clientPath)
{
    std::string_view name = fileNameOf(clientPath);
    if (const auto dot = extensionDot(name); dot != std::string_view::npos)
        name = name.substr(0, dot);
    return utf8OrWindows1252(trimmed(name));
}

std::string fileExtension(std::string_view clientPath)
{
    const std::string_view name = fileNameOf(clientPath);
    const auto dot = extensionDot(name);
    if (dot == std::string_view::npos)
        return {};
    std::string extension(name.substr(dot + 1));
    // Only ASCII letters are lowered: "Ruta.GPX" gives "gpx". A trailing dot gives an empty
    // extension.
    for (char &c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension;
}

} // namespace torvel
