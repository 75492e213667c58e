// SPDX-License-Identifier: MIT
#pragma once

// A gate that threads wait at until the test opens it, counting those who arrived: what a test
// holds a handler or a commit with while others pile up behind it.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace torvel::test {

class Gate
{
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    // False when fewer than n arrived within a minute.
    bool waitForArrivals(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_arrived >= n; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    bool m_open = false;
};

} // namespace torvel::test
