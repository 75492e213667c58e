// SPDX-License-Identifier: MIT
#pragma once

// Bodies as a client sends them with a Content-Encoding, for the tests of the decoder and
// of the service.

#include <brotli/encode.h>

#include <string>

namespace torvel::test {

// windowBits as zlib takes them: 31 gzip, 15 zlib-wrapped deflate, -15 raw deflate.
std::string deflated(const std::string &bytes, int windowBits);
std::string brotli(const std::string &bytes, int quality = BROTLI_DEFAULT_QUALITY);

// 64 MiB of one letter in brotli, about a hundred bytes: made on the first call (it takes a
// while), then kept for the test program's life.
const std::string &brotliBomb64MiB();

} // namespace torvel::test
