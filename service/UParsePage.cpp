// SPDX-License-Identifier: MIT
#include "UParsePage.h"

#include <cstring>
#include <string_view>

namespace {

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::size_t firstNul(const std::string &text)
{
    const void *nul = std::memchr(text.data(), '\0', text.size());
    return nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - text.data())
               : text.size();
}

// The page's patterns are plain ASCII and short, so a direct scan is linear in the text.
std::size_t findIgnoringCase(std::string_view text, const std::string &upperPattern,
                             std::size_t from)
{
    const std::size_t m = upperPattern.size();
    if (m == 0 || text.size() < m)
        return std::string::npos;
    const char first = upperPattern[0];
    for (std::size_t i = from; i + m <= text.size(); ++i) {
        if (upper(text[i]) != first)
            continue;
        std::size_t k = 1;
        while (k < m && upper(text[i + k]) == upperPattern[k])
            ++k;
        if (k == m)
            return i;
    }
    return std::string::npos;
}

// The value of the first anchor matching pattern: from skip characters into the match up
// to the first "\">" after it; false when either is missing.
bool anchorValue(const std::string &page, const std::string &pattern, std::size_t skip,
                 std::string &value)
{
    const std::size_t at = FindBeforeNul(page, pattern);
    if (at == std::string::npos)
        return false;
    const std::size_t end = FindBeforeNul(page, "\">", at + skip);
    if (end == std::string::npos)
        return false;
    value = page.substr(at + skip, end - at - skip);
    return true;
}

} // namespace

std::size_t FindBeforeNul(const std::string &text, const std::string &pattern, std::size_t from)
{
    if (pattern.empty())
        return std::string::npos;
    const std::string_view visible(text.data(), firstNul(text));
    return visible.find(pattern, from);
}

std::string ReplaceIgnoringCase(const std::string &text, const std::string &pattern,
                                const std::string &replacement)
{
    std::string upperPattern;
    for (char c : pattern)
        upperPattern += upper(c);
    const std::string_view visible(text.data(), firstNul(text));
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = findIgnoringCase(visible, upperPattern, pos);
        if (at == std::string::npos)
            break;
        result.append(text, pos, at - pos);
        result += replacement;
        pos = at + pattern.size();
    }
    result.append(text, pos, std::string::npos);
    return result;
}

void ParsePage(const std::string &page, const std::string &baseUrl, std::string &urlResultado,
               std::string &urlPDF, std::string &paginaReescrita)
{
    std::string pdfTail;
    if (anchorValue(page, "href=\"../analizado_pdf.asp?", 9, pdfTail))
        urlPDF = baseUrl + pdfTail;

    static const struct
    {
        const char *Pattern;
        const char *Before;
        const char *After;
    } kRules[] = {
        {"href=\"../iestilos.css\"", "href=\"", "iestilos.css\""},
        {"src=\"pixel.gif\"", "src=\"", "jom_e/pixel.gif\""},
        {"src=\"ico_oo.gif\"", "src=\"", "jom_e/ico_oo.gif\""},
        {"src=\"ico_ko.gif\"", "src=\"", "jom_e/ico_ko.gif\""},
        {"src=\"icono-pdf.gif\"", "src=\"", "jom_e/icono-pdf.gif\""},
        {"href=\"../analizado_ifr.asp?", "href=\"", "analizado_ifr.asp?"},
        // Not a copy of the rule above: the report's anchor loses its link on purpose.
        {"href=\"../analizado_pdf.asp?", "src=\"", "analizado_pdf.asp?\""},
    };
    std::string text = page;
    for (const auto &rule : kRules)
        text = ReplaceIgnoringCase(text, rule.Pattern,
                                   std::string(rule.Before) + baseUrl + rule.After);
    paginaReescrita = text;

    std::string result;
    if (anchorValue(paginaReescrita, "<a href=\"" + baseUrl + "analizado_ifr.asp?", 9, result))
        urlResultado = result;
}
