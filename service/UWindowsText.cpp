// SPDX-License-Identifier: MIT
#include "UWindowsText.h"

#include <windows.h>

std::wstring WideFromUtf8(const std::string &utf8)
{
    // Empty input returns at once, because the conversion call does not accept a zero length.
    if (utf8.empty())
        return {};
    // Two passes: with a null buffer the call returns the needed length, and the second call fills
    // a string of exactly that size. Lengths are explicit, so no terminator is counted.
    const int size
        = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Utf8FromWide(const std::wstring &wide)
{
    if (wide.empty())
        return {};
    // Same two-pass pattern as WideFromUtf8, with UTF-8 as the output.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

std::string SystemErrorText(unsigned long code)
{
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its pointer through &text,
    // hence the cast. The buffer is released by LocalFree once copied.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string utf8 = n > 0 ? Utf8FromWide(std::wstring(text, n)) : std::string();
    LocalFree(text);
    // Trims the trailing line break and spaces that system messages end with.
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' '))
        utf8.pop_back();
    return utf8.empty() ? "error " + std::to_string(code) : utf8;
}
