// SPDX-License-Identifier: MIT
#include "UConstantes.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace {

const char kPathSeparator =
#if defined(_WIN32)
    '\\';
#else
    '/';
#endif

std::filesystem::path executablePath()
{
#if defined(_WIN32)
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
    return std::filesystem::path(std::wstring(buffer, n));
#elif defined(__APPLE__)
    char buffer[4096];
    uint32_t size = sizeof buffer;
    if (_NSGetExecutablePath(buffer, &size) != 0)
        return {};
    return std::filesystem::path(buffer);
#else
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
}

// A refused override is reported once per value, not at every call.
void reportOnce(const std::string &value, std::ostream &err, const std::string &defaultValue)
{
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
    std::string folder = executablePath().parent_path().string();
    folder += kPathSeparator;
    folder += "tmp";
    folder += kPathSeparator;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}
