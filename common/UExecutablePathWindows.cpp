// SPDX-License-Identifier: MIT
#include "UExecutablePath.h"

#include "UUtf8Path.h"

#include <string>

#include <windows.h>

std::string ExecutablePath()
{
    // A path may be longer than MAX_PATH (32767 UTF-16 units at most); the buffer grows
    // until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n
            = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return Utf8FromPath(std::filesystem::path(buffer));
        }
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}
