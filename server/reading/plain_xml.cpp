// SPDX-License-Identifier: MIT
#include "plain_xml.h"

#include "text_fields.h"
#include "xml_stream.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace torvel {

namespace {

// What a byte is to the scanner: one table lookup per byte in the loops that run over text.
enum ByteClass : std::uint8_t {
    kNameStart = 1, // begins an ASCII name
    kNameChar = 2, // continues one
    kSpace = 4,
    kPlainText = 8, // needs no second look in text
    kPlainValue = 16, // nor in an attribute value
};

constexpr std::array<std::uint8_t, 256> byteClasses()
{
    std::array<std::uint8_t, 256> classes {};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t bits = 0;
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (letter || c == '_' || c == ':')
            bits |= kNameStart | kNameChar;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            bits |= kNameChar;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            bits |= kSpace;
        const bool printable = (c >= 0x20 && c < 0x80) || c == '\t' || c == '\n';
        if (printable && c != '<' && c != '&' && c != ']')
            bits |= kPlainText;
        if (c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != '"' && c != '\'')
            bits |= kPlainValue;
        classes[std::size_t(c)] = bits;
    }
    return classes;
}

constexpr std::array<std::uint8_t, 256> kClasses = byteClasses();

bool is(char c, ByteClass bit)
{
    return (kClasses[static_cast<unsigned char>(c)] & bit) != 0;
}

bool isXmlCharacter(std::uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Where one attribute's name and value lie in the reader's copy of them (each ends in NUL).
struct AttributeAt
{
    std::size_t name;
    std::size_t nameSize;
    std::size_t value;
};

// One pass over the document, reporting as it checks. The document is never written: when it
// meets what it does not take, expat reads the same bytes from their start.
class Scanner
{
public:
    Scanner(std::string_view document, XmlHandler &handler, int maxDepth)
        : m_p(document.data()),
          m_end(document.data() + document.size()),
          m_handler(handler),
          m_maxDepth(maxDepth),
          m_open(std::size_t(maxDepth > 0 ? maxDepth : 0)),
          m_values(1024)
    { }

    bool document()
    {
        if (startsWith("\xEF\xBB\xBF"))
            m_p += 3;
        if (startsWith("<?xml") && m_end - m_p > 5 && is(m_p[5], kSpace) && !declaration())
            return false;
        if (!outsideRoot() || m_end - m_p < 2 || !is(m_p[1], kNameStart) || !content())
            return false;
        return failed() || (outsideRoot() && m_p == m_end);
    }

private:
    // Literals only: their length is known where this is inlined, and so is the comparison.
    template<std::size_t N> bool startsWith(const char (&s)[N]) const
    {
        return std::size_t(m_end - m_p) >= N - 1 && std::memcmp(m_p, s, N - 1) == 0;
    }
    template<std::size_t N> bool skip(const char (&s)[N])
    {
        if (!startsWith(s))
            return false;
        m_p += N - 1;
        return true;
    }
    // Skips whitespace; true when there was some.
    bool spaces()
    {
        const char *from = m_p;
        while (m_p < m_end && is(*m_p, kSpace))
            ++m_p;
        return m_p != from;
    }
    std::string_view name()
    {
        const char *from = m_p;
        if (m_p == m_end || !is(*m_p, kNameStart))
            return {};
        while (m_p < m_end && is(*m_p, kNameChar))
            ++m_p;
        return {from, std::size_t(m_p - from)};
    }
    bool failed() const { return m_handler.failure().has_value(); }

    // After a name: the equals sign, whitespace around it, and the value's opening quote,
    // stepped over; quote is set to the quote.
    bool valueOpens(char &quote)
    {
        spaces();
        if (!skip("="))
            return false;
        spaces();
        if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
            return false;
        quote = *m_p++;
        return true;
    }

    // version, then encoding and standalone if there, in that order, as expat wants them.
    bool declaration()
    {
        m_p += 5;
        bool spaced = spaces();
        const std::string_view names[] = {"version", "encoding", "standalone"};
        bool first = true;
        for (const std::string_view pseudo : names) {
            if (!spaced || std::size_t(m_end - m_p) < pseudo.size()
                || std::string_view(m_p, pseudo.size()) != pseudo) {
                if (first)
                    return false;
                continue;
            }
            m_p += pseudo.size();
            char quote = 0;
            if (!valueOpens(quote))
                return false;
            const char *from = m_p;
            while (m_p < m_end && *m_p != quote && m_p - from < 40)
                ++m_p;
            if (m_p == m_end || *m_p != quote)
                return false;
            const std::string_view value(from, std::size_t(m_p - from));
            ++m_p;
            if (!pseudoValueFits(pseudo, value))
                return false;
            first = false;
            spaced = spaces();
        }
        return skip("?>");
    }
    static bool pseudoValueFits(std::string_view pseudo, std::string_view value)
    {
        if (pseudo == "version")
            return value == "1.0" || value == "1.1";
        if (pseudo == "standalone")
            return value == "yes" || value == "no";
        if (value.empty()
            || !((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z')))
            return false;
        for (char c : value)
            if (!(is(c, kNameChar) && c != ':'))
                return false;
        return true;
    }

    // Whitespace and comments up to the root element's start, or after its end up to the
    // document's end.
    bool outsideRoot()
    {
        const char *from = m_p;
        for (;;) {
            spaces();
            if (std::size_t(m_p - from) > PlainXmlLimits::kMaxMarkupBytes)
                return false;
            if (m_p == m_end)
                return true;
            if (startsWith("<!--")) {
                if (!comment())
                    return false;
                continue;
            }
            return *m_p == '<';
        }
    }

    // From the root's start tag to its end tag, or to where the handler failed.
    bool content()
    {
        for (;;) {
            if (m_p == m_end)
                return false;
            bool ok = false;
            if (*m_p != '<')
                ok = text();
            else if (m_end - m_p < 2)
                return false;
            else if (m_p[1] == '/')
                ok = endTag();
            else if (m_p[1] == '!')
                ok = startsWith("<!--") ? comment() : cdata();
            else
                ok = startTag();
            if (!ok)
                return false;
            if (failed() || m_depth == 0)
                return true;
        }
    }

    bool startTag()
    {
        const char *tag = m_p++;
        const std::string_view element = name();
        if (element.empty())
            return false;
        m_attributeCount = 0;
        m_valuesSize = 0;
        bool empty = false;
        for (;;) {
            const bool spaced = spaces();
            if (m_p == m_end)
                return false;
            if (*m_p == '>') {
                ++m_p;
                break;
            }
            if (*m_p == '/') {
                if (!skip("/>"))
                    return false;
                empty = true;
                break;
            }
            if (!spaced || !attribute())
                return false;
        }
        if (std::size_t(m_p - tag) > PlainXmlLimits::kMaxMarkupBytes || m_depth >= m_maxDepth)
            return false;
        m_open[std::size_t(m_depth++)] = element;
        reportStart(element);
        return !empty || endOf(element);
    }

    // An attribute, its name and its value (decoded as expat does: references replaced,
    // whitespace made a space) copied to m_values.
    bool attribute()
    {
        const std::string_view key = name();
        char quote = 0;
        if (key.empty() || !valueOpens(quote))
            return false;
        if (m_attributeCount == PlainXmlLimits::kMaxAttributes)
            return false;
        for (std::size_t i = 0; i < m_attributeCount; ++i) {
            const AttributeAt &a = m_attributes[i];
            if (std::string_view(m_values.data() + a.name, a.nameSize) == key)
                return false; // expat names the fault
        }
        if (!roomForValues(key.size() + 1))
            return false;
        AttributeAt &at = m_attributes[m_attributeCount++];
        at.name = m_valuesSize;
        at.nameSize = key.size();
        putValue(key.data(), key.size());
        putValue("", 1);
        at.value = m_valuesSize;
        for (;;) {
            const char *run = m_p;
            while (m_p < m_end && is(*m_p, kPlainValue))
                ++m_p;
            // The run, then a reference, a character or the closing NUL.
            if (!roomForValues(std::size_t(m_p - run) + 5))
                return false;
            putValue(run, std::size_t(m_p - run));
            if (m_p == m_end)
                return false;
            const char c = *m_p;
            if (c == quote)
                break;
            if (c == '"' || c == '\'') {
                putValue(m_p++, 1);
            } else if (c == '\t' || c == '\n' || c == '\r') {
                if (!skip("\r\n"))
                    ++m_p;
                putValue(" ", 1);
            } else if (c == '&') {
                const std::size_t length = reference(m_values.data() + m_valuesSize);
                if (length == 0)
                    return false;
                m_valuesSize += length;
            } else {
                const char *from = m_p;
                if (!character())
                    return false;
                putValue(from, std::size_t(m_p - from));
            }
        }
        ++m_p;
        putValue("", 1);
        return true;
    }

    // Makes room for size more bytes of values, up to kValuesBytes.
    bool roomForValues(std::size_t size)
    {
        const std::size_t needed = m_valuesSize + size;
        if (needed <= m_values.size())
            return true;
        if (needed > kValuesBytes)
            return false;
        m_values.resize(std::min(kValuesBytes, std::max(needed, 2 * m_values.size())));
        return true;
    }

    void putValue(const char *from, std::size_t size)
    {
        std::memcpy(m_values.data() + m_valuesSize, from, size);
        m_valuesSize += size;
    }

    // Steps over an ASCII character that may stand anywhere (no control character).
    bool ordinary()
    {
        const auto c = static_cast<unsigned char>(*m_p);
        if (!((c >= 0x20 && c < 0x80) || c == '\t' || c == '\n' || c == '\r'))
            return false;
        ++m_p;
        return true;
    }

    // Steps over a character of more than one byte. False for a control character, malformed
    // UTF-8 and what is not an XML character (U+FFFE, U+FFFF): expat refuses the same.
    bool character()
    {
        const std::string_view rest(m_p, std::size_t(m_end - m_p));
        if (static_cast<unsigned char>(rest[0]) < 0x80)
            return false;
        const std::size_t length = utf8SequenceLength(rest, 0);
        const bool nonCharacter = length == 3 && rest.compare(0, 2, "\xEF\xBF") == 0
            && static_cast<unsigned char>(rest[2]) >= 0xBE;
        if (length == 0 || nonCharacter)
            return false;
        m_p += length;
        return true;
    }

    // At '&': an entity or character reference, its character written to out as UTF-8.
    // Returns the bytes written; 0 when it is not one that expat knows without a DOCTYPE.
    std::size_t reference(char *out)
    {
        ++m_p;
        std::uint32_t c = 0;
        if (skip("lt;")) {
            c = '<';
        } else if (skip("gt;")) {
            c = '>';
        } else if (skip("amp;")) {
            c = '&';
        } else if (skip("quot;")) {
            c = '"';
        } else if (skip("apos;")) {
            c = '\'';
        } else if (skip("#")) {
            const bool hex = skip("x");
            const char *digits = m_p;
            for (; m_p < m_end && *m_p != ';'; ++m_p) {
                const char d = *m_p;
                int v = -1;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                if (v < 0)
                    return 0;
                c = c * (hex ? 16 : 10) + std::uint32_t(v);
                if (c > 0x10FFFF)
                    return 0;
            }
            if (m_p == digits || !skip(";") || !isXmlCharacter(c))
                return 0;
        } else {
            return 0;
        }
        return encodeUtf8(c, out);
    }

    // Text up to the next markup, reported in pieces: each run as it lies in the document,
    // each reference and line end on its own (expat cuts its text there too).
    bool text()
    {
        for (;;) {
            const char *run = m_p;
            for (;;) {
                while (m_p < m_end && is(*m_p, kPlainText))
                    ++m_p;
                if (m_p == m_end)
                    return false;
                if (*m_p == ']') {
                    if (startsWith("]]>"))
                        return false;
                    ++m_p;
                } else if (static_cast<unsigned char>(*m_p) >= 0x80) {
                    if (!character())
                        return false;
                } else {
                    break;
                }
            }
            reportText(run, m_p);
            const char c = *m_p;
            if (c == '<')
                return true;
            if (c == '&') {
                char decoded[4];
                const std::size_t length = reference(decoded);
                if (length == 0)
                    return false;
                reportText(decoded, decoded + length);
            } else if (c == '\r') {
                lineEnd();
            } else {
                return false; // a control character
            }
            if (failed())
                return true;
        }
    }

    // At '\r': CR LF or a lone CR, reported as the LF expat makes of both.
    void lineEnd()
    {
        if (!skip("\r\n"))
            ++m_p;
        static constexpr char kLineFeed[] = "\n";
        reportText(kLineFeed, kLineFeed + 1);
    }

    bool comment()
    {
        const char *from = m_p;
        m_p += 4;
        for (;;) {
            if (std::size_t(m_p - from) > PlainXmlLimits::kMaxMarkupBytes || m_p == m_end)
                return false;
            if (*m_p == '-' && startsWith("--"))
                return skip("-->") && std::size_t(m_p - from) <= PlainXmlLimits::kMaxMarkupBytes;
            if (!ordinary() && !character())
                return false;
        }
    }

    bool cdata()
    {
        const char *start = m_p;
        if (m_depth == 0 || !skip("<![CDATA["))
            return false;
        for (;;) {
            const char *run = m_p;
            for (;;) {
                if (std::size_t(m_p - start) > PlainXmlLimits::kMaxMarkupBytes || m_p == m_end)
                    return false;
                if (*m_p == '\r' || (*m_p == ']' && startsWith("]]>")))
                    break;
                if (!ordinary() && !character())
                    return false;
            }
            reportText(run, m_p);
            if (*m_p == ']')
                break;
            lineEnd();
        }
        m_p += 3;
        return std::size_t(m_p - start) <= PlainXmlLimits::kMaxMarkupBytes;
    }

    bool endTag()
    {
        m_p += 2;
        const std::string_view element = name();
        if (element.empty() || element != m_open[std::size_t(m_depth - 1)])
            return false;
        spaces();
        return skip(">") && endOf(element);
    }

    bool endOf(std::string_view element)
    {
        --m_depth;
        if (!failed())
            m_handler.endElement(localName(element));
        return true;
    }

    void reportStart(std::string_view element)
    {
        if (failed())
            return;
        std::size_t pointers = 0;
        for (std::size_t i = 0; i < m_attributeCount; ++i) {
            m_pointers[pointers++] = m_values.data() + m_attributes[i].name;
            m_pointers[pointers++] = m_values.data() + m_attributes[i].value;
        }
        m_pointers[pointers] = nullptr;
        m_handler.startElement(localName(element), m_pointers.data());
    }

    void reportText(const char *from, const char *to)
    {
        if (to != from && !failed())
            m_handler.characters({from, std::size_t(to - from)});
    }

    const char *m_p;
    const char *m_end;
    XmlHandler &m_handler;
    int m_maxDepth;
    std::vector<std::string_view> m_open; // the elements open, innermost last
    int m_depth = 0;
    std::array<AttributeAt, PlainXmlLimits::kMaxAttributes> m_attributes {};
    std::size_t m_attributeCount = 0;
    // The start tag's attributes, decoded: the names, the values and a NUL after each. Each
    // is no longer than in the tag: those of a tag of kMaxMarkupBytes fit.
    static constexpr std::size_t kValuesBytes
        = PlainXmlLimits::kMaxMarkupBytes + 2 * PlainXmlLimits::kMaxAttributes;
    std::vector<char> m_values;
    std::size_t m_valuesSize = 0;
    std::array<const char *, 2 * PlainXmlLimits::kMaxAttributes + 1> m_pointers {};
};

} // namespace

bool readPlainXml(std::string_view document, XmlHandler &handler, int maxDepth)
{
    return document.size() <= PlainXmlLimits::kMaxDocumentBytes
        && Scanner(document, handler, maxDepth).document();
}

} // namespace torvel
