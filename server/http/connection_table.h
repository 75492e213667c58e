// SPDX-License-Identifier: MIT
#pragma once

// The engine's open connections by what they are doing, oldest first, and its uploads by
// client, so that the bounds on both hold whoever the clients are: at the bound a newcomer
// makes room by closing the oldest connection that does nothing for anyone (http_server.h).

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace torvel {

// A connection the table can close to make room. evict() is called on any thread, once,
// and must hand the closing to the connection's own thread.
class Evictable
{
public:
    virtual ~Evictable() = default;
    virtual void evict() = 0;
};

class ConnectionTable
{
public:
    using Clock = std::chrono::steady_clock;

    // Idle: waiting for a request's head (new, kept open, or a head that dribbles in) or
    // closing. Receiving: reading a request's body. Busy: its request is being answered.
    enum class State { Idle, Receiving, Busy };

    // A connection's place in the table; lives in the connection, which must leave() before
    // it goes. Its state is changed under the table's lock only.
    class Slot
    {
    private:
        friend class ConnectionTable;
        struct Entry
        {
            std::weak_ptr<Evictable> owner;
            Slot *slot;
            Clock::time_point since;
        };
        State m_state = State::Idle;
        bool m_listed = false; // false once evicted or left
        std::list<Entry>::iterator m_at;
    };

    enum class UploadAdmission { Admitted, ClientBusy, Full };

    // The connection joins as Idle.
    void join(Slot &slot, std::weak_ptr<Evictable> owner);
    void leave(Slot &slot);
    // The connection now does `state`, since now: its age in that state starts again.
    void set(Slot &slot, State state);

    // Connections open: joined and not left (evicted ones count until they leave).
    std::size_t open() const;
    // Closes the oldest Idle connection, else the oldest Receiving one (receivingToo), for a
    // newcomer; false when none could be closed.
    bool evictOldest(bool receivingToo = true);

    // An upload from `client` begins: Admitted (counted until endUpload) unless `client`
    // already has perClient uploads in progress (perClient 0: no bound) or `most` are in
    // progress in all and none of them can be closed for it (the oldest Receiving one is).
    UploadAdmission beginUpload(const std::string &client, std::size_t perClient, std::size_t most);
    void endUpload(const std::string &client);
    std::size_t uploads() const;

private:
    std::list<Slot::Entry> &listOf(State state);
    // Under the lock: the oldest of `list` that can still be closed, taken off the table.
    std::shared_ptr<Evictable> takeOldest(std::list<Slot::Entry> &list);

    mutable std::mutex m_mutex;
    std::list<Slot::Entry> m_idle, m_receiving, m_busy; // each oldest first
    std::size_t m_open = 0;
    std::unordered_map<std::string, std::size_t> m_uploadsByClient;
    std::size_t m_uploads = 0;
};

} // namespace torvel
