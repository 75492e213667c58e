// SPDX-License-Identifier: MIT
#include "work_pool.h"

#include "usable_cpus.h"

namespace torvel {

std::size_t workPoolThreads(std::size_t requested)
{
    return requested == 0 ? usableCpus() : requested;
}

WorkPool::WorkPool(std::size_t threads, std::size_t maxQueued) : m_maxQueued(maxQueued)
{
    threads = workPoolThreads(threads);
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

WorkPool::~WorkPool()
{
    stop();
}

bool WorkPool::trySubmit(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        // Only waiting jobs count toward maxQueued; jobs already running on a thread do not.
        if (m_stopping || m_queue.size() >= m_maxQueued)
            return false;
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void WorkPool::finishQueued()
{
    {
        std::lock_guard lock(m_mutex);
        m_runQueued = true;
    }
    stop();
}

void WorkPool::stop()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // With m_runQueued the queue stays for the workers, which drain it before they return and
        // are joined.
        if (!m_runQueued)
            dropped.swap(m_queue);
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
    // dropped's jobs are destroyed here, outside the lock: they may own connections.
}

std::size_t WorkPool::queued() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void WorkPool::work()
{
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // After stop() a worker returns as soon as it wakes; after finishQueued() it keeps
            // taking jobs until the queue is empty.
            if (m_stopping && (!m_runQueued || m_queue.empty()))
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The job runs without the lock, so other workers and trySubmit are not held up while it
        // runs.
        job();
    }
}

} // namespace torvel
