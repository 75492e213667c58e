// SPDX-License-Identifier: MIT
#include "sniff.h"

#include "fit_reader.h"
#include "gzip_stream.h"
#include "kmz_reader.h"
#include "plain_xml.h"
#include "read_errors.h"
#include "xml_stream.h"

#include <expat.h>

#include <cstring>
#include <memory>
#include <string>

namespace torvel {

namespace {

struct RootName
{
    std::string name;
    XML_Parser parser = nullptr;
};

void onRoot(void *data, const XML_Char *name, const XML_Char **)
{
    auto *root = static_cast<RootName *>(data);
    const char *colon = std::strrchr(name, ':');
    root->name = colon ? colon + 1 : name;
    XML_StopParser(root->parser, XML_FALSE);
}

void onEntity( // NOLINT(readability-function-size): expat's handler type has nine parameters
    void *data, const XML_Char *, int, const XML_Char *, int, const XML_Char *, const XML_Char *,
    const XML_Char *, const XML_Char *)
{
    XML_StopParser(static_cast<RootName *>(data)->parser, XML_FALSE);
}

// The root element's local name as expat finds it in head; empty when it does not.
std::string expatRoot(std::string_view head)
{
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"),
                                                                   XML_ParserFree);
    if (!parser)
        return {};
    RootName root;
    root.parser = parser.get();
    XML_SetUserData(parser.get(), &root);
    XML_SetStartElementHandler(parser.get(), onRoot);
    XML_SetEntityDeclHandler(parser.get(), onEntity);
    XML_Parse(parser.get(), head.data(), int(head.size()), XML_FALSE);
    return root.name;
}

// Keeps the root element's local name and stops there.
class RootHandler final : public XmlHandler
{
public:
    void startElement(std::string_view name, const char **) override
    {
        m_name = name;
        fail(unknownFormatError()); // only to stop: the read has found what it looked for
    }
    void endElement(std::string_view) override { }
    void characters(std::string_view) override { }
    void restart() override { *this = RootHandler(); }
    const std::string &name() const { return m_name; }

private:
    std::string m_name;
};

// The root element's local name as far as head shows it; empty when it does not. The plain
// reader finds it in most files; expat in the others.
std::string xmlRoot(std::string_view head)
{
    RootHandler root;
    if (readPlainXml(head, root, XmlStream::kMaxDepth) && root.failure())
        return root.name();
    return expatRoot(head);
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool isCompeHeader(std::string_view line)
{
    return line.size() >= 2 && (line[0] == 'G' || line[0] == 'U' || line[0] == 'T')
        && (line[1] == ' ' || line[1] == '\t');
}

} // namespace

SniffedFormat sniffFormat(std::string_view head)
{
    // The binary formats first: their magic bytes are never text.
    if (isGzip(head))
        return SniffedFormat::Gzip;
    if (looksLikeFit(head))
        return SniffedFormat::Fit;
    if (looksLikeZip(head))
        return SniffedFormat::Zip;
    std::string_view text = head;
    if (startsWith(text, "\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return SniffedFormat::Unknown;
    text.remove_prefix(first);
    if (text.front() == '<') {
        std::string root = xmlRoot(head);
        if (root == "gpx")
            return SniffedFormat::Gpx;
        if (root == "TrainingCenterDatabase")
            return SniffedFormat::Garmin;
        if (root == "kml")
            return SniffedFormat::Kml;
        return root.empty() ? SniffedFormat::Xml : SniffedFormat::OtherXml;
    }
    if (text.front() == '{')
        return SniffedFormat::Json;
    if (startsWith(text, "OziExplorer Track Point File"))
        return SniffedFormat::Plt;
    if (isCompeHeader(text.substr(0, text.find('\n'))))
        return SniffedFormat::Trk;
    return SniffedFormat::Unknown;
}

} // namespace torvel
