// SPDX-License-Identifier: MIT
#pragma once

// The reader of the XML track formats: the plain reader (plain_xml.h) for the documents it
// takes, expat, streaming, for all others. It never expands a declared entity nor loads an
// external one: a document that declares entities is refused, and no external entity handler
// is ever installed, so nothing outside the file is read.

#include "track.h"

#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct XML_ParserStruct; // expat's parser

namespace torvel {

// What a format reader does with the elements; names arrive without their namespace prefix.
class XmlHandler
{
public:
    XmlHandler() = default;
    virtual ~XmlHandler() = default;
    // A handler restarts by assigning itself a new one (restart()).
    XmlHandler(const XmlHandler &) = default;
    XmlHandler &operator=(const XmlHandler &) = default;
    XmlHandler(XmlHandler &&) = default;
    XmlHandler &operator=(XmlHandler &&) = default;

    // attributes: expat's null-terminated name, value, name, value... list.
    virtual void startElement(std::string_view name, const char **attributes) = 0;
    virtual void endElement(std::string_view name) = 0;
    // Text of the current element, possibly in several pieces.
    virtual void characters(std::string_view text) = 0;
    // Forgets all that was reported, its failure too: the document is read again from its
    // start (by expat, where the plain reader gave up).
    virtual void restart() = 0;

    // Ends the parse with error (the first one wins).
    void fail(ReadError error)
    {
        if (!m_error)
            m_error = std::move(error);
    }
    const std::optional<ReadError> &failure() const { return m_error; }

private:
    std::optional<ReadError> m_error;
};

// The value of attribute name in an expat attribute list, or nullptr.
const char *findAttribute(const char **attributes, std::string_view name);

// An element's or attribute's name without its namespace prefix ("gpx:trkpt": "trkpt").
std::string_view localName(const char *name);
inline std::string_view localName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

class XmlStream
{
public:
    // GPX and TCX nest their deepest data (a trackpoint's extensions) about ten levels down.
    // expat keeps every open element until it closes, so an upload of unclosed elements
    // would hold memory in proportion to its size: past this depth the read stops (TooDeep).
    static constexpr int kMaxDepth = 64;

    // Which readers parse(): the plain one first (plain_xml.h), expat for what it does not
    // take; or expat alone, which tests compare it with.
    enum class Readers { PlainFirst, ExpatOnly };

    explicit XmlStream(XmlHandler &handler, Readers readers = Readers::PlainFirst);
    ~XmlStream();
    XmlStream(const XmlStream &) = delete;
    XmlStream &operator=(const XmlStream &) = delete;

    // Reads the whole of in (held whole for the plain reader, else fed to expat in chunks).
    // Guarantees: the handler's failure, a
    // malformed-XML error with its line, a too-deep error, or an I/O error; kind None when
    // the document is well formed and the handler did not fail. The handler never sees an
    // element deeper than kMaxDepth.
    ReadError parse(std::istream &in);

    long currentLine() const;

private:
    struct Callbacks;
    class Source;
    void stopWith(ReadError error);
    ReadError parseWithExpat(Source &source);

    XmlHandler &m_handler;
    Readers m_readers;
    std::unique_ptr<::XML_ParserStruct, void (*)(::XML_ParserStruct *)> m_parser;
    std::optional<ReadError> m_error;
    long long m_lastEventByte = 0;
    int m_depth = 0; // elements open
};

} // namespace torvel
