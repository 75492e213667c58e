// SPDX-License-Identifier: MIT
#pragma once

// The bytes of a JSON file as the JSON parser's input iterator: read through a buffer, and
// ended early when one token (a string, a number) runs longer than any track file needs, as
// the parser keeps a token whole in memory until it ends.

#include <array>
#include <cstddef>
#include <istream>
#include <iterator>

namespace torvel {

class JsonInput
{
public:
    // A name or a time is some dozens of bytes; a megabyte without a token's end is a file
    // built to exhaust memory (the XML readers' bound between two events is the same).
    static constexpr std::size_t kMaxBytesWithoutEvent = std::size_t(1) << 20;

    explicit JsonInput(std::istream &in) : m_in(in) { }

    // The parser reached a value: the count of bytes without one starts again.
    void onEvent() { m_sinceEvent = 0; }
    // True when the input was ended because a token ran past kMaxBytesWithoutEvent.
    bool cutOff() const { return m_cutOff; }
    bool failed() const { return m_in.bad(); }

    class Iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char *;
        using reference = const char &;

        explicit Iterator(JsonInput *input = nullptr) : m_input(input) { }
        reference operator*() const { return m_input->current(); }
        Iterator &operator++()
        {
            m_input->advance();
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            m_input->advance();
            return before;
        }
        bool operator==(const Iterator &other) const { return atEnd() == other.atEnd(); }
        bool operator!=(const Iterator &other) const { return !(*this == other); }

    private:
        bool atEnd() const { return !m_input || m_input->atEnd(); }
        JsonInput *m_input;
    };

    Iterator begin() { return Iterator(this); }
    static Iterator end() { return Iterator(); }

private:
    bool atEnd()
    {
        if (m_cutOff)
            return true;
        if (m_at == m_end) {
            m_in.read(m_buffer.data(), std::streamsize(m_buffer.size()));
            m_at = 0;
            m_end = std::size_t(m_in.gcount());
        }
        if (m_at < m_end && m_sinceEvent > kMaxBytesWithoutEvent)
            m_cutOff = true;
        return m_at == m_end || m_cutOff;
    }
    const char &current() const { return m_buffer[m_at]; }
    void advance()
    {
        ++m_at;
        ++m_sinceEvent;
    }

    std::istream &m_in;
    std::array<char, std::size_t(64) * 1024> m_buffer {};
    std::size_t m_at = 0;
    std::size_t m_end = 0;
    std::size_t m_sinceEvent = 0;
    bool m_cutOff = false;
};

} // namespace torvel
