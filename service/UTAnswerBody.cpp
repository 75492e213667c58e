// SPDX-License-Identifier: MIT
#include "UTAnswerBody.h"

#include <algorithm>

void TAnswerBody::Expect(std::uint64_t length)
{
    if (!FKeep || !FBlocks.empty())
        return;
    FBlocks.emplace_back().reserve(static_cast<std::size_t>(length));
    FExpected = true;
}

void TAnswerBody::Append(const char *data, std::size_t size)
{
    FSize += size;
    if (!FKeep)
        return;
    if (FExpected) {
        FBlocks.front().append(data, size);
        return;
    }
    while (size > 0) {
        if (FBlocks.empty() || FBlocks.back().size() >= kBlockSize)
            FBlocks.emplace_back();
        std::string &block = FBlocks.back();
        const std::size_t n = std::min(size, kBlockSize - block.size());
        // A small body grows as it comes; past kSmallBody its block is taken whole, so
        // that no trail of outgrown buffers stays behind in the heap.
        if (block.size() + n > block.capacity() && block.size() + n > kSmallBody)
            block.reserve(kBlockSize);
        block.append(data, n);
        data += n;
        size -= n;
    }
}

std::string TAnswerBody::Take()
{
    std::string whole;
    if (FBlocks.size() == 1) {
        whole.swap(FBlocks.front());
    } else if (!FBlocks.empty()) {
        whole.reserve(static_cast<std::size_t>(FSize));
        for (std::string &block : FBlocks) {
            whole += block;
            std::string().swap(block);
        }
    }
    FBlocks.clear();
    FExpected = false;
    FSize = 0;
    return whole;
}
