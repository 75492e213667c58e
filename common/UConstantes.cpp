// SPDX-License-Identifier: MIT
#include "UConstantes.h"

#include "UExecutablePath.h"
#include "UUtf8Path.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <system_error>

namespace {

// The separator std::filesystem prefers on this system, so GetTempDir builds "tmp" with '\' on
// Windows and '/' elsewhere.
const char kPathSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// A refused override is reported once per value, not at every call.
void reportOnce(const std::string &value, std::ostream &err, const std::string &defaultValue)
{
    // Shared by every thread that calls it; the set keeps each refused value until the program
    // ends.
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (reported.insert(value).second)
        err << "TORVEL_SERVICE_URL \"" << value << "\" does not begin with http:// and is "
            << "ignored; using " << defaultValue << "\n";
}

} // namespace

std::string ResolveServiceBaseUrl(const char *overrideValue, const std::string &defaultValue,
                                  std::ostream &err)
{
    // An unset or empty variable leaves the default, with no message.
    if (!overrideValue || !*overrideValue)
        return defaultValue;
    std::string value(overrideValue);
    if (value.rfind("http://", 0) != 0) {
        reportOnce(value, err, defaultValue);
        return defaultValue;
    }
    if (value.back() != '/')
        value += '/';
    return value;
}

std::string ServiceBaseUrl()
{
    std::string builtIn = TORVEL_DEFAULT_SERVICE_URL;
    if (builtIn.empty() || builtIn.back() != '/')
        builtIn += '/';
    return ResolveServiceBaseUrl(std::getenv("TORVEL_SERVICE_URL"), builtIn, std::cerr);
}

std::string AuthorSiteUrl()
{
    return TORVEL_AUTHOR_SITE_URL;
}

std::string AuthorMailAddress()
{
    return TORVEL_AUTHOR_MAIL_ADDRESS;
}

std::string GetTempDir()
{
    // An empty ExecutablePath() gives an empty parent, so the result is "/tmp/" on POSIX.
    std::string folder = Utf8FromPath(PathFromUtf8(ExecutablePath()).parent_path());
    folder += kPathSeparator;
    folder += "tmp";
    folder += kPathSeparator;
    std::error_code ec;
    // The error_code overload: a failed creation neither throws nor changes what is returned.
    std::filesystem::create_directories(PathFromUtf8(folder), ec);
    return folder;
}
