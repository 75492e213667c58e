// SPDX-License-Identifier: MIT
// Reads answer pages of 1, 8 and 64 MiB whose anchors stand near the end and prints the
// time per MiB of each; a linear reader keeps it flat.
#include "UParsePage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

} // namespace

int main()
{
    std::printf("ParsePage, anchors near the end (best of 5)\n");
    for (std::size_t mebibytes : {1, 8, 64}) {
        const std::string page = makePage(mebibytes);
        double bestSeconds = 1e9;
        std::string resultado, pdf, rewritten;
        for (int i = 0; i < 5; ++i) {
            resultado.clear();
            pdf.clear();
            const auto start = std::chrono::steady_clock::now();
            ParsePage(page, kBase, resultado, pdf, rewritten);
            bestSeconds = std::min(
                bestSeconds,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        if (resultado.empty() || pdf.empty()) {
            std::fprintf(stderr, "bench_parsepage: anchors not found\n");
            return 1;
        }
        // One plain copy of the page: what the memory alone costs per MiB at this size.
        double copySeconds = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            std::string copy = page;
            copySeconds = std::min(
                copySeconds,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        const double mib = static_cast<double>(mebibytes);
        std::printf("  %3zu MiB: %8.2f ms total  %6.2f ms/MiB  (one page copy: %5.2f ms/MiB)\n",
                    mebibytes, bestSeconds * 1e3, bestSeconds * 1e3 / mib, copySeconds * 1e3 / mib);
    }
    return 0;
}
