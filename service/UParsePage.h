// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Reads the service's answer page as plain text. baseUrl is the service's base address
// (ending in "/"): the PDF address comes from the page as received, the relative
// references are rewritten to absolute ones under baseUrl, and the result page address
// comes from the rewritten page. urlResultado and urlPDF are written only when found;
// paginaReescrita always. Nothing at or after the page's first NUL is searched or replaced.
// Time linear in the page's length.
void ParsePage(const std::string &page, const std::string &baseUrl, std::string &urlResultado,
               std::string &urlPDF, std::string &paginaReescrita);

// Position of the first exact occurrence of pattern in text[from, first NUL), or npos; an
// empty pattern is never found.
std::size_t FindBeforeNul(const std::string &text, const std::string &pattern,
                          std::size_t from = 0);

// Every occurrence of the ASCII pattern, letter case ignored, replaced left to right by
// replacement as written; nothing at or after the first NUL is replaced.
std::string ReplaceIgnoringCase(const std::string &text, const std::string &pattern,
                                const std::string &replacement);
// The same, writing into result (whose storage is reused); returns false and leaves result
// alone when the pattern does not occur, so a rule without matches copies nothing.
bool ReplaceIgnoringCaseInto(const std::string &text, const std::string &pattern,
                             const std::string &replacement, std::string &result);
