// SPDX-License-Identifier: MIT
#include "UParsePage.h"

#include "UTPageRewriter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The page goes through the rewriting in pieces of this size: small enough that the
// buffers of the seven rules stay in the cache and in the heap.
constexpr std::size_t kPieceSize = 16384;

std::size_t firstNul(const std::string &text)
{
    return std::min(text.find('\0'), text.size());
}

void parse(const std::string &page, const std::string &baseUrl, std::string &resultUrl,
           std::string &pdfUrl, std::string *rewrittenPage)
{
    // The PDF address comes from the page as received: the last rule rewrites the very
    // anchor it is taken from.
    const std::size_t at = FindBeforeNul(page, "href=\"../analizado_pdf.asp?");
    if (at != std::string::npos) {
        const std::size_t end = FindBeforeNul(page, "\">", at + 9);
        if (end != std::string::npos)
            pdfUrl = baseUrl + page.substr(at + 9, end - at - 9);
    }

    if (rewrittenPage) {
        rewrittenPage->clear();
        rewrittenPage->reserve(page.size() + page.size() / 8);
    }
    TPageRewriter rewriter(baseUrl, rewrittenPage);
    const std::string_view whole(page);
    for (std::size_t from = 0; from < whole.size(); from += kPieceSize)
        rewriter.Feed(whole.substr(from, kPieceSize));
    rewriter.Finish();
    std::string result;
    if (rewriter.ResultAddress(result))
        resultUrl = std::move(result);
}

} // namespace

std::size_t FindBeforeNul(const std::string &text, const std::string &pattern, std::size_t from)
{
    if (pattern.empty())
        return std::string::npos;
    const std::string_view visible(text.data(), firstNul(text));
    return visible.find(pattern, from);
}

void ParsePage(const std::string &page, const std::string &baseUrl, std::string &resultUrl,
               std::string &pdfUrl, std::string &rewrittenPage)
{
    parse(page, baseUrl, resultUrl, pdfUrl, &rewrittenPage);
}

void ParsePage(const std::string &page, const std::string &baseUrl, std::string &resultUrl,
               std::string &pdfUrl)
{
    parse(page, baseUrl, resultUrl, pdfUrl, nullptr);
}
