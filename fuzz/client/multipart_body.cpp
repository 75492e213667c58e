// SPDX-License-Identifier: MIT
// The form body the program posts: a track file of the input's name and content, streamed
// from disk by TMultipartBody (with a fixed boundary instead of the clock's, so that a finding
// can be replayed). The input is the file name, a NUL,
// the file's content ('/' in the name stands for '_': the file goes into the scratch folder).
// Checked against the wire format: the body is exactly its part header, the file's bytes and
// the closing delimiter; its length is Size() (the request's Content-Length); the quoted
// file name holds no '"', CR or LF; the same offset always gives the same bytes.
#include "UTMultipartBody.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>

namespace {

// The quoted file name as the part header must carry it: '"', CR and LF as %22, %0D, %0A.
std::string QuotedName(const std::string &path)
{
    std::string quoted;
    for (char c : path)
        quoted += c == '"' ? "%22" : c == '\r' ? "%0D" : c == '\n' ? "%0A" : std::string(1, c);
    return quoted;
}

const std::string kBoundary = "--------121626001500123";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input = fuzz::bytesOf(data, size);
    const std::size_t nul = input.find('\0');
    std::string name(input.substr(0, std::min<std::size_t>(nul, 200)));
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string_view content
        = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    // "t-": never "." or "..", never empty.
    const std::string path = (fuzz::scratchDir() / ("t-" + name)).string();
    fuzz::writeFile(path, content);

    std::string whole;
    {
        TMultipartBody body(kBoundary);
        body.AddFile("fichero", path, "file");
        FUZZ_CHECK(body.ContentType() == "multipart/form-data; boundary=" + kBoundary);

        // Capacities of any size, also past the largest piece; each read gives at least a byte
        // until the end.
        std::vector<char> buffer(TMultipartBody::kPieceSize + 100);
        const std::vector<std::size_t> capacities
            = fuzz::pieceSizes(body.Size() + 1, buffer.size(), fuzz::seedOf(input));
        for (std::size_t i = 0;; ++i) {
            const std::size_t capacity = capacities[i % capacities.size()];
            const std::size_t n = body.Read(whole.size(), buffer.data(), capacity);
            FUZZ_CHECK(n <= std::min(capacity, TMultipartBody::kPieceSize));
            if (n == 0)
                break;
            whole.append(buffer.data(), n);
        }
        FUZZ_CHECK(whole.size() == body.Size());
        FUZZ_CHECK(body.Read(whole.size() + 1, buffer.data(), buffer.size()) == 0);
        // Offsets out of order, as a resent request reads them.
        for (std::size_t at : {whole.size() / 2, std::size_t(0), whole.size() - 1}) {
            const std::size_t n = body.Read(at, buffer.data(), buffer.size());
            FUZZ_CHECK(n > 0 && whole.compare(at, n, buffer.data(), n) == 0);
        }
    }
    std::remove(path.c_str());

    const std::string quoted = QuotedName(path);
    FUZZ_CHECK(quoted.find_first_of("\"\r\n") == std::string::npos);
    const std::string expected = "--" + kBoundary
        + "\r\nContent-Disposition: form-data; name=\"fichero\"; filename=\"" + quoted
        + "\"\r\nContent-Type: file\r\nContent-Transfer-Encoding: binary\r\n\r\n"
        + std::string(content) + "\r\n--" + kBoundary + "--\r\n";
    FUZZ_CHECK(whole == expected);
    return 0;
}
