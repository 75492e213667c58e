// SPDX-License-Identifier: MIT
// The answer page as the service sends it: ParsePage with and without the rewritten page,
// the rewriting in pieces of any size, and the "trv.html" copy, each against its plain
// definition. The first byte picks the base address; the rest is the page.
#include "LiteralPageRules.h"
#include "UParsePage.h"
#include "UTPageRewriter.h"
#include "UTrvCopy.h"
#include "fuzz_support.h"

#include <cstring>
#include <sstream>

namespace {

// The settings' base address, and two that hold the rules' own patterns: a rule's
// replacement then contains what a later rule looks for.
const char *const kBases[] = {"http://localhost:8642/", "http://svc.example/torvel/",
                              "http://h/href=\"../analizado_pdf.asp?/src=\"pixel.gif\"/"};

// Every line end as CR LF, a final one added, nothing from the first NUL on.
std::string literalCopy(const std::string &answer)
{
    const std::string visible = answer.substr(0, answer.find('\0'));
    std::string copy;
    std::string line;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const char c = visible[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        copy += line + "\r\n";
        line.clear();
        if (c == '\r' && i + 1 < visible.size() && visible[i + 1] == '\n')
            ++i;
    }
    if (!line.empty())
        copy += line + "\r\n";
    return copy;
}

void checkPieces(const std::string &page, const std::string &base, const std::string &rewritten,
                 const std::string &resultado)
{
    TPageRewriter rewriter(base, nullptr);
    std::string inPieces;
    TPageRewriter keeping(base, &inPieces);
    std::size_t from = 0;
    for (std::size_t size : fuzz::pieceSizes(page.size(), 64, fuzz::seedOf(page))) {
        const std::string_view piece(page.data() + from, size);
        rewriter.Feed(piece);
        keeping.Feed(piece);
        from += size;
    }
    rewriter.Finish();
    keeping.Finish();
    FUZZ_CHECK(inPieces == rewritten);
    std::string address = "-", kept = "-";
    const bool found = rewriter.ResultAddress(address);
    FUZZ_CHECK(found == keeping.ResultAddress(kept));
    FUZZ_CHECK(address == kept);
    FUZZ_CHECK(found ? address == resultado : resultado == "-");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader input(fuzz::bytesOf(data, size));
    const std::string base = kBases[input.byte() % std::size(kBases)];
    const std::string page(input.rest());

    std::string resultado = "-", pdf = "-", rewritten;
    ParsePage(page, base, resultado, pdf, rewritten);
    std::string literalResultado = "-", literalPdf = "-", literalRewritten;
    literal::parsePage(page, base, literalResultado, literalPdf, literalRewritten);
    FUZZ_CHECK(resultado == literalResultado);
    FUZZ_CHECK(pdf == literalPdf);
    FUZZ_CHECK(rewritten == literalRewritten);

    std::string alone = "-", pdfAlone = "-";
    ParsePage(page, base, alone, pdfAlone);
    FUZZ_CHECK(alone == resultado);
    FUZZ_CHECK(pdfAlone == pdf);
    checkPieces(page, base, rewritten, resultado);

    const std::string expected = literalCopy(page);
    std::ostringstream copy;
    WriteTrvCopy(page, copy);
    FUZZ_CHECK(copy && copy.str() == expected);
    const auto path = fuzz::scratchDir() / "trv.html";
    WriteTrvCopy(page, path.string());
    FUZZ_CHECK(fuzz::readFile(path) == expected);
    return 0;
}
