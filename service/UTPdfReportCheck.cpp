// SPDX-License-Identifier: MIT
#include "UTPdfReportCheck.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The signature's length, 5, bounds how much of the body is kept.
const std::size_t kSignatureLength = std::strlen(TPdfReportCheck::kSignature);

// Strips spaces and tabs at both ends, then lowercases; text of blanks only yields an empty
// string.
std::string lowerTrimmed(std::string text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    const std::size_t end = text.find_last_not_of(" \t");
    text = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What the program shows of an answer's start: printable ASCII, the rest as '?'.
std::string shown(const std::string &bytes)
{
    std::string text;
    for (const char c : bytes)
        text += c >= 0x20 && c < 0x7F ? c : '?';
    return text;
}

} // namespace

bool TPdfReportCheck::TakeContentType(const char *contentType)
{
    // An answer without Content-Type is not refused here; the body alone decides.
    if (!contentType)
        return true;
    const std::string value(contentType);
    // The media type is what stands before any parameter (";charset=...").
    if (lowerTrimmed(value.substr(0, value.find(';'))) == "application/pdf")
        return true;
    FRefusedType = true;
    // At most 100 bytes of the refused value are kept for Why.
    FContentType = value.substr(0, 100);
    return false;
}

bool TPdfReportCheck::TakeBytes(const char *data, std::size_t size)
{
    // Once FHead holds the whole signature, n is 0 and later bytes are ignored. Only the prefix
    // seen so far is compared, so "%PD" passes and "<ht" fails at once.
    const std::size_t n = std::min(size, kSignatureLength - FHead.size());
    FHead.append(data, n);
    return FHead.compare(0, FHead.size(), kSignature, FHead.size()) == 0;
}

bool TPdfReportCheck::IsReport() const
{
    // Needs the whole signature, so an empty or short body such as "%PD" is no report.
    return !FRefusedType && FHead == kSignature;
}

std::string TPdfReportCheck::Why() const
{
    if (FRefusedType)
        return "the answer is no PDF report: its Content-Type is \"" + shown(FContentType) + "\"";
    if (FHead.empty())
        return "the answer is no PDF report: its body is empty";
    return "the answer is no PDF report: its body begins \"" + shown(FHead) + "\", not \""
        + kSignature + "\"";
}
