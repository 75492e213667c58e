// SPDX-License-Identifier: MIT
#include "usable_cpus.h"
#include "work_pool.h"

#include <gtest/gtest.h>

#include <thread>

#include <sched.h>

namespace torvel {
namespace {

// Pinned to one CPU (as taskset -c 0 does), a pool asked for "one per CPU" starts one thread,
// not one per core of the machine; an explicit number stands.
TEST(UsableCpus, FollowTheAffinityNotTheMachine)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const auto count = static_cast<std::size_t>(CPU_COUNT(&all));
    EXPECT_EQ(usableCpus(), count);
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(usableCpus(), 1u);
    EXPECT_EQ(workPoolThreads(0), 1u);
    EXPECT_EQ(workPoolThreads(3), 3u);
    sched_setaffinity(0, sizeof all, &all);
}

} // namespace
} // namespace torvel
