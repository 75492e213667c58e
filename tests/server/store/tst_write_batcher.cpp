// SPDX-License-Identifier: MIT
// Group commit: the writes that wait while a commit runs go in the next one together, each
// with its own outcome.
#include "gate.h"
#include "write_batcher.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

using torvel::BatchedWrite;
using torvel::WriteBatcher;
using torvel::test::Gate;

struct Write : BatchedWrite
{
    int value = 0;
};

struct Recorded
{
    std::mutex mutex;
    std::vector<std::vector<int>> batches;
};

// Runs writes 0..count-1 from a thread each; the first commit waits at the gate (commit passes
// it) until all the others wait behind it.
template<typename Commit>
std::vector<std::exception_ptr> submitAll(int count, Gate &gate, Commit commit)
{
    WriteBatcher<Write> batcher(commit);
    std::vector<Write> writes(static_cast<std::size_t>(count));
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        writes[std::size_t(i)].value = i;
        threads.emplace_back([&, i] {
            try {
                batcher.submit(writes[std::size_t(i)]);
            } catch (...) {
                failures[std::size_t(i)] = std::current_exception();
            }
        });
    }
    while (batcher.waitingCount() + 1 < std::size_t(count))
        std::this_thread::yield();
    gate.open();
    for (auto &thread : threads)
        thread.join();
    return failures;
}

TEST(WriteBatcher, CommitsTheWritesThatWaitedTogetherEachOnce)
{
    const int count = int(WriteBatcher<Write>::kMaxBatch) + 5; // one past a batch and more
    Gate gate;
    Recorded recorded;
    bool first = true;
    const auto failures = submitAll(count, gate, [&](const std::vector<Write *> &batch) {
        if (std::exchange(first, false))
            gate.pass();
        std::vector<int> values;
        values.reserve(batch.size());
        for (const Write *w : batch)
            values.push_back(w->value);
        std::lock_guard lock(recorded.mutex);
        recorded.batches.push_back(values);
    });
    std::vector<int> seen(std::size_t(count), 0);
    for (const auto &batch : recorded.batches) {
        EXPECT_LE(batch.size(), WriteBatcher<Write>::kMaxBatch);
        for (int value : batch)
            ++seen[std::size_t(value)];
    }
    EXPECT_EQ(seen, std::vector<int>(std::size_t(count), 1));
    // The first alone, then all that waited behind it: a full batch and the rest.
    ASSERT_EQ(recorded.batches.size(), 3u);
    EXPECT_EQ(recorded.batches[1].size(), WriteBatcher<Write>::kMaxBatch);
    for (const auto &failure : failures)
        EXPECT_FALSE(failure);
}

TEST(WriteBatcher, FailsAWriteAloneOrAWholeBatch)
{
    Gate gate;
    bool first = true;
    int firstValue = -1;
    const auto failures = submitAll(9, gate, [&](const std::vector<Write *> &batch) {
        if (std::exchange(first, false)) {
            firstValue = batch.front()->value;
            gate.pass();
            throw std::runtime_error("the transaction failed");
        }
        for (Write *w : batch)
            if (w->value % 2 == 1)
                w->failure = std::make_exception_ptr(std::runtime_error("not kept"));
    });
    int failed = 0;
    for (int i = 0; i < 9; ++i) {
        if (!failures[std::size_t(i)])
            continue;
        ++failed;
        EXPECT_THROW(std::rethrow_exception(failures[std::size_t(i)]), std::runtime_error);
    }
    // The first write's batch failed whole; of the other eight, the odd ones alone.
    EXPECT_TRUE(failures[std::size_t(firstValue)]);
    EXPECT_EQ(failed, 1 + 4 - firstValue % 2);
}

} // namespace
