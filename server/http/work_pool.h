// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace torvel {

// The threads a pool asked for `requested` threads starts: 0 means one per CPU this process
// may use (usable_cpus.h), at least one.
std::size_t workPoolThreads(std::size_t requested);

// A fixed number of threads taking jobs from a queue of bounded length, so that analysing
// tracks and drawing pages never waits on a connection, and an overload is refused rather
// than queued without limit.
class WorkPool
{
public:
    // threads 0: as many as the CPUs this process may use (at least one). Starts them at once.
    WorkPool(std::size_t threads, std::size_t maxQueued);
    // Runs the jobs already begun, drops the queued ones, joins the threads.
    ~WorkPool();
    WorkPool(const WorkPool &) = delete;
    WorkPool &operator=(const WorkPool &) = delete;

    // False, and the job is not taken, when maxQueued jobs are already waiting or the pool
    // is stopping. A job must not throw.
    bool trySubmit(std::function<void()> job);
    // As the destructor, but the object stays; later submissions are refused.
    void stop();
    // As stop(), but the queued jobs are run first.
    void finishQueued();
    // Jobs waiting for a thread now.
    std::size_t queued() const;

private:
    void work();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_maxQueued;
    bool m_stopping = false;
    bool m_runQueued = false; // stopping after the queue is empty
    std::vector<std::thread> m_threads;
};

} // namespace torvel
