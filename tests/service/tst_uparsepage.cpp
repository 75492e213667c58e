// SPDX-License-Identifier: MIT
#include "UParsePage.h"

#include <gtest/gtest.h>

namespace {

const std::string kBase = "http://svc.example/torvel/";
const std::string kNul(1, '\0');

// "{B}" in a case stands for the base address.
std::string withBase(std::string text)
{
    for (std::size_t at; (at = text.find("{B}")) != std::string::npos;)
        text.replace(at, 3, kBase);
    return text;
}

struct PageCase
{
    const char *name;
    std::string page;
    std::string resultado; // expected addresses ("" = not found)
    std::string pdf;
    std::string rewritten; // expected rewritten page; "=" means the page unchanged
};

class ParsePageTable : public testing::TestWithParam<PageCase>
{
};

TEST_P(ParsePageTable, FindsAddressesAndRewrites)
{
    const PageCase c = GetParam();
    const std::string page = withBase(c.page);
    std::string resultado, pdf, rewritten = "stale";
    ParsePage(page, kBase, resultado, pdf, rewritten);
    EXPECT_EQ(resultado, withBase(c.resultado));
    EXPECT_EQ(pdf, withBase(c.pdf));
    EXPECT_EQ(rewritten, c.rewritten == "=" ? page : withBase(c.rewritten));
}

const std::string kTypical
    = "<link href=\"../iestilos.css\" rel=stylesheet>"
      "<img src=\"pixel.gif\"><img src=\"ico_oo.gif\"><img src=\"ico_ko.gif\">"
      "<a href=\"../analizado_ifr.asp?id=7&k=2\">Ver</a>"
      "<a href=\"../analizado_pdf.asp?id=7\">PDF <img src=\"icono-pdf.gif\"></a>";
const std::string kTypicalRewritten
    = "<link href=\"{B}iestilos.css\" rel=stylesheet>"
      "<img src=\"{B}jom_e/pixel.gif\"><img src=\"{B}jom_e/ico_oo.gif\">"
      "<img src=\"{B}jom_e/ico_ko.gif\">"
      "<a href=\"{B}analizado_ifr.asp?id=7&k=2\">Ver</a>"
      "<a src=\"{B}analizado_pdf.asp?\"id=7\">PDF <img src=\"{B}jom_e/icono-pdf.gif\"></a>";

INSTANTIATE_TEST_SUITE_P(
    Pages, ParsePageTable,
    testing::Values(
        PageCase {"Empty", "", "", "", ""},
        PageCase {"Typical", kTypical, "{B}analizado_ifr.asp?id=7&k=2", "{B}analizado_pdf.asp?id=7",
                  kTypicalRewritten},
        PageCase {"NoAnchors", "<html><body>Sin datos</body></html>", "", "", "="},
        PageCase {"PdfSearchIsExactOnHref", "<a HREF=\"../analizado_pdf.asp?x=1\">", "", "",
                  "<a src=\"{B}analizado_pdf.asp?\"x=1\">"},
        PageCase {"PdfSearchIsExactOnPath", "<a href=\"../Analizado_PDF.asp?x=1\">", "", "",
                  "<a src=\"{B}analizado_pdf.asp?\"x=1\">"},
        PageCase {"ResultFoundAfterCaseBlindRule", "<a HREF=\"../ANALIZADO_IFR.ASP?Q=1\">",
                  "{B}analizado_ifr.asp?Q=1", "", "<a href=\"{B}analizado_ifr.asp?Q=1\">"},
        PageCase {"ResultTagCapitalA", "<A href=\"../analizado_ifr.asp?q\">", "", "",
                  "<A href=\"{B}analizado_ifr.asp?q\">"},
        PageCase {"ResultTagTwoBlanks", "<a  href=\"../analizado_ifr.asp?q\">", "", "",
                  "<a  href=\"{B}analizado_ifr.asp?q\">"},
        PageCase {"ResultTagOtherAttributeFirst", "<a class=x href=\"../analizado_ifr.asp?q\">", "",
                  "", "<a class=x href=\"{B}analizado_ifr.asp?q\">"},
        PageCase {"AttributeAfterValueJoinsAddress",
                  "<a href=\"../analizado_ifr.asp?q=1\" target=\"_blank\">x</a>",
                  "{B}analizado_ifr.asp?q=1\" target=\"_blank", "",
                  "<a href=\"{B}analizado_ifr.asp?q=1\" target=\"_blank\">x</a>"},
        PageCase {"AddressRunsToNextClose",
                  "<a href=\"../analizado_ifr.asp?q=1'>x</a>\n<b class=\"y\">",
                  "{B}analizado_ifr.asp?q=1'>x</a>\n<b class=\"y", "",
                  "<a href=\"{B}analizado_ifr.asp?q=1'>x</a>\n<b class=\"y\">"},
        PageCase {"NoCloseNoAddress",
                  "<a href=\"../analizado_pdf.asp?a'><a href=\"../analizado_ifr.asp?q'>", "", "",
                  "<a src=\"{B}analizado_pdf.asp?\"a'><a href=\"{B}analizado_ifr.asp?q'>"},
        PageCase {"EmptyQueries",
                  "<a href=\"../analizado_ifr.asp?\">r</a><a href=\"../analizado_pdf.asp?\">p",
                  "{B}analizado_ifr.asp?", "{B}analizado_pdf.asp?",
                  "<a href=\"{B}analizado_ifr.asp?\">r</a><a src=\"{B}analizado_pdf.asp?\"\">p"},
        PageCase {"FirstAnchorWins",
                  "<a href=\"../analizado_ifr.asp?1\"><a href=\"../analizado_pdf.asp?1\">"
                  "<a href=\"../analizado_ifr.asp?2\"><a href=\"../analizado_pdf.asp?2\">",
                  "{B}analizado_ifr.asp?1", "{B}analizado_pdf.asp?1",
                  "<a href=\"{B}analizado_ifr.asp?1\"><a src=\"{B}analizado_pdf.asp?\"1\">"
                  "<a href=\"{B}analizado_ifr.asp?2\"><a src=\"{B}analizado_pdf.asp?\"2\">"},
        PageCase {"ValueAsWritten", "<a href=\"../analizado_ifr.asp? id=1&amp;k=2 \">",
                  "{B}analizado_ifr.asp? id=1&amp;k=2 ", "",
                  "<a href=\"{B}analizado_ifr.asp? id=1&amp;k=2 \">"},
        PageCase {"AbsoluteAnchorUnderBase", "<a href=\"{B}analizado_ifr.asp?z\">",
                  "{B}analizado_ifr.asp?z", "", "="},
        PageCase {"AbsoluteBeforeRelativeWins",
                  "<a href=\"{B}analizado_ifr.asp?abs\"><a href=\"../analizado_ifr.asp?rel\">",
                  "{B}analizado_ifr.asp?abs", "",
                  "<a href=\"{B}analizado_ifr.asp?abs\"><a href=\"{B}analizado_ifr.asp?rel\">"},
        PageCase {"AbsoluteBaseCaseCounts",
                  "<a href=\"HTTP://SVC.EXAMPLE/torvel/analizado_ifr.asp?z\">", "", "", "="},
        PageCase {"AbsoluteOtherHostIgnored", "<a href=\"http://elsewhere/analizado_ifr.asp?z\">",
                  "", "", "="},
        PageCase {"RulesIgnoreCaseKeepRest", "<IMG SRC=\"PIXEL.GIF\" ALT=Uno>", "", "",
                  "<IMG src=\"{B}jom_e/pixel.gif\" ALT=Uno>"},
        PageCase {"StyleSheetNeedsClosingQuote",
                  "<link href=\"../iestilos.css?v=2\"><link href=\"../IESTILOS.CSS\">", "", "",
                  "<link href=\"../iestilos.css?v=2\"><link href=\"{B}iestilos.css\">"},
        PageCase {"ReplacementsDoNotOverlap", "src=\"pixel.gif\"pixel.gif\"", "", "",
                  "src=\"{B}jom_e/pixel.gif\"pixel.gif\""},
        PageCase {"NulHidesLaterAnchors",
                  "<a href=\"../analizado_ifr.asp?a\">" + kNul
                      + "<a href=\"../analizado_pdf.asp?b\"><img src=\"pixel.gif\">",
                  "{B}analizado_ifr.asp?a", "",
                  "<a href=\"{B}analizado_ifr.asp?a\">" + kNul
                      + "<a href=\"../analizado_pdf.asp?b\"><img src=\"pixel.gif\">"},
        PageCase {"NulBeforeClose", "<a href=\"../analizado_pdf.asp?a" + kNul + "\">", "", "",
                  "<a src=\"{B}analizado_pdf.asp?\"a" + kNul + "\">"}),
    [](const auto &info) { return info.param.name; });

TEST(ParsePage, KeepsAddressesTheCallerPassedWhenNothingIsFound)
{
    std::string resultado = "before-r", pdf = "before-p", rewritten;
    ParsePage("<p>nada</p>", kBase, resultado, pdf, rewritten);
    EXPECT_EQ(resultado, "before-r");
    EXPECT_EQ(pdf, "before-p");
    EXPECT_EQ(rewritten, "<p>nada</p>");
}

TEST(ParsePage, PrimitivesStopAtTheFirstNul)
{
    const std::string text("ab\0ab", 5);
    EXPECT_EQ(FindBeforeNul(text, "ab"), 0u);
    EXPECT_EQ(FindBeforeNul(text, "ab", 1), std::string::npos);
    EXPECT_EQ(FindBeforeNul(text, ""), std::string::npos);
    EXPECT_EQ(ReplaceIgnoringCase(text, "AB", "x"), std::string("x\0ab", 4));
    EXPECT_EQ(ReplaceIgnoringCase("", "a", "x"), "");
    EXPECT_EQ(ReplaceIgnoringCase("aAaA", "aa", "b"), "bb");
    EXPECT_EQ(ReplaceIgnoringCase("\xe9\xc9-e", "E", "x"), "\xe9\xc9-x");
}

} // namespace
