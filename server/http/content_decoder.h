// SPDX-License-Identifier: MIT
#pragma once

// Undoes a request body's Content-Encoding as the body arrives, in pieces of bounded size,
// so that no coding can make the service hold more than one piece of its output.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace torvel {

class ContentDecoder
{
public:
    // Receives the decoded bytes in pieces of at most kPieceBytes; false: stop decoding.
    using Sink = std::function<bool(const char *data, std::size_t size)>;
    static constexpr std::size_t kPieceBytes = std::size_t(16) * 1024;

    // The decoder for a Content-Encoding value ("", "identity", "gzip", "x-gzip",
    // "deflate", "br", in any letter case); null for any other coding or a list of several.
    static std::unique_ptr<ContentDecoder> forEncoding(std::string_view encoding);

    virtual ~ContentDecoder() = default;

    // Decodes the next bytes of the body into sink. False when the coded data is broken or
    // the sink said stop; later calls then do nothing.
    virtual bool feed(const char *data, std::size_t size, const Sink &sink) = 0;
    // True when the coded data ended where the body ended (a gzip or brotli stream whole).
    virtual bool ended() const = 0;
    // True when feed() failed on broken coded data (not on a sink that said stop).
    virtual bool broken() const = 0;
};

} // namespace torvel
