// SPDX-License-Identifier: MIT
#include "xml_stream.h"

#include "plain_xml.h"
#include "read_errors.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace torvel {

namespace {

// expat holds a token (a tag, a comment, an attribute value) whole before it reports it;
// more than this many bytes without any event means a file built to exhaust memory (and,
// as expat rescans an unfinished token with every chunk, time).
constexpr long long kMaxBytesWithoutEvent = 1024LL * 1024;

// expat's fault in Spanish for the answer page; its own English text for the rare ones.
std::string describe(XML_Error code)
{
    switch (code) {
    case XML_ERROR_SYNTAX:
        return "error de sintaxis";
    case XML_ERROR_NO_ELEMENTS:
        return "el documento acaba antes de tiempo o no tiene elementos";
    case XML_ERROR_INVALID_TOKEN:
        return "carácter o marca no válidos";
    case XML_ERROR_UNCLOSED_TOKEN:
        return "una etiqueta sin cerrar";
    case XML_ERROR_PARTIAL_CHAR:
        return "un carácter incompleto";
    case XML_ERROR_TAG_MISMATCH:
        return "una etiqueta de cierre que no corresponde a la abierta";
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
        return "un atributo repetido";
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
        return "contenido después del elemento raíz";
    case XML_ERROR_UNDEFINED_ENTITY:
        return "una entidad no definida";
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
        return "una sección CDATA sin cerrar";
    case XML_ERROR_UNKNOWN_ENCODING:
    case XML_ERROR_INCORRECT_ENCODING:
        return "una codificación de caracteres desconocida o incorrecta";
    default:
        return XML_ErrorString(code);
    }
}

} // namespace

std::string_view localName(const char *name)
{
    // One pass: this runs for every element and attribute of files of millions of points.
    const char *start = name;
    const char *p = name;
    for (; *p; ++p)
        if (*p == ':')
            start = p + 1;
    return std::string_view(start, std::size_t(p - start));
}

const char *findAttribute(const char **attributes, std::string_view name)
{
    for (const char **a = attributes; a && *a; a += 2)
        if (localName(a[0]) == name)
            return a[1];
    return nullptr;
}

struct XmlStream::Callbacks
{
    static XmlStream &self(void *data) { return *static_cast<XmlStream *>(data); }

    static void afterEvent(XmlStream &s)
    {
        s.m_lastEventByte = XML_GetCurrentByteIndex(s.m_parser.get());
        if (s.m_handler.failure())
            s.stopWith(*s.m_handler.failure());
    }

    static void start(void *data, const XML_Char *name, const XML_Char **attributes)
    {
        XmlStream &s = self(data);
        if (s.m_error)
            return;
        if (++s.m_depth > kMaxDepth) {
            s.stopWith(tooDeepError(s.currentLine(), kMaxDepth));
            return;
        }
        s.m_handler.startElement(localName(name), attributes);
        afterEvent(s);
    }

    static void end(void *data, const XML_Char *name)
    {
        XmlStream &s = self(data);
        // Once stopped, nothing reaches the handler: expat still reports the end of an empty
        // element whose start stopped it.
        if (s.m_error)
            return;
        --s.m_depth;
        s.m_handler.endElement(localName(name));
        afterEvent(s);
    }

    static void text(void *data, const XML_Char *text, int length)
    {
        XmlStream &s = self(data);
        if (s.m_error)
            return;
        s.m_handler.characters(std::string_view(text, std::size_t(length)));
        afterEvent(s);
    }

    static void other(void *data, const XML_Char *) { afterEvent(self(data)); }
    static void instruction(void *data, const XML_Char *, const XML_Char *)
    {
        afterEvent(self(data));
    }

    // NOLINTNEXTLINE(readability-function-size): expat's handler type names nine parameters.
    static void entityDeclaration(void *data, const XML_Char *, int, const XML_Char *, int,
                                  const XML_Char *, const XML_Char *, const XML_Char *,
                                  const XML_Char *)
    {
        XmlStream &s = self(data);
        s.stopWith(entityDeclarationError(s.currentLine()));
    }
};

XmlStream::XmlStream(XmlHandler &handler, Readers readers)
    : m_handler(handler), m_readers(readers), m_parser(nullptr, XML_ParserFree)
{ }

XmlStream::~XmlStream() = default;

long XmlStream::currentLine() const
{
    return m_parser ? long(XML_GetCurrentLineNumber(m_parser.get())) : 0;
}

void XmlStream::stopWith(ReadError error)
{
    if (!m_error)
        m_error = std::move(error);
    XML_StopParser(m_parser.get(), XML_FALSE);
}

// What expat reads: the bytes already read for the plain reader, then the rest of the stream.
class XmlStream::Source
{
public:
    Source(std::string head, std::istream &in) : m_head(std::move(head)), m_in(in) { }

    // Fills up to size bytes at out; false on a read error.
    bool read(char *out, std::size_t size, std::size_t &got)
    {
        got = std::min(size, m_head.size() - m_taken);
        std::memcpy(out, m_head.data() + m_taken, got);
        m_taken += got;
        if (m_taken == m_head.size() && !m_head.empty()) {
            // A large file streams on through expat: its first bytes are not kept meanwhile.
            std::string().swap(m_head);
            m_taken = 0;
        }
        if (got < size && m_in) {
            m_in.read(out + got, std::streamsize(size - got));
            if (m_in.bad())
                return false;
            got += std::size_t(m_in.gcount());
        }
        return true;
    }

private:
    std::string m_head;
    std::size_t m_taken = 0;
    std::istream &m_in;
};

namespace {

// The bytes left in a stream that can tell (a file, a string), or 0.
std::size_t bytesLeft(std::istream &in)
{
    const std::streampos at = in.tellg();
    if (at < 0 || !in.seekg(0, std::ios::end))
        return 0;
    const std::streampos end = in.tellg();
    in.seekg(at);
    return end > at ? std::size_t(end - at) : 0;
}

// Reads in up to limit bytes; a document of more is not read whole (its first limit bytes
// are). expected: bytesLeft(in); grows by doubling where the stream does not tell its size.
bool readUpTo(std::istream &in, std::size_t limit, std::size_t expected, std::string &out)
{
    std::size_t size = 0;
    // One byte more than the size: the read that finds the end must not need a second buffer.
    std::size_t capacity
        = std::min<std::size_t>(limit, std::max<std::size_t>(expected + 1, 64 << 10));
    while (in) {
        out.resize(capacity);
        in.read(out.data() + size, std::streamsize(capacity - size));
        if (in.bad())
            return false;
        size += std::size_t(in.gcount());
        if (size < capacity || capacity == limit)
            break;
        capacity = std::min(limit, capacity * 2);
    }
    out.resize(size);
    return true;
}

} // namespace

ReadError XmlStream::parse(std::istream &in)
{
    std::string document;
    // A file that says it is larger than the plain reader takes goes to expat at once, without
    // holding its first bytes in memory.
    const std::size_t expected = m_readers == Readers::PlainFirst ? bytesLeft(in) : 0;
    if (m_readers == Readers::PlainFirst && expected <= PlainXmlLimits::kMaxDocumentBytes) {
        // One byte past the limit tells a document at the limit from a larger one.
        if (!readUpTo(in, PlainXmlLimits::kMaxDocumentBytes + 1, expected, document))
            return ioError("error de lectura");
        if (readPlainXml(document, m_handler, kMaxDepth))
            return m_handler.failure() ? *m_handler.failure() : ReadError {};
        m_handler.restart();
    }
    Source source(std::move(document), in);
    return parseWithExpat(source);
}

ReadError XmlStream::parseWithExpat(Source &source)
{
    m_parser.reset(XML_ParserCreate("UTF-8"));
    XML_Parser p = m_parser.get();
    if (!p)
        return ioError("sin memoria para el lector XML");
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, Callbacks::start, Callbacks::end);
    XML_SetCharacterDataHandler(p, Callbacks::text);
    XML_SetCommentHandler(p, Callbacks::other);
    XML_SetProcessingInstructionHandler(p, Callbacks::instruction);
    XML_SetEntityDeclHandler(p, Callbacks::entityDeclaration);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    constexpr int kChunk = 512 * 1024; // larger chunks cost expat fewer calls
    long long fed = 0;
    for (;;) {
        void *buffer = XML_GetBuffer(p, kChunk);
        if (!buffer)
            return ioError("sin memoria para el lector XML");
        std::size_t read = 0;
        if (!source.read(static_cast<char *>(buffer), kChunk, read))
            return ioError("error de lectura");
        const int got = int(read);
        const bool last = got < kChunk;
        fed += got;
        if (XML_ParseBuffer(p, got, last) == XML_STATUS_ERROR) {
            if (m_error)
                return *m_error;
            return malformedXmlError(currentLine(), describe(XML_GetErrorCode(p)));
        }
        if (m_error)
            return *m_error;
        if (last)
            break;
        if (fed - m_lastEventByte > kMaxBytesWithoutEvent)
            return malformedXmlError(currentLine(), "un elemento o comentario demasiado largo");
    }
    if (m_handler.failure())
        return *m_handler.failure();
    return {};
}

} // namespace torvel
