// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <utility>
#include <vector>

class QPrinter;

// A print job for a CUPS queue: the PDF that the web view made of the page goes to CUPS as it
// is, so its text stays text, with the settings the print dialog left on the printer.

// One CUPS option, name and value ("copies", "2").
using TCupsOption = std::pair<std::string, std::string>;

// The options of the print dialog's choices on printer: copies, collation, sides, colour,
// and those of the dialog's printer properties. Page size, orientation, margins and page
// ranges are not among them: they are in the PDF already.
std::vector<TCupsOption> CupsOptions(const QPrinter &printer);

// Hands the PDF file to the CUPS queue `queue` as a job named title. True when CUPS took
// the job; otherwise *error, when given, holds CUPS's reason.
bool PrintPdfWithCups(const std::string &queue, const std::string &pdf, const std::string &title,
                      const std::vector<TCupsOption> &options, std::string *error = nullptr);
