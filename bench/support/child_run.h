// SPDX-License-Identifier: MIT
#pragma once

// A benchmark's measured body run in a child process of its own, so that its peak resident
// size (ru_maxrss) is its own and nothing it allocated stays in the parent.

#include <cstddef>
#include <functional>

namespace torvel::bench {

struct ChildRun
{
    bool ok = false; // the child ended with status 0
    double seconds = 0; // wall time, from the fork to the child's end
    double cpuSeconds = 0; // user + system: fairer when other work shares the machine
    long peakKib = 0;
};

// Runs body(out) in a child; out is the write end of a pipe, and its first replyBytes bytes
// are copied to reply when the child wrote that many (reply is left as it was otherwise).
// body's result is the child's exit status.
ChildRun runInChild(const std::function<int(int out)> &body, void *reply = nullptr,
                    std::size_t replyBytes = 0);

} // namespace torvel::bench
