// SPDX-License-Identifier: MIT
#include "json_check.h"

namespace torvel::fuzzing {
namespace {

bool isOneOf(char c, std::string_view set)
{
    return set.find(c) != std::string_view::npos;
}

// A recursive-descent check that builds nothing: every method starts at m_pos, moves it past what
// it accepts and returns false at the first byte that cannot go on, so the caller needs nothing
// more than the bool.
class JsonScanner
{
public:
    explicit JsonScanner(std::string_view text) : m_text(text) { }

    // Blanks may come before and after, but the one value must reach the text's end: for "1 2" the
    // value stops before '2' and m_pos is short of size().
    bool document()
    {
        blanks();
        if (!value(0))
            return false;
        blanks();
        return m_pos == m_text.size();
    }

private:
    // Deeper nesting than the analysis ever writes is refused rather than recursed into.
    static constexpr int kMaxDepth = 64;

    // The top level is depth 0 and each container adds one, so a value at depth 65 is refused. Any
    // first byte not listed falls to number(), which turns down anything but '-' or a digit.
    bool value(int depth)
    {
        if (depth > kMaxDepth || m_pos == m_text.size())
            return false;
        switch (m_text[m_pos]) {
        case '{':
            return members(depth);
        case '[':
            return elements(depth);
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    bool members(int depth)
    {
        // Steps over the '{' that value() saw; an empty object returns here.
        ++m_pos;
        blanks();
        if (take('}'))
            return true;
        do {
            blanks();
            if (!string())
                return false;
            blanks();
            if (!take(':'))
                return false;
            blanks();
            if (!value(depth + 1))
                return false;
            blanks();
        } while (take(','));
        // A trailing comma fails: in {"a":1,} the loop runs again and string() meets '}'.
        return take('}');
    }

    bool elements(int depth)
    {
        ++m_pos;
        blanks();
        if (take(']'))
            return true;
        do {
            blanks();
            if (!value(depth + 1))
                return false;
            blanks();
        } while (take(','));
        // In [1,] the loop runs again, and value() sends ']' to number(), which fails.
        return take(']');
    }

    bool string()
    {
        if (!take('"'))
            return false;
        while (m_pos < m_text.size()) {
            // Cast first, so that bytes from 0x80 up pass as string content and are not taken as
            // negative, that is, below 0x20.
            const unsigned char c = static_cast<unsigned char>(m_text[m_pos++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            if (m_pos == m_text.size())
                return false;
            const char e = m_text[m_pos++];
            if (e == 'u') {
                for (int i = 0; i < 4; ++i)
                    if (m_pos == m_text.size()
                        || !isOneOf(m_text[m_pos++], "0123456789abcdefABCDEF"))
                        return false;
            } else if (!isOneOf(e, "\"\\/bfnrt")) {
                return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    bool number()
    {
        take('-');
        // A lone '0' can't take more digits: in "01" the number ends after '0' and the '1' that
        // follows fails in the caller.
        if (!take('0') && !digits())
            return false;
        // A dot needs digits after it, so "1." fails; ".5" already failed above.
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            // The exponent's sign is optional, but a digit must follow: "1e+" fails.
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        return true;
    }

    bool digits()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
            ++m_pos;
        return m_pos > start;
    }

    bool word(std::string_view w)
    {
        // substr clamps at the text's end, so "tru" at the end compares unequal and throws
        // nothing.
        if (m_text.substr(m_pos, w.size()) != w)
            return false;
        m_pos += w.size();
        return true;
    }

    bool take(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void blanks()
    {
        // Only the four JSON blanks; other control bytes fail.
        while (m_pos < m_text.size() && isOneOf(m_text[m_pos], " \t\r\n"))
            ++m_pos;
    }

    std::string_view m_text;
    // Never past m_text.size(): every step checks the end first.
    std::size_t m_pos = 0;
};

} // namespace

bool isJson(std::string_view text)
{
    return JsonScanner(text).document();
}

} // namespace torvel::fuzzing
