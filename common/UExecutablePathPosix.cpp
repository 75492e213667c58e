// SPDX-License-Identifier: MIT
#include "UExecutablePath.h"

#include <filesystem>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

std::string ExecutablePath()
{
#if defined(__APPLE__)
    char buffer[4096];
    uint32_t size = sizeof buffer;
    if (_NSGetExecutablePath(buffer, &size) != 0)
        return {};
    return buffer;
#else
    // The file system's bytes, which are UTF-8 on the systems the program runs on.
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
#endif
}
