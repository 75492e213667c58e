// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

// The rules as the reading of the page defines them, applied literally to the whole text:
// upper-cased copies, the rest of the text and of the copy, each search seeing the rest only
// up to its first NUL. Slow and plain, to check the rewriting over pieces against (the page
// tests and the page's fuzz target).
namespace literal {

inline std::string upperCopy(const std::string &text)
{
    std::string copy = text;
    for (char &c : copy)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return copy;
}

// 1-based position of the first exact occurrence before the first NUL, 0 when none.
inline std::size_t search(const std::string &text, const std::string &pattern)
{
    const std::string visible = text.substr(0, text.find('\0'));
    if (visible.empty() || pattern.empty())
        return 0;
    const std::size_t at = visible.find(pattern);
    return at == std::string::npos ? 0 : at + 1;
}

inline std::string replaceAll(const std::string &text, const std::string &pattern,
                              const std::string &replacement)
{
    std::string result;
    std::string rest = text, restCopy = upperCopy(text);
    const std::string upperPattern = upperCopy(pattern);
    while (!restCopy.empty()) {
        const std::size_t at = search(restCopy, upperPattern);
        if (at == 0) {
            result += rest;
            break;
        }
        result += rest.substr(0, at - 1) + replacement;
        rest.erase(0, at - 1 + pattern.size());
        restCopy.erase(0, at - 1 + pattern.size());
    }
    return result;
}

// The value of the first anchor: from its 10th character up to the first "\">" in the tail.
inline bool anchor(const std::string &page, const std::string &pattern, std::string &value)
{
    const std::size_t at = search(page, pattern);
    if (at == 0)
        return false;
    const std::string tail = page.substr(at - 1 + 9);
    const std::size_t end = search(tail, "\">");
    if (end == 0)
        return false;
    value = tail.substr(0, end - 1);
    return true;
}

inline void parsePage(const std::string &page, const std::string &base, std::string &resultado,
                      std::string &pdf, std::string &rewritten)
{
    std::string value;
    if (anchor(page, "href=\"../analizado_pdf.asp?", value))
        pdf = base + value;
    const char *rules[][3] = {
        {"href=\"../iestilos.css\"", "href=\"", "iestilos.css\""},
        {"src=\"pixel.gif\"", "src=\"", "jom_e/pixel.gif\""},
        {"src=\"ico_oo.gif\"", "src=\"", "jom_e/ico_oo.gif\""},
        {"src=\"ico_ko.gif\"", "src=\"", "jom_e/ico_ko.gif\""},
        {"src=\"icono-pdf.gif\"", "src=\"", "jom_e/icono-pdf.gif\""},
        {"href=\"../analizado_ifr.asp?", "href=\"", "analizado_ifr.asp?"},
        {"href=\"../analizado_pdf.asp?", "src=\"", "analizado_pdf.asp?\""},
    };
    rewritten = page;
    for (const auto &rule : rules)
        rewritten
            = replaceAll(rewritten, rule[0], std::string(rule[1]).append(base).append(rule[2]));
    if (anchor(rewritten, "<a href=\"" + base + "analizado_ifr.asp?", value))
        resultado = value;
}

} // namespace literal
