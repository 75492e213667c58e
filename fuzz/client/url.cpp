// SPDX-License-Identifier: MIT
// Addresses as the client takes them apart and resolves a redirect's Location against them:
// the input's first line is the base address, the rest the reference. Checked: ParseUrl
// refuses with invalid_argument or gives a port in range and a target that begins with "/";
// resolving never throws, keeps an address whole when the reference is empty, and, with the
// reference encoded as the client encodes a Location, gives a request target and a Host
// header without blanks or control bytes.
#include "UUrl.h"
#include "fuzz_support.h"

#include <optional>
#include <stdexcept>

namespace {

bool IsSafe(const std::string &text)
{
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F)
            return false;
    }
    return true;
}

std::optional<TUrl> Parsed(const std::string &url)
{
    try {
        TUrl parsed = ParseUrl(url);
        FUZZ_CHECK(parsed.Port >= 1 && parsed.Port <= 65535);
        FUZZ_CHECK(!parsed.Host.empty() && !parsed.Target.empty() && parsed.Target[0] == '/');
        for (char c : parsed.Scheme)
            FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
        return parsed;
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader input(fuzz::bytesOf(data, size));
    const std::string base(input.line());
    const std::string reference(input.rest());

    const std::optional<TUrl> parsedBase = Parsed(base);
    Parsed(reference);
    FUZZ_CHECK(ResolveReference(base, "") == base.substr(0, base.find('#')));
    Parsed(ResolveReference(base, reference));

    const std::string encoded = PercentEncodeUnsafeBytes(reference);
    FUZZ_CHECK(IsSafe(encoded));
    std::size_t unsafe = 0;
    for (char c : reference)
        unsafe += !IsSafe(std::string(1, c));
    FUZZ_CHECK(encoded.size() == reference.size() + 2 * unsafe);

    // The way a redirect goes: from an address the client requested, to the Location.
    if (parsedBase && parsedBase->Scheme == "http" && IsSafe(base)) {
        const std::string next = ResolveReference(base, encoded);
        FUZZ_CHECK(IsSafe(next));
        if (const std::optional<TUrl> url = Parsed(next)) {
            FUZZ_CHECK(IsSafe(url->Target));
            FUZZ_CHECK(IsSafe(url->HostHeader()));
        }
    }
    return 0;
}
