// SPDX-License-Identifier: MIT
#pragma once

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
    // Takes one Set-Cookie or Set-Cookie2 header value from an answer for host and
    // requestPath (the path of the request, without query). now: the current time.
    void Store(const std::string &headerValue, const std::string &host,
               const std::string &requestPath, std::time_t now);

    // "name=value; name=value" of every kept cookie that applies to host and path, is not
    // empty, not secure and not expired at now; empty when none applies.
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
    std::vector<TCookie> FCookies;
};

// RFC 6265 section 5.1.1 date parsing; returns false when the text holds no valid date.
bool ParseCookieDate(const std::string &text, std::time_t &result);
