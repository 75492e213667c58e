// SPDX-License-Identifier: MIT
#pragma once

#include "http_server.h"

namespace torvel::test {

// The engine's deadlines a twenty-fifth of their defaults, in the same ratios (head < body
// read < write, the linger shortest): a few hundred milliseconds, for the tests that wait for
// one to pass. A request of a test is sent at once, well within any of them.
inline HttpLimits shortDeadlines()
{
    constexpr int kShorter = 25;
    HttpLimits limits;
    limits.headDeadline /= kShorter;
    limits.bodyReadDeadline /= kShorter;
    limits.writeDeadline /= kShorter;
    limits.lingerDeadline /= kShorter;
    return limits;
}

} // namespace torvel::test
