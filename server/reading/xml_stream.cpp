// SPDX-License-Identifier: MIT
#include "xml_stream.h"

#include "read_errors.h"

#include <expat.h>

#include <string>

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

XmlStream::XmlStream(XmlHandler &handler)
    : m_handler(handler), m_parser(XML_ParserCreate("UTF-8"), XML_ParserFree)
{
    XML_Parser p = m_parser.get();
    if (!p)
        return;
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, Callbacks::start, Callbacks::end);
    XML_SetCharacterDataHandler(p, Callbacks::text);
    XML_SetCommentHandler(p, Callbacks::other);
    XML_SetProcessingInstructionHandler(p, Callbacks::instruction);
    XML_SetEntityDeclHandler(p, Callbacks::entityDeclaration);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
}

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

ReadError XmlStream::parse(std::istream &in)
{
    XML_Parser p = m_parser.get();
    if (!p)
        return ioError("sin memoria para el lector XML");
    constexpr int kChunk = 512 * 1024; // larger chunks cost expat fewer calls
    long long fed = 0;
    for (;;) {
        void *buffer = XML_GetBuffer(p, kChunk);
        if (!buffer)
            return ioError("sin memoria para el lector XML");
        in.read(static_cast<char *>(buffer), kChunk);
        if (in.bad())
            return ioError("error de lectura");
        int got = int(in.gcount());
        bool last = got < kChunk;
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
