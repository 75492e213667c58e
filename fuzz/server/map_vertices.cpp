// SPDX-License-Identifier: MIT
// A map blob as a damaged database may hold it: read as far as it goes without fault, and
// what was read packs and reads back the same, bit for bit.
#include "blob_packing.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool sameBits(double a, double b)
{
    std::uint64_t bitsA = 0;
    std::uint64_t bitsB = 0;
    std::memcpy(&bitsA, &a, sizeof a);
    std::memcpy(&bitsB, &b, sizeof b);
    return bitsA == bitsB;
}

bool sameBits(const std::vector<std::vector<torvel::MapVertex>> &a,
              const std::vector<std::vector<torvel::MapVertex>> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t s = 0; s < a.size(); ++s) {
        if (a[s].size() != b[s].size())
            return false;
        for (std::size_t i = 0; i < a[s].size(); ++i)
            if (!sameBits(a[s][i].latitude, b[s][i].latitude)
                || !sameBits(a[s][i].longitude, b[s][i].longitude)
                || !sameBits(a[s][i].routeM, b[s][i].routeM) || a[s][i].band != b[s][i].band)
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto read = torvel::unpackMapVertices({data, data + size});
    if (!sameBits(torvel::unpackMapVertices(torvel::packMapVertices(read)), read))
        std::abort();
    return 0;
}
