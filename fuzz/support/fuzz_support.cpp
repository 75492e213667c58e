// SPDX-License-Identifier: MIT
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace fuzz {

// Prints file:line and the condition before aborting. Because abort skips static destructors, a
// failed check leaves the scratch folder on disk.
void checkFailed(const char *file, int line, const char *condition)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

std::string_view bytesOf(const std::uint8_t *data, std::size_t size)
{
    // Only reinterprets the fuzzer's buffer as chars, without copying, so the view is valid only
    // while data is.
    return {reinterpret_cast<const char *>(data), size};
}

std::uint8_t InputReader::byte()
{
    // Past the end this keeps returning 0, so a short input reads as trailing zero bytes, and a
    // caller cannot tell a real 0 from the end.
    if (m_rest.empty())
        return 0;
    const auto b = static_cast<std::uint8_t>(m_rest.front());
    m_rest.remove_prefix(1);
    return b;
}

std::string_view InputReader::line()
{
    // Without an LF, lf is npos, so substr takes the whole rest and all of it is consumed. For
    // "ab\ncd", "ab" is returned and "cd" remains.
    const std::size_t lf = m_rest.find('\n');
    const std::string_view line = m_rest.substr(0, lf);
    m_rest.remove_prefix(lf == std::string_view::npos ? m_rest.size() : lf + 1);
    return line;
}

// Each step takes at least 1 and at most what is left, so the loop ends, and a total of 0 gives no
// pieces. maxPiece must be at least 1 because limit is a divisor.
std::vector<std::size_t> pieceSizes(std::size_t total, std::size_t maxPiece, std::uint64_t seed)
{
    std::vector<std::size_t> sizes;
    std::uint64_t state = seed;
    while (total > 0) {
        // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Mostly small pieces, where the seams are, now and then a large one.
        const std::size_t limit = (z & 7) == 0 ? maxPiece : std::min<std::size_t>(maxPiece, 8);
        // Uses the bits above the low byte, so the size does not reuse the bits that chose the
        // limit.
        const std::size_t size = std::min<std::size_t>(total, 1 + (z >> 8) % limit);
        sizes.push_back(size);
        total -= size;
    }
    return sizes;
}

std::uint64_t seedOf(std::string_view input)
{
    // XOR comes before multiply, and each char is taken as unsigned so bytes above 127 do not
    // sign-extend. An empty input returns this starting value.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : input) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

namespace {

struct ScratchDir
{
    ScratchDir()
    {
        // mkdtemp rewrites the trailing XXXXXX in place, hence a mutable string.
        std::string pattern
            = (std::filesystem::temp_directory_path() / "torvel-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder in " + pattern);
        path = pattern;
    }
    ~ScratchDir()
    {
        // The error_code overload keeps the destructor from throwing during exit.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

} // namespace

const std::filesystem::path &scratchDir()
{
    // A function-local static is built once, on first call, and destroyed at normal exit. If the
    // constructor throws, the next call tries again.
    static const ScratchDir dir;
    return dir.path;
}

void writeFile(const std::filesystem::path &path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // close flushes the buffer, so a failed write shows in the stream state only after it. That is
    // why the check comes after close.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // Binary mode reads the bytes without newline translation.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace fuzz
