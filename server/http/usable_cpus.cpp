// SPDX-License-Identifier: MIT
#include "usable_cpus.h"

#include <thread>

#include <sched.h>

namespace torvel {

std::size_t usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        // A count of zero falls through to the machine's count, so a pool is never sized from an
        // empty set.
        if (count > 0)
            return static_cast<std::size_t>(count);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0, which becomes 1.
    return cores == 0 ? 1 : cores;
}

} // namespace torvel
