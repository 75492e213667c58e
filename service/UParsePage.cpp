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

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Case-blind search of an upper-cased ASCII pattern. Candidates come from memchr on the
// pattern's first non-letter (which matches only itself), so the scan stays linear and
// fast; the page's patterns are short.
std::size_t findIgnoringCase(std::string_view text, const std::string &upperPattern,
                             std::size_t from)
{
    const std::size_t m = upperPattern.size();
    if (m == 0 || text.size() < m || from > text.size() - m)
        return std::string::npos;
    std::size_t anchor = 0;
    while (anchor < m && isLetter(upperPattern[anchor]))
        ++anchor;
    auto matchesAt = [&](std::size_t i) {
        for (std::size_t k = 0; k < m; ++k)
            if (upper(text[i + k]) != upperPattern[k])
                return false;
        return true;
    };
    const std::size_t last = text.size() - m; // the last possible start
    if (anchor == m) {
        for (std::size_t i = from; i <= last; ++i)
            if (matchesAt(i))
                return i;
        return std::string::npos;
    }
    std::size_t i = from;
    while (i <= last) {
        const void *hit = std::memchr(text.data() + i + anchor, upperPattern[anchor], last - i + 1);
        if (!hit)
            return std::string::npos;
        const std::size_t start
            = static_cast<std::size_t>(static_cast<const char *>(hit) - text.data()) - anchor;
        if (matchesAt(start))
            return start;
        i = start + 1;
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
    std::string result;
    return ReplaceIgnoringCaseInto(text, pattern, replacement, result) ? result : text;
}

bool ReplaceIgnoringCaseInto(const std::string &text, const std::string &pattern,
                             const std::string &replacement, std::string &result)
{
    std::string upperPattern;
    for (char c : pattern)
        upperPattern += upper(c);
    const std::string_view visible(text.data(), firstNul(text));
    std::size_t at = findIgnoringCase(visible, upperPattern, 0);
    if (at == std::string::npos)
        return false;
    result.clear();
    result.reserve(text.size() + text.size() / 8);
    std::size_t pos = 0;
    while (at != std::string::npos) {
        result.append(text, pos, at - pos);
        result += replacement;
        pos = at + pattern.size();
        at = findIgnoringCase(visible, upperPattern, pos);
    }
    result.append(text, pos, std::string::npos);
    return true;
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
    // Two buffers taken in turn: a large page is not allocated afresh for every rule.
    std::string current, next;
    const std::string *source = &page;
    for (const auto &rule : kRules) {
        if (ReplaceIgnoringCaseInto(*source, rule.Pattern,
                                    std::string(rule.Before) + baseUrl + rule.After, next)) {
            current.swap(next);
            source = &current;
        }
    }
    if (source == &page)
        paginaReescrita = page;
    else
        paginaReescrita.swap(current);

    std::string result;
    if (anchorValue(paginaReescrita, "<a href=\"" + baseUrl + "analizado_ifr.asp?", 9, result))
        urlResultado = result;
}
