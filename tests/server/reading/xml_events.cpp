// SPDX-License-Identifier: MIT
#include "xml_events.h"

#include "read_errors.h"

#include <sstream>

namespace torvel::test {

namespace {

// Records each element start and end as its own line and gathers the text between tags into one
// "text [...]" line, so that two readers cutting the same text differently give the same record;
// it can also be told to fail at a chosen element.
class Recorder final : public XmlHandler
{
public:
    explicit Recorder(std::size_t failAt) : m_failAt(failAt) { }

    void startElement(std::string_view name, const char **attributes) override
    {
        // Flushing before the tag puts the text read since the last tag on one line ahead of it.
        flushText();
        m_events += "<" + std::string(name);
        // attributes is a null-ended array of name, value pairs, so it steps by two: {"lat", "42",
        // null} adds " lat=[42]".
        for (const char **a = attributes; *a; a += 2)
            m_events += std::string(" ") + a[0] + "=[" + a[1] + "]";
        m_events += ">\n";
        counted();
    }
    void endElement(std::string_view name) override
    {
        flushText();
        m_events += "</" + std::string(name) + ">\n";
        counted();
    }
    void characters(std::string_view text) override { m_text += text; }
    // Swaps in a fresh recorder that keeps only failAt, so the events, the pending text and the
    // count all start over.
    void restart() override { *this = Recorder(m_failAt); }

    std::string events()
    {
        flushText();
        return m_events;
    }

private:
    void flushText()
    {
        if (!m_text.empty())
            m_events += "text [" + m_text + "]\n";
        m_text.clear();
    }
    // Only elements count: where each reader cuts its text into pieces is its own affair.
    void counted()
    {
        // With failAt 0 nothing is counted. With failAt 3, the third start or end tag calls fail.
        if (m_failAt != 0 && ++m_count == m_failAt)
            fail(ioError("stopped"));
    }

    std::size_t m_failAt;
    std::size_t m_count = 0;
    std::string m_events;
    std::string m_text;
};

} // namespace

XmlEvents readXmlEvents(std::string_view document, XmlStream::Readers readers, std::size_t failAt)
{
    Recorder recorder(failAt);
    XmlStream stream(recorder, readers);
    std::istringstream in {std::string(document)};
    // events() runs after parse so that text after the last tag is flushed too.
    const ReadError error = stream.parse(in);
    return {recorder.events(),
            errorKindKey(error.kind) + (" " + std::to_string(error.line) + " ") + error.message};
}

} // namespace torvel::test
