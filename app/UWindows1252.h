// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string>

// Decodes 8-bit text in the Windows-1252 code page to UTF-16, byte by byte, as Windows
// does: 0x80-0x9F map to their typographic characters, the five bytes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) to the control characters of the same value,
// and every other byte to the Latin-1 character of the same value.
QString DecodeWindows1252(const std::string &text);
