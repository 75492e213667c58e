// SPDX-License-Identifier: MIT
#pragma once
// Windows only: text between the program's UTF-8 and the system's UTF-16, and the system's
// words for an error code.

#include <string>

std::wstring WideFromUtf8(const std::string &utf8);
std::string Utf8FromWide(const std::wstring &wide);

// What the system says of an error code (GetLastError, WSAGetLastError), as UTF-8 without
// its final line break; "error N" when it says nothing.
std::string SystemErrorText(unsigned long code);
