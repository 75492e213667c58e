// SPDX-License-Identifier: MIT
#pragma once

// What every fuzz target shares: a check that aborts with its place (a finding for libFuzzer,
// a failed test for the replay), the input taken apart, a scratch folder, and piece sizes
// derived from the input so that a split is reproduced with it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Aborts with the file, line and condition when cond is false.
#define FUZZ_CHECK(cond)                                                                           \
    ((cond) ? static_cast<void>(0) : ::fuzz::checkFailed(__FILE__, __LINE__, #cond))

namespace fuzz {

[[noreturn]] void checkFailed(const char *file, int line, const char *condition);

std::string_view bytesOf(const std::uint8_t *data, std::size_t size);

// The input read from the front: a byte, a line, the rest.
class InputReader
{
public:
    explicit InputReader(std::string_view input) : m_rest(input) { }

    // The next byte, 0 when none is left.
    std::uint8_t byte();
    // Up to the next LF (not included; a CR before it stays), or the rest when none.
    std::string_view line();
    std::string_view rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

// Sizes from 1 to maxPiece that add up to total, the same for the same seed.
std::vector<std::size_t> pieceSizes(std::size_t total, std::size_t maxPiece, std::uint64_t seed);
// A seed from the input's bytes (FNV-1a).
std::uint64_t seedOf(std::string_view input);

// A private folder of this process, made at first use, removed at exit.
const std::filesystem::path &scratchDir();
void writeFile(const std::filesystem::path &path, std::string_view bytes);
std::string readFile(const std::filesystem::path &path);

} // namespace fuzz
