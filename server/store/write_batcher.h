// SPDX-License-Identifier: MIT
#pragma once

// Group commit: writes that arrive while another's commit runs wait for it to end, then the
// first of them commits all that waited (at most kMaxBatch) in one transaction. A database's
// inner pages (its tables' and indexes' branches, the last leaf that rows are added to) are
// rewritten by every commit: a batch writes them once for all its writes.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace torvel {

// What a write carries for the batcher besides its own data.
struct BatchedWrite
{
    std::exception_ptr failure; // set by the commit: this write is not kept
    bool done = false;
};

// Write derives from BatchedWrite.
template<typename Write> class WriteBatcher
{
public:
    // A transaction's worth: a batch holds its writers back no longer than it takes.
    static constexpr std::size_t kMaxBatch = 16;

    // commit keeps the batch's writes in one transaction, setting the failure of each it could
    // not keep; when it throws, none of them is kept.
    using Commit = std::function<void(const std::vector<Write *> &batch)>;

    explicit WriteBatcher(Commit commit) : m_commit(std::move(commit)) { }

    // Returns once write is committed, on this thread or another's; throws its failure.
    void submit(Write &write)
    {
        std::unique_lock lock(m_mutex);
        m_waiting.push_back(&write);
        while (!write.done) {
            if (m_committing) {
                m_batchDone.wait(lock);
                continue;
            }
            m_committing = true;
            const auto end
                = m_waiting.begin() + std::ptrdiff_t(std::min(kMaxBatch, m_waiting.size()));
            const std::vector<Write *> batch(m_waiting.begin(), end);
            m_waiting.erase(m_waiting.begin(), end);
            lock.unlock();
            try {
                m_commit(batch);
            } catch (...) {
                for (Write *w : batch)
                    w->failure = std::current_exception();
            }
            lock.lock();
            for (Write *w : batch)
                w->done = true;
            m_committing = false;
            m_batchDone.notify_all();
        }
        if (write.failure)
            std::rethrow_exception(write.failure);
    }

    // The writes waiting for the commit that runs (tests watch them pile up).
    std::size_t waitingCount()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting.size();
    }

private:
    Commit m_commit;
    std::mutex m_mutex;
    std::condition_variable m_batchDone;
    std::vector<Write *> m_waiting; // in the order they came
    bool m_committing = false;
};

} // namespace torvel
