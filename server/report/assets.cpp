// SPDX-License-Identifier: MIT
#include "assets.h"

#include "embedded_files.h"

namespace torvel {

std::optional<Asset> findAsset(std::string_view path)
{
    struct Route
    {
        std::string_view path;
        std::string_view file;
        std::string_view contentType;
    };
    // The table is built at compile time and its views point to string literals, so each Asset
    // returned keeps pointing to valid memory. The served file name can differ from the path's
    // last part, as with leaflet.min.js.
    static constexpr Route routes[] = {
        {"/iestilos.css", "iestilos.css", "text/css; charset=utf-8"},
        {"/jom_e/pixel.gif", "pixel.gif", "image/gif"},
        {"/jom_e/ico_oo.gif", "ico_oo.gif", "image/gif"},
        {"/jom_e/ico_ko.gif", "ico_ko.gif", "image/gif"},
        {"/jom_e/icono-pdf.gif", "icono-pdf.gif", "image/gif"},
        {"/resultado.js", "resultado.js", "text/javascript; charset=utf-8"},
        {"/leaflet/leaflet.js", "leaflet.min.js", "text/javascript; charset=utf-8"},
        {"/leaflet/leaflet.css", "leaflet.css", "text/css; charset=utf-8"},
    };
    // The path is matched exactly and case by case; a query string or a trailing slash gives no
    // match.
    for (const Route &route : routes) {
        if (route.path != path)
            continue;
        // When the embedded files do not hold a routed file, the search goes on and ends with
        // nullopt, as for an unknown path.
        if (const auto bytes = embeddedFile(route.file))
            return Asset {route.contentType, *bytes};
    }
    return std::nullopt;
}

} // namespace torvel
