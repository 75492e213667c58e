// SPDX-License-Identifier: MIT
// Reads answer pages of 1, 8 and 64 MiB whose anchors stand near the end and prints the
// time per MiB of each, with and without the rewritten page; a linear reader keeps it flat.
#include "UParsePage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string kBase = "http://127.0.0.1:8642/";

std::string makePage(std::size_t mebibytes)
{
    // Rows full of near misses: "href=", "src=" and images the rewriting rules touch.
    const std::string row = "<tr><td class=\"tramo\"><a href=\"#t\">Tramo</a></td>"
                            "<td><img src=\"pixel.gif\" width=1></td><td>HREF=src=</td></tr>\n";
    std::string page = "<html><head><link href=\"../iestilos.css\" rel=stylesheet></head>\n";
    const std::size_t size = mebibytes << 20;
    while (page.size() + row.size() < size - 256)
        page += row;
    page += "<a href=\"../analizado_ifr.asp?id=42&k=7\">Ver</a>"
            "<a href=\"../analizado_pdf.asp?id=42\"><img src=\"icono-pdf.gif\"></a></html>\n";
    return page;
}

// Best time of 5 of one reading of page, with the rewritten page built or not.
double bestSeconds(const std::string &page, bool rewrite)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        std::string resultado, pdf, rewritten;
        const auto start = std::chrono::steady_clock::now();
        if (rewrite)
            ParsePage(page, kBase, resultado, pdf, rewritten);
        else
            ParsePage(page, kBase, resultado, pdf);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (resultado.empty() || pdf.empty()) {
            std::fprintf(stderr, "bench_parsepage: anchors not found\n");
            std::exit(1);
        }
    }
    return best;
}

} // namespace

int main()
{
    std::printf("ParsePage, anchors near the end (best of 5): with the rewritten page built, and\n"
                "the addresses alone (as the analysis reads them)\n");
    for (std::size_t mebibytes : {1, 8, 64}) {
        const std::string page = makePage(mebibytes);
        const double rewriting = bestSeconds(page, true);
        const double addresses = bestSeconds(page, false);
        // One plain copy of the page: what the memory alone costs per MiB at this size.
        double copySeconds = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            std::string copy = page;
            copy[0] = '<'; // written to, so the copy is made and not elided
            volatile char kept = copy[copy.size() / 2];
            (void)kept;
            copySeconds = std::min(
                copySeconds,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        const double mib = static_cast<double>(mebibytes);
        std::printf("  %3zu MiB: %6.2f ms/MiB rewriting, %6.2f ms/MiB addresses alone  (one page "
                    "copy: %5.2f ms/MiB)\n",
                    mebibytes, rewriting * 1e3 / mib, addresses * 1e3 / mib,
                    copySeconds * 1e3 / mib);
    }
    return 0;
}
