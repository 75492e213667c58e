// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

// The cookies that the answers of one post set, and the Cookie header they give a
// follow-up request. Domain and path rules are RFC 6265's domain-match and path-match;
// a Domain attribute that does not domain-match the setting host drops the cookie, and so does
// a control byte other than tab anywhere in the header value (RFC 6265bis).
class TCookieJar
{
public:
    // RFC 6265's limits (section 6.1) as bounds, so that answers cannot grow the jar, or the
    // requests that follow, without end. A Set-Cookie value (name, value and attributes)
    // longer than kMaxCookieBytes is ignored.
    static constexpr std::size_t kMaxCookieBytes = 4096;
    // Cookies kept per domain (the setting host, or the Domain it names) and in all; past
    // either, expired cookies go first, then the least recently set.
    static constexpr std::size_t kMaxCookiesPerDomain = 50;
    static constexpr std::size_t kMaxCookies = 3000;
    // The Cookie header's value at most: the least recently set cookies that apply are left
    // out until it fits.
    static constexpr std::size_t kMaxHeaderBytes = 65536;

    // Takes one Set-Cookie or Set-Cookie2 header value from an answer for host and
    // requestPath (the path of the request, without query). now: the current time.
    void Store(const std::string &headerValue, const std::string &host,
               const std::string &requestPath, std::time_t now);

    // "name=value; name=value" of every kept cookie that applies to host and path, is not
    // empty, not secure and not expired at now, oldest first, at most kMaxHeaderBytes;
    // empty when none applies.
    std::string HeaderFor(const std::string &host, const std::string &path, std::time_t now) const;

private:
    struct TCookie
    {
        std::string Name;
        std::string Value;
        std::string Domain; // lower case, no leading dot
        bool HostOnly = true;
        std::string Path;
        bool Secure = false;
        bool HasExpiry = false;
        std::time_t Expiry = 0;
    };
    // Drops one cookie of domain (any domain when empty): an expired one if there is one,
    // else the least recently set.
    void DropOldest(const std::string &domain, std::time_t now);

    std::vector<TCookie> FCookies; // least recently set first
};

// RFC 6265 section 5.1.1 date parsing; returns false when the text holds no valid date.
bool ParseCookieDate(const std::string &text, std::time_t &result);
