// SPDX-License-Identifier: MIT
#pragma once

// Lines of a text track file, read in bounded chunks so that a file of one endless line
// costs a fixed amount of memory.

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

namespace torvel {

class LineReader
{
public:
    static constexpr std::size_t kMaxLineBytes = std::size_t(64) * 1024;

    explicit LineReader(std::istream &in) : m_in(in) { }

    enum class Status { Line, End, TooLong, IoError };

    // The next line without its CR LF or LF ending. After TooLong or IoError the reader is
    // done. line() is valid until the next call.
    Status next();
    std::string_view line() const { return m_line; }
    long lineNumber() const { return m_lineNumber; }

private:
    bool fill();

    std::istream &m_in;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::string m_line;
    long m_lineNumber = 0;
    bool m_eof = false;
    bool m_failed = false;
};

} // namespace torvel
