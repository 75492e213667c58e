// SPDX-License-Identifier: MIT
// ParsePage on the edge cases of the answer page, its primitives, and the rewriting over a
// page in pieces against the rules applied literally to the whole page.
#include "LiteralPageRules.h"
#include "UParsePage.h"
#include "UTPageRewriter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Base address that "../" links and images are rewritten under and that the result and pdf
// addresses start with; each case writes it as "{B}".
const std::string kBase = "http://svc.example/torvel/";
// A single NUL byte, used to build pages in which the search and the rewriting stop at the first
// NUL.
const std::string kNul(1, '\0');

// "{B}" in a case stands for the base address.
std::string withBase(std::string text)
{
    for (std::size_t at; (at = text.find("{B}")) != std::string::npos;)
        text.replace(at, 3, kBase);
    return text;
}

// One row of the table: a page and what ParsePage must give for it, all written with "{B}" in
// place of the base.
struct PageCase
{
    const char *name;
    std::string page;
    std::string result; // expected addresses ("" = not found)
    // Expected pdf address; "" when none is found, since the test passes empty strings in and a
    // page without a match leaves them as passed.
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
    // rewritten starts as "stale" so that the check shows it is replaced, not appended to; result
    // and pdf start empty so that an expected "" means nothing was written.
    std::string result, pdf, rewritten = "stale";
    ParsePage(page, kBase, result, pdf, rewritten);
    EXPECT_EQ(result, withBase(c.result));
    EXPECT_EQ(pdf, withBase(c.pdf));
    // "=" spares the table a second copy of a page that no rule touches.
    EXPECT_EQ(rewritten, c.rewritten == "=" ? page : withBase(c.rewritten));

    // Without the rewritten page: the same addresses.
    std::string alone, pdfAlone;
    // The four-argument form must find the same addresses as the five-argument one.
    ParsePage(page, kBase, alone, pdfAlone);
    EXPECT_EQ(alone, withBase(c.result));
    EXPECT_EQ(pdfAlone, withBase(c.pdf));
}

// A whole typical page: a stylesheet, three images, the result anchor and the pdf anchor with an
// icon inside it.
const std::string kTypical
    = "<link href=\"../iestilos.css\" rel=stylesheet>"
      "<img src=\"pixel.gif\"><img src=\"ico_oo.gif\"><img src=\"ico_ko.gif\">"
      "<a href=\"../analizado_ifr.asp?id=7&k=2\">Ver</a>"
      "<a href=\"../analizado_pdf.asp?id=7\">PDF <img src=\"icono-pdf.gif\"></a>";
// Shows each rule. "../" stylesheet and anchor links move under the base, and bare image names
// move under base plus "jom_e/". In the pdf anchor, the href and the path up to "?" become
// src="{B}analizado_pdf.asp?" followed by a quote, with the query left after it.
const std::string kTypicalRewritten
    = "<link href=\"{B}iestilos.css\" rel=stylesheet>"
      "<img src=\"{B}jom_e/pixel.gif\"><img src=\"{B}jom_e/ico_oo.gif\">"
      "<img src=\"{B}jom_e/ico_ko.gif\">"
      "<a href=\"{B}analizado_ifr.asp?id=7&k=2\">Ver</a>"
      "<a src=\"{B}analizado_pdf.asp?\"id=7\">PDF <img src=\"{B}jom_e/icono-pdf.gif\"></a>";

// The table pins the search down. The result is found in the page after rewriting, so case-blind
// rules turn the uppercase HREF anchor into a match. The pdf is taken from the page as given, with
// exact case. An address runs from the base to the next "\">", so
// "AttributeAfterValueJoinsAddress" yields q=1" target="_blank. A NUL ends both the search and the
// rewriting. Each instance is named after its name field.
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

// Finding nothing leaves both addresses as the caller set them, and the rewritten page equals the
// page.
TEST(ParsePage, KeepsAddressesTheCallerPassedWhenNothingIsFound)
{
    std::string result = "before-r", pdf = "before-p", rewritten;
    ParsePage("<p>nada</p>", kBase, result, pdf, rewritten);
    EXPECT_EQ(result, "before-r");
    EXPECT_EQ(pdf, "before-p");
    EXPECT_EQ(rewritten, "<p>nada</p>");
    ParsePage("<p>nada</p>", kBase, result, pdf);
    EXPECT_EQ(result, "before-r");
    EXPECT_EQ(pdf, "before-p");
}

TEST(ParsePage, PrimitivesStopAtTheFirstNul)
{
    // The length is given so that the NUL and the bytes after it stay in the string.
    const std::string text("ab\0ab", 5);
    EXPECT_EQ(FindBeforeNul(text, "ab"), 0u);
    // From offset 1 the only other "ab" lies after the NUL, so it is not found.
    EXPECT_EQ(FindBeforeNul(text, "ab", 1), std::string::npos);
    // An empty pattern gives npos, not 0.
    EXPECT_EQ(FindBeforeNul(text, ""), std::string::npos);
    // Only the match before the NUL is replaced, case-blind; the NUL and what follows are copied
    // unchanged, so 5 bytes become 4.
    EXPECT_EQ(ReplaceIgnoringCase(text, "AB", "x"), std::string("x\0ab", 4));
    EXPECT_EQ(ReplaceIgnoringCase("", "a", "x"), "");
    // Matches are taken left to right without overlap: "aA" and then "aA".
    EXPECT_EQ(ReplaceIgnoringCase("aAaA", "aa", "b"), "bb");
    // Bytes above 0x7F are not folded, so only the ASCII "e" matches "E".
    EXPECT_EQ(ReplaceIgnoringCase("\xe9\xc9-e", "E", "x"), "\xe9\xc9-x");
}

// Pages made of the pieces that matter to the rules (patterns whole and cut, their letter
// case changed, the closing "\">", NULs, the base address) in random order.
std::string randomPage(std::mt19937 &random)
{
    // Whole patterns, pieces of them, the closing quote and bracket, NUL, the base in both letter
    // cases, and a non-ASCII byte, so that random joins form partial and case-changed matches.
    static const std::vector<std::string> kParts = {"<a href=\"../analizado_ifr.asp?",
                                                    "<a href=\"../analizado_pdf.asp?",
                                                    "href=\"../",
                                                    "analizado_ifr.asp?",
                                                    "analizado_pdf.asp?",
                                                    "<a href=\"",
                                                    "<a  href=\"",
                                                    "<A href=\"",
                                                    "\">",
                                                    "\"",
                                                    ">",
                                                    "src=\"pixel.gif\"",
                                                    "src=\"ico_oo.gif\"",
                                                    "src=\"ico_ko.gif\"",
                                                    "src=\"icono-pdf.gif\"",
                                                    "href=\"../iestilos.css\"",
                                                    "src=\"",
                                                    "pixel.gif\"",
                                                    "iestilos.css",
                                                    "id=7&amp;k=2",
                                                    " ",
                                                    "\r\n",
                                                    "\n",
                                                    std::string(1, '\0'),
                                                    kBase,
                                                    "HTTP://SVC.EXAMPLE/torvel/",
                                                    "x",
                                                    "\xe9",
                                                    "<",
                                                    "a",
                                                    "="};
    std::uniform_int_distribution<std::size_t> part(0, kParts.size() - 1);
    // A page has 0 to 40 pieces, so it may be empty. One piece in four (coin 0) has letters
    // flipped, each letter with chance 1/2 (coin below 2).
    std::uniform_int_distribution<int> length(0, 40), coin(0, 3);
    std::string page;
    for (int n = length(random); n > 0; --n) {
        std::string p = kParts[part(random)];
        if (coin(random) == 0) // some in another letter case
            for (char &c : p)
                if (std::isalpha(static_cast<unsigned char>(c)) && coin(random) < 2)
                    c = static_cast<char>(std::isupper(static_cast<unsigned char>(c))
                                              ? std::tolower(static_cast<unsigned char>(c))
                                              : std::toupper(static_cast<unsigned char>(c)));
        page += p;
    }
    return page;
}

TEST(ParsePage, SameAsTheRulesAppliedLiterally)
{
    // A fixed seed gives the same 20000 pages on every run, so a failure shows up again with the
    // page printed beside it.
    std::mt19937 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        const std::string page = randomPage(random);
        // Addresses start as "-" so that both versions must leave them untouched when nothing is
        // found.
        std::string result = "-", pdf = "-", rewritten;
        // The literal rules serve as the reference that ParsePage must match byte for byte.
        literal::parsePage(page, kBase, result, pdf, rewritten);

        std::string r = "-", p = "-", w;
        ParsePage(page, kBase, r, p, w);
        ASSERT_EQ(r, result) << testing::PrintToString(page);
        ASSERT_EQ(p, pdf) << testing::PrintToString(page);
        ASSERT_EQ(w, rewritten) << testing::PrintToString(page);
        // The four-argument form is checked against the same reference.
        std::string alone = "-", pdfAlone = "-";
        ParsePage(page, kBase, alone, pdfAlone);
        ASSERT_EQ(alone, result) << testing::PrintToString(page);
        ASSERT_EQ(pdfAlone, pdf) << testing::PrintToString(page);
    }
}

TEST(PageRewriter, PiecesOfAnySizeGiveTheSameOutcome)
{
    // Every boundary falls inside a pattern somewhere: pieces of 1 to 9 bytes and mixed.
    std::mt19937 random(7);
    // With pieces of 1 to 9 bytes, pattern boundaries fall inside pieces on most pages, so a match
    // split across Feed calls is exercised.
    std::uniform_int_distribution<std::size_t> pieceSize(1, 9);
    for (int i = 0; i < 5000; ++i) {
        const std::string page = randomPage(random);
        std::string result, pdf, rewritten;
        literal::parsePage(page, kBase, result, pdf, rewritten);
        // found records whether the reference's rewritten page holds the absolute result anchor;
        // ResultAddress must report the same, and only then is the address compared.
        const bool found
            = literal::anchor(rewritten, "<a href=\"" + kBase + "analizado_ifr.asp?", result);

        // The rewriter runs once keeping the page and once with a null page pointer; the address
        // must match in both runs.
        for (const bool keepPage : {true, false}) {
            std::string inPieces;
            TPageRewriter rewriter(kBase, keepPage ? &inPieces : nullptr);
            for (std::size_t at = 0; at < page.size();) {
                // The last piece is cut to the bytes that remain.
                const std::size_t n = std::min(pieceSize(random), page.size() - at);
                rewriter.Feed(std::string_view(page).substr(at, n));
                at += n;
            }
            // Finish is called after the last piece and before the address or the kept page is
            // read.
            rewriter.Finish();
            std::string address;
            ASSERT_EQ(rewriter.ResultAddress(address), found) << testing::PrintToString(page);
            if (found) {
                ASSERT_EQ(address, result) << testing::PrintToString(page);
            }
            // The page is compared only in the run that keeps it; with nullptr nothing is
            // collected.
            if (keepPage) {
                ASSERT_EQ(inPieces, rewritten) << testing::PrintToString(page);
            }
        }
    }
}

} // namespace
