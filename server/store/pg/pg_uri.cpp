// SPDX-License-Identifier: MIT
#include "pg_uri.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace torvel {
namespace {

constexpr std::string_view schemes[] = {"postgresql://", "postgres://"};

// Returns the length of the prefix that matched, which is where the user information starts, or 0
// for neither prefix. substr clamps, so a text shorter than a prefix just fails to match. Neither
// prefix begins the other, so the order of the check does not matter.
std::size_t schemeLength(std::string_view text)
{
    for (std::string_view scheme : schemes)
        if (text.substr(0, scheme.size()) == scheme)
            return scheme.size();
    return 0;
}

// The value of one hex digit in either case, or -1 for any other character.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX decoded; a malformed escape stays as written (libpq refuses the URI then anyway).
std::string percentDecoded(std::string_view text)
{
    std::string out;
    // Example: "p%41ss" gives "pAss". "%zz" and a '%' with fewer than two characters after it are
    // copied one character at a time.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                // Skips the two digits; the loop's ++i then moves past the second one.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Where the parts of a URI lie, as offsets into it. libpq takes the user information up to
// the first '@' before any '/', and the parameters after the first '?' past the hosts.
struct UriParts
{
    std::size_t userStart = 0;
    std::optional<std::size_t> passwordColon; // the ':' before the password
    std::optional<std::size_t> at; // the '@' ending the user information
    std::optional<std::size_t> query; // the '?' before the parameters
};

// nullopt when the text has neither prefix, which both callers treat as a URI with no password to
// find.
std::optional<UriParts> partsOf(std::string_view uri)
{
    const std::size_t start = schemeLength(uri);
    if (start == 0)
        return std::nullopt;
    UriParts parts;
    parts.userStart = start;
    const std::size_t stop = uri.find_first_of("@/", start);
    std::size_t hosts = start;
    if (stop != std::string_view::npos && uri[stop] == '@') {
        parts.at = stop;
        // A ':' counts only before the '@'; one after it belongs to a host's port.
        const std::size_t colon = uri.find(':', start);
        if (colon < stop)
            parts.passwordColon = colon;
        hosts = stop + 1;
    }
    // The search starts past the '@', so a '?' inside the user information does not start the
    // parameters.
    if (const std::size_t q = uri.find('?', hosts); q != std::string_view::npos)
        parts.query = q;
    return parts;
}

struct Parameter
{
    std::string_view text; // NAME=VALUE as written
    bool isPassword = false;
    std::string_view value;
};

// Splits on '&'. The <= bound yields one empty piece for an empty query and an empty last piece
// after a trailing '&'. Example: "a=1&password=x" gives "a=1" with value "1", then "password=x"
// flagged as the password with value "x". The views point into the caller's text and live only as
// long as it does.
std::vector<Parameter> parametersOf(std::string_view query)
{
    std::vector<Parameter> out;
    std::size_t begin = 0;
    while (begin <= query.size()) {
        // find returns npos for the last piece; min turns that into the end of the text.
        const std::size_t end = std::min(query.find('&', begin), query.size());
        Parameter p;
        p.text = query.substr(begin, end - begin);
        const std::size_t eq = p.text.find('=');
        if (eq != std::string_view::npos) {
            // The name is decoded before the comparison, so an escaped spelling of "password" is
            // caught too.
            p.isPassword = percentDecoded(p.text.substr(0, eq)) == "password";
            p.value = p.text.substr(eq + 1);
        }
        out.push_back(p);
        begin = end + 1;
    }
    return out;
}

// An empty password is skipped. Example: "p%40ss" adds "p%40ss" and then "p@ss"; "pass" adds only
// "pass", since decoding changes nothing.
void addSecret(std::vector<std::string> &secrets, std::string_view written)
{
    if (written.empty())
        return;
    secrets.emplace_back(written);
    if (std::string decoded = percentDecoded(written); decoded != written)
        secrets.push_back(std::move(decoded));
}

} // namespace

bool isPgUri(std::string_view text)
{
    return schemeLength(text) != 0;
}

std::string uriWithoutPassword(std::string_view uri)
{
    const auto parts = partsOf(uri);
    if (!parts)
        return std::string(uri);
    std::string out;
    if (parts->passwordColon)
        out.append(uri.substr(0, *parts->passwordColon))
            .append(
                uri.substr(*parts->at, (parts->query ? *parts->query : uri.size()) - *parts->at));
    else
        out.append(uri.substr(0, parts->query ? *parts->query : uri.size()));
    if (parts->query) {
        std::string kept;
        // The remaining parameters keep their order, joined again by '&'. When every one was a
        // password, or the query was empty, no '?' is written at all.
        for (const Parameter &p : parametersOf(uri.substr(*parts->query + 1))) {
            if (p.isPassword)
                continue;
            kept.append(kept.empty() ? "" : "&").append(p.text);
        }
        if (!kept.empty())
            out.append("?").append(kept);
    }
    return out;
}

std::vector<std::string> uriPasswords(std::string_view uri)
{
    std::vector<std::string> secrets;
    const auto parts = partsOf(uri);
    if (!parts)
        return secrets;
    if (parts->passwordColon)
        addSecret(secrets,
                  uri.substr(*parts->passwordColon + 1, *parts->at - *parts->passwordColon - 1));
    if (parts->query)
        for (const Parameter &p : parametersOf(uri.substr(*parts->query + 1)))
            if (p.isPassword)
                addSecret(secrets, p.value);
    return secrets;
}

std::string scrubSecrets(std::string text, const std::vector<std::string> &secrets)
{
    std::vector<std::string> longestFirst(secrets);
    // Longest first, so a secret that contains another is replaced whole. Example: with "ab" and
    // "abc" in "abcd", "abc" goes first and gives "***d"; the other order would give "***cd".
    std::sort(longestFirst.begin(), longestFirst.end(),
              [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    for (const std::string &secret : longestFirst) {
        if (secret.empty())
            continue;
        // Each search starts past the "***" just written, so a secret such as "*" cannot match its
        // own replacement and loop without end.
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

} // namespace torvel
