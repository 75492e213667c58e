// SPDX-License-Identifier: MIT
#include "UTPageRewriter.h"

#include <algorithm>
#include <cstring>

namespace {

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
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

// What comes before the piece's first NUL (all of it when it holds none).
std::string_view beforeNul(std::string_view piece)
{
    return piece.substr(0, piece.find('\0'));
}

} // namespace

// One rule over a stream: every occurrence of the pattern, letter case ignored, replaced
// left to right. An occurrence may straddle two pieces, so the last bytes of a piece that
// could begin one (fewer than the pattern's length) wait for the next; from the first NUL
// on, everything passes unchanged.
class TPageRewriter::TRule
{
public:
    TRule(const std::string &pattern, std::string replacement)
        : FReplacement(std::move(replacement))
    {
        for (char c : pattern)
            FUpperPattern += upper(c);
    }

    // Appends to out what the rule makes of piece, as far as it is decided.
    void Feed(std::string_view piece, std::string &out)
    {
        if (FAfterNul) {
            out.append(piece);
            return;
        }
        const std::string_view visible = beforeNul(piece);
        FWork.assign(FHeld);
        FWork.append(visible);
        const std::size_t m = FUpperPattern.size();
        std::size_t pos = 0;
        for (std::size_t at;
             (at = findIgnoringCase(FWork, FUpperPattern, pos)) != std::string::npos;
             pos = at + m) {
            out.append(FWork, pos, at - pos);
            out += FReplacement;
        }
        if (visible.size() < piece.size()) {
            out.append(FWork, pos);
            out.append(piece.substr(visible.size()));
            FHeld.clear();
            FAfterNul = true;
            return;
        }
        // No occurrence begins before the last m - 1 bytes: those are still open.
        const std::size_t keep = std::min(m - 1, FWork.size() - pos);
        out.append(FWork, pos, FWork.size() - pos - keep);
        FHeld.assign(FWork, FWork.size() - keep, keep);
    }

    // After the last piece: what was held back has no occurrence in it.
    void Finish(std::string &out)
    {
        out += FHeld;
        FHeld.clear();
    }

private:
    std::string FUpperPattern;
    std::string FReplacement;
    std::string FHeld; // the open end of the text so far
    std::string FWork; // FHeld and the new piece, reused
    bool FAfterNul = false;
};

// The exact search of a pattern in a stream (seen up to its first NUL), and the value that
// begins skip bytes into the first occurrence and runs to the first "\">" after it.
class TPageRewriter::TAnchorSearch
{
public:
    TAnchorSearch(std::string pattern, std::size_t skip) : FPattern(std::move(pattern)), FSkip(skip)
    { }

    void Feed(std::string_view piece)
    {
        if (FDone)
            return;
        const std::string_view visible = beforeNul(piece);
        const bool nul = visible.size() < piece.size();
        if (!FCollecting) {
            FWork.assign(FHeld);
            FWork.append(visible);
            const std::size_t at = FWork.find(FPattern);
            if (at == std::string::npos) {
                const std::size_t keep = std::min(FPattern.size() - 1, FWork.size());
                FHeld.assign(FWork, FWork.size() - keep, keep);
                FDone = nul;
                return;
            }
            FCollecting = true;
            FValue.assign(FWork, at + FSkip);
            FHeld.clear();
        } else {
            FValue.append(visible);
        }
        const std::size_t close = FValue.find("\">", FScanned);
        if (close != std::string::npos) {
            FValue.resize(close);
            FFound = true;
            FDone = true;
            return;
        }
        // A '"' at the end may meet its '>' in the next piece.
        FScanned = FValue.empty() ? 0 : FValue.size() - 1;
        FDone = nul;
    }

    bool Value(std::string &value) const
    {
        if (FFound)
            value = FValue;
        return FFound;
    }

private:
    std::string FPattern;
    std::size_t FSkip = 0;
    std::string FHeld;
    std::string FWork;
    std::string FValue;
    std::size_t FScanned = 0; // of FValue, searched for "\">" already
    bool FCollecting = false;
    bool FFound = false;
    bool FDone = false;
};

TPageRewriter::TPageRewriter(const std::string &baseUrl, std::string *rewritten)
    : FRewritten(rewritten)
{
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
    for (const auto &rule : kRules)
        FRules.push_back(
            std::make_unique<TRule>(rule.Pattern, std::string(rule.Before) + baseUrl + rule.After));
    FOutputs.resize(FRules.size());
    // The value begins after "<a href=\"", with the base address.
    FResult = std::make_unique<TAnchorSearch>("<a href=\"" + baseUrl + "analizado_ifr.asp?", 9);
}

TPageRewriter::~TPageRewriter() = default;

void TPageRewriter::Run(std::size_t rule, std::string_view piece)
{
    for (; rule < FRules.size(); ++rule) {
        std::string &out = FOutputs[rule];
        out.clear();
        FRules[rule]->Feed(piece, out);
        piece = out;
    }
    if (FRewritten)
        FRewritten->append(piece);
    FResult->Feed(piece);
}

void TPageRewriter::Feed(std::string_view piece)
{
    Run(0, piece);
}

void TPageRewriter::Finish()
{
    for (std::size_t rule = 0; rule < FRules.size(); ++rule) {
        std::string held;
        FRules[rule]->Finish(held);
        Run(rule + 1, held);
    }
}

bool TPageRewriter::ResultAddress(std::string &address) const
{
    return FResult->Value(address);
}

std::string ReplaceIgnoringCase(const std::string &text, const std::string &pattern,
                                const std::string &replacement)
{
    std::string result;
    TPageRewriter::TRule rule(pattern, replacement);
    rule.Feed(text, result);
    rule.Finish(result);
    return result;
}
