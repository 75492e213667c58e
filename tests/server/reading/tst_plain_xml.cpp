// SPDX-License-Identifier: MIT
// The plain XML reader beside expat: on every document, whether the plain reader takes it or
// leaves it to expat, an XmlStream reports the same elements, text and faults as expat alone.
#include "plain_xml.h"
#include "read_track.h"
#include "xml_events.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

using torvel::PlainXmlLimits;
using torvel::XmlStream;
using torvel::test::readXmlEvents;

namespace {

// Drops every event, so plainTakes judges only whether the plain reader accepts a document. What
// the reader would report is ignored.
class NoHandler final : public torvel::XmlHandler
{
public:
    void startElement(std::string_view, const char **) override { }
    void endElement(std::string_view) override { }
    void characters(std::string_view) override { }
    void restart() override { }
};

// True when the plain reader takes the whole document, false when it declines it and leaves it to
// expat. maxDepth defaults to XmlStream's own bound, so each verdict matches what a real XmlStream
// would do.
bool plainTakes(const std::string &document, int maxDepth = XmlStream::kMaxDepth)
{
    NoHandler handler;
    return torvel::readPlainXml(document, handler, maxDepth);
}

// Reads the document twice through XmlStream, once trying the plain reader first and once with
// expat alone. The recorded events, faults included, must be equal. failAt is passed to both runs
// alike. Only the first 200 bytes are printed on failure, because some limit cases run to the full
// document bound.
void expectSameAsExpat(const std::string &document, std::size_t failAt = 0)
{
    EXPECT_EQ(readXmlEvents(document, XmlStream::Readers::PlainFirst, failAt),
              readXmlEvents(document, XmlStream::Readers::ExpatOnly, failAt))
        << document.substr(0, 200);
}

// One document of the parameterised suite. "what" also becomes the gtest test name.
struct Case
{
    const char *what;
    std::string document;
    // Expected result of plainTakes. It is false both for malformed documents and for well-formed
    // ones the plain reader declines.
    bool plain; // the plain reader takes it
};

// Lets gtest print a failing case by its label rather than dumping a document that may hold
// control bytes or NULs.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.what;
}

class PlainXml : public testing::TestWithParam<Case>
{
};

// Both checks run on every case. A declined document must still yield the same events and fault as
// expat alone, since the stream hands it over whole.
TEST_P(PlainXml, ReportsWhatExpatReports)
{
    const Case &c = GetParam();
    EXPECT_EQ(plainTakes(c.document), c.plain);
    expectSameAsExpat(c.document);
}

// Uses one double-quoted and one single-quoted attribute. It is reused by "declared", "unclosed"
// and the handler-failure test.
const std::string kPoint = "<trkpt lat=\"42.6\" lon='0.55'><ele>1200.0</ele>"
                           "<time>2026-06-14T07:30:00Z</time></trkpt>";

// The first ten cases are taken by the plain reader. From "mismatch" on, each is declined. Some
// are malformed: bad references, bad UTF-8, stray text, a cut tag. Others use a construct the
// plain reader does not handle, such as a DOCTYPE, a processing instruction, a non-ASCII name, or
// a version other than 1.0/1.1. "nul" passes an explicit length of 10 so the embedded zero byte
// stays in the string.
INSTANTIATE_TEST_SUITE_P(
    Documents, PlainXml,
    testing::Values(
        Case {"declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx>" + kPoint + "</gpx>\n",
              true},
        Case {"bom", "\xEF\xBB\xBF<?xml version='1.1' standalone='yes' ?><gpx/>", true},
        Case {"other encoding named", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>x</a>",
              true},
        Case {"namespaces", "<gpx:gpx xmlns:gpx=\"http://x\"><gpx:trkpt gpx:lat=\"1\"/></gpx:gpx>",
              true},
        Case {"line ends", "<a b=\"x\r\ny\tz\nw\">p\rq\r\nr\n</a >", true},
        Case {"references",
              "<a b=\"&lt;&amp;&#233;&#x10FFFF;&#9;&#13;&quot;\">&gt;&apos;&#x41;"
              "&#65;</a>",
              true},
        Case {"multibyte",
              "<a n=\"Montaña\">Pic d\xE2\x80\x99"
              "Aneto \xF0\x9F\x8F\x94 \xC2\x85</a>",
              true},
        Case {"comments and cdata",
              "<!-- a -->\n<a><!----> x <![CDATA[<b>&c;\r\n]]]]> y</a>"
              "<!-- - -->\n",
              true},
        Case {"brackets", "<a>x]y]]z]</a>", true},
        Case {"spaces round equals", "<a b = \"1\"\n c\t=\t'2' />", true},
        Case {"mismatch", "<a><b></a></b>", false},
        Case {"duplicate attribute", "<a b=\"1\" b=\"2\"/>", false},
        Case {"attributes unspaced", "<a b=\"1\"c=\"2\"/>", false},
        Case {"cdata end in text", "<a>x]]>y</a>", false},
        Case {"undefined entity", "<a>&nbsp;</a>", false},
        Case {"reference to nothing", "<a>&#0;</a>", false},
        Case {"surrogate reference", "<a b=\"&#xD800;\"/>", false},
        Case {"reference too large", "<a>&#x110000;</a>", false},
        Case {"bad utf-8", "<a>\xC3(</a>", false},
        Case {"overlong utf-8", "<a>\xC0\xAF</a>", false},
        Case {"non-character", "<a>\xEF\xBF\xBE</a>", false},
        Case {"control character", std::string("<a>\x01</a>"), false},
        Case {"nul", std::string("<a>x\0y</a>", 10), false},
        Case {"double hyphen in comment", "<a><!-- x -- y --></a>", false},
        Case {"comment ending in hyphen", "<a><!-- x ---></a>", false},
        Case {"unclosed", "<gpx>" + kPoint, false}, Case {"junk after root", "<a/>x", false},
        Case {"second root", "<a/><b/>", false}, Case {"text before root", "x<a/>", false},
        Case {"empty", "", false}, Case {"only spaces", " \n", false},
        Case {"declaration after space", " <?xml version=\"1.0\"?><a/>", false},
        Case {"bom after declaration", "<?xml version=\"1.0\"?>\xEF\xBB\xBF<a/>", false},
        Case {"less-than in value", "<a b=\"<\"/>", false},
        Case {"unquoted value", "<a b=1/>", false},
        Case {"version 2", "<?xml version=\"2.0\"?><a/>", false},
        Case {"doctype", "<!DOCTYPE gpx><gpx/>", false},
        Case {"entity declared", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false},
        Case {"instruction", "<?xml-stylesheet href=\"a.xsl\"?><a/>", false},
        Case {"instruction inside", "<a><?p x?></a>", false},
        Case {"name outside ascii", "<año/>", false},
        Case {"cut in a tag", "<a><b c=\"1\"", false}),
    [](const testing::TestParamInfo<Case> &info) {
        // gtest parameter names allow only letters, digits and underscores, so every other
        // character becomes '_'. For example "bad utf-8" becomes "bad_utf_8" and "comments and
        // cdata" becomes "comments_and_cdata".
        std::string name;
        for (const char *c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Each PlainXmlLimits bound is checked at exactly the bound, which is taken, and one byte or
// attribute past it, which is declined. Both sides must still read the same as expat.
TEST(PlainXmlLimits, TakesEachBoundAndLeavesOnePastToExpat)
{
    std::string attributes;
    // Builds kMaxAttributes distinct attributes a0="0", a1="1", and so on. onePast adds one more,
    // z="", so only the count differs.
    for (std::size_t i = 0; i < PlainXmlLimits::kMaxAttributes; ++i)
        attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    const std::string atMost = "<a" + attributes + "/>";
    const std::string onePast = "<a" + attributes + " z=\"\"/>";

    // "<a b=\"" is 6 bytes and "\"/>" is 3, so bytes - 9 x's make a tag exactly bytes long. bytes
    // must be at least 9.
    const auto tagOf = [](std::size_t bytes) { // "<a b=\"xxx\"/>"
        return "<a b=\"" + std::string(bytes - 9, 'x') + "\"/>";
    };
    // "<!--" plus "-->" is 7 bytes of markup around the x's.
    const auto commentOf = [](std::size_t bytes) { // "<!--xxx-->"
        return "<!--" + std::string(bytes - 7, 'x') + "-->";
    };
    // "<![CDATA[" is 9 bytes and "]]>" is 3, hence bytes - 12.
    const auto cdataOf = [](std::size_t bytes) { // "<![CDATA[xxx]]>"
        return "<![CDATA[" + std::string(bytes - 12, 'x') + "]]>";
    };
    // "<a>" plus "</a>" is 7 bytes, so the whole document is exactly bytes long.
    const auto documentOf
        = [](std::size_t bytes) { return "<a>" + std::string(bytes - 7, 'x') + "</a>"; };
    const std::size_t markup = PlainXmlLimits::kMaxMarkupBytes;
    const std::size_t whole = PlainXmlLimits::kMaxDocumentBytes;

    // Everything before the root counts as one stretch of markup. A comment of markup - 1 bytes
    // plus one space reaches the bound exactly. markup + 1 spaces go one past it.
    const struct
    {
        std::string document;
        bool plain;
    } cases[] = {
        {atMost, true},
        {onePast, false},
        {tagOf(markup), true},
        {tagOf(markup + 1), false},
        {"<a>" + commentOf(markup) + "</a>", true},
        {"<a>" + commentOf(markup + 1) + "</a>", false},
        {commentOf(markup - 1) + " <a/>", true}, // the stretch before the root
        {std::string(markup + 1, ' ') + "<a/>", false},
        {"<a>" + cdataOf(markup) + "</a>", true},
        {"<a>" + cdataOf(markup + 1) + "</a>", false},
        {documentOf(whole), true},
        {documentOf(whole + 1), false},
    };
    // Each document is checked both for the verdict and for event equality, so declining at a
    // bound never changes what is reported.
    for (const auto &c : cases) {
        EXPECT_EQ(plainTakes(c.document), c.plain) << c.document.size() << " bytes";
        expectSameAsExpat(c.document);
    }
}

// With maxDepth 3, nesting a, b, c is taken, but a fourth level d is left to expat.
TEST(PlainXmlLimits, LeavesADocumentDeeperThanAskedToExpat)
{
    EXPECT_TRUE(plainTakes("<a><b><c/></b></a>", 3));
    EXPECT_FALSE(plainTakes("<a><b><c><d/></c></b></a>", 3));
}

// The ASSERT makes sure the plain reader really takes this document, so each comparison exercises
// its path rather than running expat twice. failAt then steps from 1 to 14 through both readers
// alike, covering points and the waypoint between them.
TEST(PlainXml, StopsWhereTheHandlerFailsAsExpatDoes)
{
    const std::string document
        = "<gpx>" + kPoint + "<wpt lat=\"1\" lon=\"2\"/>" + kPoint + "</gpx>";
    ASSERT_TRUE(plainTakes(document));
    for (std::size_t failAt = 1; failAt <= 14; ++failAt)
        expectSameAsExpat(document, failAt);
}

} // namespace

namespace {

// What a read kept: enough to tell a track read once from one read twice over.
std::string summaryOf(const torvel::ReadResult &result)
{
    // A failed read summarises as its message, so two failures compare by text.
    if (!result.track)
        return result.error.message;
    // Lists the name, then for each segment its point count and last latitude, then the waypoint
    // count. A track reported twice over would show extra segments or doubled counts.
    std::string summary = result.track->name;
    for (const torvel::TrackSegment &segment : result.track->segments) {
        summary += " " + std::to_string(segment.points.size());
        if (segment.points.size() > 0)
            summary += "@" + std::to_string(segment.points.back().latitude);
    }
    return summary + " waypoints " + std::to_string(result.track->waypoints.size());
}

// Reads the file in binary mode so CRLF and non-UTF-8 bytes reach the reader unchanged. A missing
// fixture yields an empty string.
std::string fixture(const std::string &name)
{
    std::ifstream in(std::string(TORVEL_READING_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class GivingUpLate : public testing::TestWithParam<const char *>
{
};

// A processing instruction just before the root's end tag: the plain reader has reported the
// whole track when it gives up, and the reader's handler must start over for expat.
TEST_P(GivingUpLate, ReadsTheTrackOnce)
{
    // rfind("</") finds the last end tag, which is the root's own in these fixtures. An
    // instruction inside the root is declined by the plain reader, as the "instruction inside"
    // case shows, so it gives up only after reporting everything else.
    const std::string document = fixture(GetParam());
    std::string late = document;
    late.insert(late.rfind("</"), "<?torvel later?>");
    // The unmodified document is the reference. The late one must summarise identically, so
    // nothing from the abandoned plain pass may survive the handler's restart.
    const torvel::ReadResult once = torvel::readTrackBytes(document, GetParam());
    ASSERT_TRUE(once.track) << once.error.message;
    EXPECT_EQ(summaryOf(torvel::readTrackBytes(late, GetParam())), summaryOf(once));
}

// Covers GPX, TCX and KML handlers, each of which must restart cleanly.
INSTANTIATE_TEST_SUITE_P(Readers, GivingUpLate,
                         testing::Values("gpx_track_and_route.gpx", "activity.tcx",
                                         "kml_two_linestrings.kml", "kml_places.kml"));

} // namespace
