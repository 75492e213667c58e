// SPDX-License-Identifier: MIT
#include "UUrl.h"

#include <cctype>
#include <stdexcept>

namespace {

struct TReference
{
    std::string Scheme;
    bool HasAuthority = false;
    std::string Authority;
    std::string Path;
    bool HasQuery = false;
    std::string Query;
    bool HasFragment = false;
    std::string Fragment;
};

// The first scheme character must be a letter, and later ones may also be digits, '+', '-' or '.'.
// The cast to unsigned char keeps bytes above 0x7F out of the negative range, where the <cctype>
// functions are undefined.
bool isSchemeChar(char c, bool first)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u))
        return true;
    return !first && (std::isdigit(u) || c == '+' || c == '-' || c == '.');
}

// RFC 3986 appendix B, without regular expressions.
TReference splitReference(const std::string &s)
{
    TReference r;
    std::size_t pos = 0;
    // A scheme is taken only when the colon is not the first byte and every byte before it is a
    // scheme character. Otherwise the colon stays in the path: "a/b:c" has no scheme because '/'
    // fails, and ":x" has none because the colon is at 0.
    const std::size_t colon = s.find(':');
    if (colon != std::string::npos && colon > 0) {
        bool scheme = true;
        for (std::size_t i = 0; i < colon && scheme; ++i)
            scheme = isSchemeChar(s[i], i == 0);
        if (scheme) {
            r.Scheme = s.substr(0, colon);
            pos = colon + 1;
        }
    }
    if (s.compare(pos, 2, "//") == 0) {
        r.HasAuthority = true;
        const std::size_t end = s.find_first_of("/?#", pos + 2);
        r.Authority
            = s.substr(pos + 2, end == std::string::npos ? std::string::npos : end - pos - 2);
        pos = end == std::string::npos ? s.size() : end;
    }
    // The path ends at the first '?' or '#' and may be empty. A '?' that comes after a '#'
    // therefore belongs to the fragment, not the query.
    const std::size_t pathEnd = s.find_first_of("?#", pos);
    r.Path = s.substr(pos, pathEnd == std::string::npos ? std::string::npos : pathEnd - pos);
    pos = pathEnd == std::string::npos ? s.size() : pathEnd;
    if (pos < s.size() && s[pos] == '?') {
        r.HasQuery = true;
        const std::size_t end = s.find('#', pos);
        r.Query = s.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        pos = end == std::string::npos ? s.size() : end;
    }
    if (pos < s.size() && s[pos] == '#') {
        r.HasFragment = true;
        r.Fragment = s.substr(pos + 1);
    }
    return r;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string in)
{
    std::string out;
    while (!in.empty()) {
        // Input is consumed from the front until empty, and each branch removes at least one byte,
        // so the loop ends. For example, "/a/b/../c/./d" becomes "/a/c/d".
        if (in.compare(0, 3, "../") == 0) {
            in.erase(0, 3);
        } else if (in.compare(0, 2, "./") == 0 || in.compare(0, 3, "/./") == 0) {
            in.erase(0, 2); // "./" goes; "/./" becomes "/"
        } else if (in == "/.") {
            in = "/";
        } else if (in.compare(0, 4, "/../") == 0 || in == "/..") {
            in = in.size() == 3 ? std::string("/") : in.substr(3);
            // On "/../" or "/..", the last segment already output is dropped together with its
            // slash. With out "/a/b" and in "/../c", out becomes "/a" and in becomes "/c". With no
            // slash in out, out is cleared.
            const std::size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            // A lone "." or ".." left at the end contributes nothing.
            in.clear();
        } else {
            // Moves the first segment, with its leading slash but without the next one, from in to
            // out: in "/a/b" gives out "/a" and in "/b". Searching from 1 skips the leading slash;
            // npos moves the rest whole.
            const std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next);
        }
    }
    return out;
}

// RFC 3986 section 5.2.3.
std::string mergePaths(const TReference &base, const std::string &path)
{
    if (base.HasAuthority && base.Path.empty())
        return "/" + path;
    // Otherwise the base path's last segment is replaced: "/a/b" with "c" gives "/a/c". A base
    // path without a slash yields the reference path alone.
    const std::size_t slash = base.Path.rfind('/');
    return slash == std::string::npos ? path : base.Path.substr(0, slash + 1) + path;
}

// Inverse of splitReference. The delimiters ":", "//", "?" and "#" come back only for parts
// present, so an empty query still yields "?".
std::string recompose(const TReference &r)
{
    std::string s;
    if (!r.Scheme.empty())
        s += r.Scheme + ":";
    if (r.HasAuthority)
        s += "//" + r.Authority;
    s += r.Path;
    if (r.HasQuery)
        s += "?" + r.Query;
    if (r.HasFragment)
        s += "#" + r.Fragment;
    return s;
}

} // namespace

std::string TUrl::HostHeader() const
{
    // Port 80 is omitted whatever the scheme: host "h" with port 8642 gives "h:8642", and with
    // port 80 just "h".
    return Port == 80 ? Host : Host + ":" + std::to_string(Port);
}

TUrl ParseUrl(const std::string &url)
{
    const TReference r = splitReference(url);
    // Both a scheme and a "//" authority are required, so "h/x" and "mailto:a@b" are refused.
    if (r.Scheme.empty() || !r.HasAuthority)
        throw std::invalid_argument("not an absolute address: \"" + url + "\"");
    TUrl result;
    for (char c : r.Scheme)
        result.Scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Drops any user information before the last '@'. With no '@', rfind gives npos, and npos + 1
    // wraps to 0, keeping the whole authority.
    std::string hostPort = r.Authority.substr(r.Authority.rfind('@') + 1);
    const std::size_t colon = hostPort.rfind(':');
    // A colon followed by ']' lies inside an IPv6 literal, so "[::1]" keeps its colons.
    // "[::1]:8080" has its last colon after the ']', giving host "[::1]" and port 8080.
    if (colon != std::string::npos && hostPort.find(']', colon) == std::string::npos) {
        const std::string port = hostPort.substr(colon + 1);
        hostPort.erase(colon);
        // "h:" leaves an empty port, so Port stays 80 and Host is "h".
        if (!port.empty()) {
            // At most five digits are checked before std::stoi is called, so stoi cannot overflow,
            // and the value must fall in 1 to 65535.
            if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos
                || std::stoi(port) < 1 || std::stoi(port) > 65535)
                throw std::invalid_argument("bad port in address \"" + url + "\"");
            result.Port = std::stoi(port);
        }
    }
    if (hostPort.empty())
        throw std::invalid_argument("no host in address \"" + url + "\"");
    result.Host = hostPort;
    result.Target = r.Path.empty() ? "/" : r.Path;
    if (r.HasQuery)
        result.Target += "?" + r.Query;
    return result;
}

std::string ResolveReference(const std::string &base, const std::string &reference)
{
    const TReference b = splitReference(base);
    const TReference ref = splitReference(reference);
    TReference t;
    // A reference with a scheme keeps its own authority, path and query.
    if (!ref.Scheme.empty()) {
        t = ref;
        t.Path = removeDotSegments(ref.Path);
    } else {
        t.Scheme = b.Scheme;
        if (ref.HasAuthority) {
            t.HasAuthority = true;
            t.Authority = ref.Authority;
            t.Path = removeDotSegments(ref.Path);
            t.HasQuery = ref.HasQuery;
            t.Query = ref.Query;
        } else {
            t.HasAuthority = b.HasAuthority;
            t.Authority = b.Authority;
            if (ref.Path.empty()) {
                t.Path = b.Path;
                t.HasQuery = ref.HasQuery || b.HasQuery;
                t.Query = ref.HasQuery ? ref.Query : b.Query;
            } else {
                t.Path = removeDotSegments(ref.Path[0] == '/' ? ref.Path : mergePaths(b, ref.Path));
                t.HasQuery = ref.HasQuery;
                t.Query = ref.Query;
            }
        }
    }
    // The fragment always comes from the reference, never the base.
    t.HasFragment = ref.HasFragment;
    t.Fragment = ref.Fragment;
    return recompose(t);
}

std::string PercentEncodeUnsafeBytes(const std::string &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Space and control bytes, DEL, and every byte of a multibyte UTF-8 character are encoded,
        // so 0xC3 becomes "%C3". '%' itself passes, leaving existing escapes as they are: "a b"
        // gives "a%20b".
        if (u <= 0x20 || u >= 0x7F) {
            out += '%';
            // High nibble first, then low.
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}
