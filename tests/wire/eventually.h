// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <thread>

namespace torvel::test {

// Waits for `condition` to hold, looking again every few milliseconds, for up to `limit`:
// generous by default, as a loaded machine may be slow, yet a fault fails instead of hanging.
// True when it held.
template<typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace torvel::test
