// SPDX-License-Identifier: MIT
#include "UTCookieJar.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Copies the text and lowers it byte by byte, going through unsigned char so that bytes above 0x7F
// never reach tolower as negative values.
std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips only spaces and tabs from both ends; empty or all-blank text yields an empty string.
std::string trim(const std::string &s)
{
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// RFC 6265bis section 5.6: a Set-Cookie value with a control byte other than tab is ignored
// whole. Kept, the byte would go out in the Cookie header of the next request (a NUL or a
// lone CR inside a header line).
bool hasControlByte(const std::string &s)
{
    return std::any_of(s.begin(), s.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        // DEL counts as a control byte here too; tab is the only byte below 0x20 let through.
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

bool isIpAddress(const std::string &host)
{
    return !host.empty()
        && (host.find_first_not_of("0123456789.") == std::string::npos || host.front() == '[');
}

// RFC 6265 section 5.1.3.
bool domainMatch(const std::string &host, const std::string &domain)
{
    if (host == domain)
        return true;
    // A suffix match needs a dot just before it: for host a.example.com and domain example.com the
    // byte at 13-11-1=1 is '.', so it matches; badexample.com fails on 'd'.
    return host.size() > domain.size() && !isIpAddress(host)
        && host.compare(host.size() - domain.size(), domain.size(), domain) == 0
        && host[host.size() - domain.size() - 1] == '.';
}

// RFC 6265 section 5.1.4.
bool pathMatch(const std::string &requestPath, const std::string &cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    // When requestPath is shorter than cookiePath, the compared substring is shorter and unequal,
    // so the index on the next line is always in range; cookiePath must be non-empty for back(),
    // which Store ensures.
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0)
        return false;
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// The directory of the request path: /a/b/c gives /a/b, /a gives /, and an empty path or one
// without a leading slash gives /.
std::string defaultPath(const std::string &requestPath)
{
    if (requestPath.empty() || requestPath[0] != '/')
        return "/";
    const std::size_t slash = requestPath.rfind('/');
    return slash == 0 ? "/" : requestPath.substr(0, slash);
}

bool isDelimiter(unsigned char c)
{
    // Letters, digits and ':' are not delimiters, so a time such as 10:18:14 stays one token.
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40)
        || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long daysFromCivil(long y, unsigned m, unsigned d)
{
    // Counts years from March so that a leap day falls at the end of the shifted year; for
    // 1970-01-01, y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 gives 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

} // namespace

// Splits the text on delimiter bytes and offers each token to the time, day, month and year slots
// in that order; each slot takes only the first token that fits it, and the remaining tokens are
// skipped.
bool ParseCookieDate(const std::string &text, std::time_t &result)
{
    static const char *const kMonths[]
        = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    bool foundTime = false, foundDay = false, foundMonth = false, foundYear = false;
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(static_cast<unsigned char>(text[i])))
            ++i;
        std::size_t j = i;
        while (j < text.size() && !isDelimiter(static_cast<unsigned char>(text[j])))
            ++j;
        const std::string token = text.substr(i, j - i);
        i = j;
        if (token.empty())
            continue;
        int h, mi, s;
        char tail;
        // Needs at least three numbers of one or two digits each, separated by colons and starting
        // with a digit; any trailing text after the seconds is accepted.
        if (!foundTime && std::sscanf(token.c_str(), "%2d:%2d:%2d%c", &h, &mi, &s, &tail) >= 3
            && std::isdigit(static_cast<unsigned char>(token[0]))) {
            foundTime = true;
            hour = h;
            minute = mi;
            second = s;
            continue;
        }
        const std::size_t digits = token.find_first_not_of("0123456789");
        // Counts the leading digits: 2021 gives 4, and 09x gives 2.
        const std::size_t nDigits = digits == std::string::npos ? token.size() : digits;
        // Because the day is tried before the year, the first token with one or two leading digits
        // always becomes the day.
        if (!foundDay && nDigits >= 1 && nDigits <= 2) {
            foundDay = true;
            day = std::stoi(token.substr(0, nDigits));
            continue;
        }
        // Only the first three letters count, case-insensitively, so June and JUN both give 6.
        if (!foundMonth && token.size() >= 3) {
            const std::string prefix = lower(token.substr(0, 3));
            for (int m = 0; m < 12; ++m)
                if (prefix == kMonths[m]) {
                    foundMonth = true;
                    month = m + 1;
                }
            if (foundMonth)
                continue;
        }
        if (!foundYear && nDigits >= 2 && nDigits <= 4) {
            foundYear = true;
            year = std::stoi(token.substr(0, nDigits));
            continue;
        }
    }
    // Two-digit years are widened: 85 becomes 1985 and 5 becomes 2005.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    if (!foundTime || !foundDay || !foundMonth || !foundYear || day < 1 || day > 31 || year < 1601
        || hour > 23 || minute > 59 || second > 59)
        return false;
    // Seconds since the epoch in UTC; no time zone token is applied.
    const long long seconds = static_cast<long long>(daysFromCivil(year, month, day)) * 86400
        + hour * 3600LL + minute * 60LL + second;
    result = static_cast<std::time_t>(seconds);
    return true;
}

void TCookieJar::Store(const std::string &headerValue, const std::string &host,
                       const std::string &requestPath, std::time_t now)
{
    // Oversized values and values with control bytes are dropped before any parsing.
    if (headerValue.size() > kMaxCookieBytes || hasControlByte(headerValue))
        return;
    const std::string lowerHost = lower(host);
    std::size_t semi = headerValue.find(';');
    const std::string pair = headerValue.substr(0, semi);
    const std::size_t eq = pair.find('=');
    // A first segment without '=' or with an empty name drops the whole cookie.
    if (eq == std::string::npos)
        return;
    TCookie cookie;
    cookie.Name = trim(pair.substr(0, eq));
    cookie.Value = trim(pair.substr(eq + 1));
    if (cookie.Name.empty())
        return;
    bool hasMaxAge = false;
    // Each pass takes the text between one ';' and the next, or the end, as one attribute; names
    // are compared in lower case.
    while (semi != std::string::npos) {
        const std::size_t next = headerValue.find(';', semi + 1);
        const std::string attr = headerValue.substr(
            semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
        semi = next;
        const std::size_t aeq = attr.find('=');
        const std::string name = lower(trim(attr.substr(0, aeq)));
        const std::string value = aeq == std::string::npos ? "" : trim(attr.substr(aeq + 1));
        if (name == "domain" && !value.empty()) {
            // One leading dot is dropped; an empty Domain value is ignored, so the cookie stays
            // host-only.
            cookie.Domain = lower(value[0] == '.' ? value.substr(1) : value);
            cookie.HostOnly = false;
        } else if (name == "path") {
            cookie.Path = value;
        } else if (name == "secure") {
            cookie.Secure = true;
        } else if (name == "max-age" && !value.empty()) {
            const bool negative = value[0] == '-';
            const std::string digits = negative ? value.substr(1) : value;
            // Max-Age must be digits with an optional leading '-'; anything else leaves the
            // attribute ignored.
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            hasMaxAge = true;
            cookie.HasExpiry = true;
            // Zero or negative means "expired now"; huge values are capped, not overflowed.
            const long long seconds = digits.size() > 12 ? 999999999999LL : std::stoll(digits);
            // An Expiry of 0 counts as expired at any later now; for now=1000 and Max-Age 60,
            // Expiry becomes 1060.
            cookie.Expiry = negative || seconds == 0 ? 0 : now + static_cast<std::time_t>(seconds);
        } else if (name == "expires" && !hasMaxAge) {
            std::time_t t;
            if (ParseCookieDate(value, t)) {
                cookie.HasExpiry = true;
                cookie.Expiry = t;
            }
        }
    }
    // A host-only cookie takes the lowered host as its domain; a named Domain must domain-match
    // the host, else the cookie is dropped.
    if (cookie.HostOnly)
        cookie.Domain = lowerHost;
    else if (!domainMatch(lowerHost, cookie.Domain))
        return;
    if (cookie.Path.empty() || cookie.Path[0] != '/')
        cookie.Path = defaultPath(requestPath);
    // A newer cookie of the same name, domain and path replaces the older one.
    FCookies.erase(std::remove_if(FCookies.begin(), FCookies.end(),
                                  [&](const TCookie &c) {
                                      return c.Name == cookie.Name && c.Domain == cookie.Domain
                                          && c.Path == cookie.Path;
                                  }),
                   FCookies.end());
    FCookies.push_back(cookie);
    const std::size_t inDomain = static_cast<std::size_t>(
        std::count_if(FCookies.begin(), FCookies.end(),
                      [&](const TCookie &c) { return c.Domain == cookie.Domain; }));
    // Each Store adds at most one cookie, so one drop per bound keeps both limits whenever they
    // held before the call.
    if (inDomain > kMaxCookiesPerDomain)
        DropOldest(cookie.Domain, now);
    if (FCookies.size() > kMaxCookies)
        DropOldest({}, now);
}

void TCookieJar::DropOldest(const std::string &domain, std::time_t now)
{
    // Scans from the front, which holds the least recently set cookies.
    const auto inScope = [&](const TCookie &c) { return domain.empty() || c.Domain == domain; };
    auto victim = std::find_if(FCookies.begin(), FCookies.end(), [&](const TCookie &c) {
        return inScope(c) && c.HasExpiry && c.Expiry <= now;
    });
    if (victim == FCookies.end())
        victim = std::find_if(FCookies.begin(), FCookies.end(), inScope);
    if (victim != FCookies.end())
        FCookies.erase(victim);
}

std::string TCookieJar::HeaderFor(const std::string &host, const std::string &path,
                                  std::time_t now) const
{
    const std::string lowerHost = lower(host);
    std::vector<const TCookie *> sent;
    std::size_t length = 0; // of the header with every cookie in sent
    for (const TCookie &c : FCookies) {
        // Empty values, Secure cookies and expired ones are never sent.
        if (c.Value.empty() || c.Secure || (c.HasExpiry && c.Expiry <= now))
            continue;
        if (c.HostOnly ? lowerHost != c.Domain : !domainMatch(lowerHost, c.Domain))
            continue;
        if (!pathMatch(path.empty() ? "/" : path, c.Path))
            continue;
        // Adds "; " only between entries: a=1 then bb=22 gives 3, then 3+2+5=10, the length of
        // "a=1; bb=22".
        length += (sent.empty() ? 0 : 2) + c.Name.size() + 1 + c.Value.size();
        sent.push_back(&c);
    }
    // The oldest make room: each one left out takes its "; " with it.
    std::size_t first = 0;
    // Removing entries from the front subtracts each one's size plus its following "; "; the last
    // entry subtracts none, so removing all of them leaves exactly 0 and first never passes
    // sent.size().
    for (; length > kMaxHeaderBytes; ++first)
        length -= sent[first]->Name.size() + 1 + sent[first]->Value.size()
            + (first + 1 < sent.size() ? 2 : 0);
    std::string header;
    // Reserves exactly the final length, because the loop below rebuilds the same entries that the
    // count above describes.
    header.reserve(length);
    for (std::size_t i = first; i < sent.size(); ++i) {
        if (!header.empty())
            header += "; ";
        header += sent[i]->Name + "=" + sent[i]->Value;
    }
    return header;
}
