// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Writes answer to path (created or overwritten) with every line end (CR LF, lone CR,
// lone LF) as CR LF, a final line end added, and nothing from the first NUL on.
// Throws std::runtime_error naming the file when it cannot be written.
void WriteTrvCopy(const std::string &answer, const std::string &path);

// The bytes WriteTrvCopy writes for answer.
std::string TrvCopyText(const std::string &answer);
