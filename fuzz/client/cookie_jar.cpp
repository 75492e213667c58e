// SPDX-License-Identifier: MIT
// The cookie jar's reading of Set-Cookie values, as the answers of one post bring them: the
// input's first line is the setting host, the second the request's path, every further line
// one Set-Cookie value (lines are what the client's header reading makes of an answer: no
// LF inside). Checked: the Cookie header for the setting host and for a few others is one
// well-formed header value, made of the pairs the values set.
#include "UTCookieJar.h"
#include "fuzz_support.h"

#include <set>
#include <vector>

namespace {

const std::time_t kNow = 1'800'000'000;

// "name=value; name=value": no control byte but tab, pairs split at "; ".
void CheckHeader(const std::string &header, const std::set<std::string> &names)
{
    for (char c : header) {
        const unsigned char u = static_cast<unsigned char>(c);
        FUZZ_CHECK((u >= 0x20 || u == '\t') && u != 0x7F);
    }
    if (header.empty())
        return;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = header.find("; ", from);
        const std::string pair = header.substr(from, end - from);
        const std::size_t eq = pair.find('=');
        FUZZ_CHECK(eq != std::string::npos && eq > 0);
        FUZZ_CHECK(names.count(pair.substr(0, eq)) == 1);
        if (end == std::string::npos)
            break;
        from = end + 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader input(fuzz::bytesOf(data, size));
    const std::string host(input.line());
    const std::string path(input.line());
    std::vector<std::string> values;
    while (!input.rest().empty())
        values.emplace_back(input.line());

    TCookieJar jar;
    std::set<std::string> names; // every name a value could set, trimmed as the jar does
    for (const std::string &value : values) {
        jar.Store(value, host, path, kNow);
        const std::string pair = value.substr(0, value.find(';'));
        const std::string name = pair.substr(0, pair.find('='));
        const std::size_t b = name.find_first_not_of(" \t");
        if (b != std::string::npos)
            names.insert(name.substr(b, name.find_last_not_of(" \t") - b + 1));
        std::time_t date;
        if (ParseCookieDate(value, date))
            FUZZ_CHECK(date >= -11644473600); // not before 1601-01-01
    }
    const std::string parent = host.substr(host.find('.') + 1);
    for (const std::string &to : {host, parent, "sub." + host, std::string("other.example")})
        for (const std::string &at : {path, std::string("/"), path + "/deeper"}) {
            CheckHeader(jar.HeaderFor(to, at, kNow), names);
            CheckHeader(jar.HeaderFor(to, at, kNow + 86400LL * 400), names);
        }
    return 0;
}
