// SPDX-License-Identifier: MIT
#include "line_reader.h"

namespace torvel {

bool LineReader::fill()
{
    // Once a short read has set m_eof, later calls return false without touching the stream again.
    if (m_eof)
        return false;
    // Dropping the consumed prefix first keeps the buffer to the unread tail (at most
    // kMaxLineBytes when next() calls here) plus one chunk.
    m_buffer.erase(0, m_pos);
    m_pos = 0;
    constexpr std::size_t kChunk = std::size_t(64) * 1024;
    std::size_t old = m_buffer.size();
    m_buffer.resize(old + kChunk);
    m_in.read(m_buffer.data() + old, std::streamsize(kChunk));
    std::size_t got = std::size_t(m_in.gcount());
    m_buffer.resize(old + got);
    if (m_in.bad())
        m_failed = true;
    if (got < kChunk)
        m_eof = true;
    return got > 0;
}

LineReader::Status LineReader::next()
{
    if (m_failed)
        return Status::IoError;
    for (;;) {
        std::size_t nl = m_buffer.find('\n', m_pos);
        if (nl != std::string::npos) {
            if (nl - m_pos > kMaxLineBytes) {
                ++m_lineNumber;
                m_failed = true;
                return Status::TooLong;
            }
            m_line.assign(m_buffer, m_pos, nl - m_pos);
            m_pos = nl + 1;
            break;
        }
        // A tail over kMaxLineBytes with no LF yet is refused before more is read; the counter is
        // raised so lineNumber() names the refused line.
        if (m_buffer.size() - m_pos > kMaxLineBytes) {
            ++m_lineNumber;
            m_failed = true;
            return Status::TooLong;
        }
        if (!fill()) {
            if (m_failed)
                return Status::IoError;
            if (m_pos >= m_buffer.size())
                return Status::End;
            m_line.assign(m_buffer, m_pos, std::string::npos);
            m_pos = m_buffer.size();
            break;
        }
    }
    // This turns CR LF into LF and also drops a lone CR that ends the last line.
    if (!m_line.empty() && m_line.back() == '\r')
        m_line.pop_back();
    ++m_lineNumber;
    return Status::Line;
}

} // namespace torvel
