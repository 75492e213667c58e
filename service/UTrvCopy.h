// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

// The copy "trv.html" cannot be written (its folder is missing, the file is in use).
class TTrvCopyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes answer to path (created or overwritten) with every line end (CR LF, lone CR,
// lone LF) as CR LF, a final line end added, and nothing from the first NUL on. The copy is
// made on the way out, a piece at a time, never as a second text of the answer's size.
// Throws TTrvCopyError naming the file when it cannot be written.
void WriteTrvCopy(const std::string &answer, const std::string &path);

// The same bytes written to out; its state tells whether they all went.
void WriteTrvCopy(const std::string &answer, std::ostream &out);
