// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The body of one answer while it arrives, held once. With a known length the bytes go
// straight into one text of that size. Without one they go into blocks of kBlockSize (the
// first grows with the body up to kSmallBody) that Take() joins, giving each block back as soon as
// it is copied: the peak stays near the body's size plus one block, where a text grown by doubling
// would need up to twice the size while it moves. A body that is not kept is only counted.
class TAnswerBody
{
public:
    // Large enough that the C library maps each block of its own and returns it to the
    // system as soon as it is freed (glibc maps every allocation of 32 MiB or more).
    static constexpr std::size_t kBlockSize = std::size_t(32) << 20;
    static constexpr std::size_t kSmallBody = std::size_t(1) << 20;

    explicit TAnswerBody(bool keep) : FKeep(keep) { }

    // Makes room at once for a body of length bytes; call before the first Append.
    void Expect(std::uint64_t length);
    void Append(const char *data, std::size_t size);
    std::uint64_t Size() const { return FSize; }
    // The bytes appended, as one text (empty when not kept); the collector is empty after.
    std::string Take();

private:
    bool FKeep = true;
    bool FExpected = false;
    std::uint64_t FSize = 0;
    std::vector<std::string> FBlocks;
};
