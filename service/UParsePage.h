// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Reads the service's answer page as plain text. baseUrl is the service's base address
// (ending in "/"): the PDF address comes from the page as received, the relative
// references are rewritten to absolute ones under baseUrl, and the result page address
// comes from the rewritten page. resultUrl and pdfUrl are written only when found;
// rewrittenPage always. Nothing at or after the page's first NUL is searched or replaced.
// Time linear in the page's length.
void ParsePage(const std::string &page, const std::string &baseUrl, std::string &resultUrl,
               std::string &pdfUrl, std::string &rewrittenPage);

// The same for a caller that does not keep the rewritten page: the same two addresses, found
// without building it, in memory of a few pieces of the page rather than a second page.
void ParsePage(const std::string &page, const std::string &baseUrl, std::string &resultUrl,
               std::string &pdfUrl);

// Position of the first exact occurrence of pattern in text[from, first NUL), or npos; an
// empty pattern is never found.
std::size_t FindBeforeNul(const std::string &text, const std::string &pattern,
                          std::size_t from = 0);
