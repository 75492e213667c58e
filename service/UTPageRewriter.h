// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Every occurrence of the ASCII pattern, letter case ignored, replaced left to right by
// replacement as written; nothing at or after the first NUL is replaced.
std::string ReplaceIgnoringCase(const std::string &text, const std::string &pattern,
                                const std::string &replacement);

// The rewriting of the answer page (its seven rules, each a case-blind replacement of every
// occurrence of a pattern in what the rule before produced) and the search of the result
// page address in the rewritten page, over a page that is fed in pieces of any size. The
// outcome is the same as rewriting the whole page rule after rule and then searching it, but
// only a few bytes per rule are held back between pieces, so the rewritten page need not be
// built when only the address is wanted. Nothing at or after the first NUL is replaced or
// searched; the rewritten page keeps it and all that follows.
class TPageRewriter
{
    friend std::string ReplaceIgnoringCase(const std::string &, const std::string &,
                                           const std::string &);

public:
    // rewritten: the rewritten page is appended to it, or nullptr when it is not wanted.
    TPageRewriter(const std::string &baseUrl, std::string *rewritten);
    ~TPageRewriter();
    TPageRewriter(const TPageRewriter &) = delete;
    TPageRewriter &operator=(const TPageRewriter &) = delete;

    void Feed(std::string_view piece);
    // After the last piece; then ResultAddress() tells.
    void Finish();
    // The value of the first "<a href=\"" + baseUrl + "analizado_ifr.asp?" anchor of the
    // rewritten page up to the first "\">" after it; false when either is missing.
    bool ResultAddress(std::string &address) const;

private:
    class TRule;
    class TAnchorSearch;
    // Passes piece through the rules from rule on and hands the outcome on.
    void Run(std::size_t rule, std::string_view piece);

    std::vector<std::unique_ptr<TRule>> FRules;
    std::vector<std::string> FOutputs; // one per rule, reused from piece to piece
    std::unique_ptr<TAnchorSearch> FResult;
    std::string *FRewritten = nullptr;
};
