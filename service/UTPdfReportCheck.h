// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

// What makes a downloaded answer a PDF report: its body begins with "%PDF-", and its
// Content-Type, when the answer gives one, is application/pdf (letter case and parameters
// aside). Fed the body as it arrives, it tells as soon as it can, so that an HTML page or
// an error text never replaces a saved report.
class TPdfReportCheck
{
public:
    static constexpr char kSignature[] = "%PDF-";

    // contentType: the final answer's Content-Type value, nullptr when it gives none.
    // False when it names another type.
    bool TakeContentType(const char *contentType);
    // The body's bytes in order; false as soon as they cannot begin with "%PDF-".
    bool TakeBytes(const char *data, std::size_t size);
    // After the last byte: true when the body began with "%PDF-" (so it is not empty).
    bool IsReport() const;
    // Why the answer is no report, once a call above has said false.
    std::string Why() const;

private:
    std::string FHead; // the body's first bytes, at most the signature's length
    std::string FContentType; // the type that was refused, if any
    bool FRefusedType = false;
};
