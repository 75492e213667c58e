// SPDX-License-Identifier: MIT
#include "connection_table.h"

namespace torvel {

// Busy falls out of the switch to the final return, so every state yields a list.
std::list<ConnectionTable::Slot::Entry> &ConnectionTable::listOf(State state)
{
    switch (state) {
    case State::Idle:
        return m_idle;
    case State::Receiving:
        return m_receiving;
    case State::Busy:
        break;
    }
    return m_busy;
}

void ConnectionTable::join(Slot &slot, std::weak_ptr<Evictable> owner)
{
    std::lock_guard lock(m_mutex);
    slot.m_state = State::Idle;
    // Appending at the end keeps each list oldest first, and the stored iterator lets leave() and
    // set() find the entry directly; std::list iterators stay valid across splice.
    slot.m_at = m_idle.insert(m_idle.end(), Slot::Entry {std::move(owner), &slot, Clock::now()});
    slot.m_listed = true;
    ++m_open;
}

void ConnectionTable::leave(Slot &slot)
{
    std::lock_guard lock(m_mutex);
    // An evicted slot was already taken off its list by takeOldest, so only a listed one is
    // erased; m_open drops either way, since evicted connections count until they leave.
    if (slot.m_listed)
        listOf(slot.m_state).erase(slot.m_at);
    slot.m_listed = false;
    --m_open;
}

void ConnectionTable::set(Slot &slot, State state)
{
    std::lock_guard lock(m_mutex);
    if (!slot.m_listed)
        return; // evicted: closing already
    std::list<Slot::Entry> &to = listOf(state);
    // splice moves the node without invalidating m_at, and putting it at the end keeps the list
    // oldest first because its since is reset to now.
    to.splice(to.end(), listOf(slot.m_state), slot.m_at);
    slot.m_at->since = Clock::now();
    slot.m_state = state;
}

std::size_t ConnectionTable::open() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

// A connection whose last owner is letting it go cannot be closed: it is leaving by itself,
// and the next one is taken. The owner found is let go outside the lock, as its end leaves
// the table.
std::shared_ptr<Evictable> ConnectionTable::takeOldest(std::list<Slot::Entry> &list)
{
    while (!list.empty()) {
        // The entry is copied before pop_front destroys its node; clearing m_listed stops later
        // set() and leave() calls from using the dead iterator.
        Slot::Entry entry = list.front();
        list.pop_front();
        entry.slot->m_listed = false;
        // lock() fails when the owner is already being destroyed; that entry is dropped and the
        // next one tried.
        if (std::shared_ptr<Evictable> owner = entry.owner.lock())
            return owner;
    }
    return nullptr;
}

bool ConnectionTable::evictOldest(bool receivingToo)
{
    std::shared_ptr<Evictable> victim;
    {
        std::lock_guard lock(m_mutex);
        victim = takeOldest(m_idle);
        if (!victim && receivingToo)
            victim = takeOldest(m_receiving);
    }
    // victim holds the connection alive until evict() returns.
    if (victim)
        victim->evict();
    return bool(victim);
}

ConnectionTable::UploadAdmission
ConnectionTable::beginUpload(const std::string &client, std::size_t perClient, std::size_t most)
{
    std::shared_ptr<Evictable> victim;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_uploadsByClient.find(client);
        // The client's own bound is checked before room is made, so a client at its bound never
        // closes anyone else's upload.
        if (perClient > 0 && found != m_uploadsByClient.end() && found->second >= perClient)
            return UploadAdmission::ClientBusy;
        if (m_uploads >= most) {
            victim = takeOldest(m_receiving);
            if (!victim)
                return UploadAdmission::Full;
        }
        // The victim's own upload count is not taken off here; that is left to its own endUpload.
        ++m_uploads;
        ++m_uploadsByClient[client];
    }
    if (victim)
        victim->evict();
    return UploadAdmission::Admitted;
}

void ConnectionTable::endUpload(const std::string &client)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_uploadsByClient.find(client);
    // An endUpload with no matching begin changes nothing, so the counts never go below zero.
    if (found == m_uploadsByClient.end())
        return;
    --m_uploads;
    // A client is erased at zero, so the map holds only clients with uploads in progress.
    if (--found->second == 0)
        m_uploadsByClient.erase(found);
}

std::size_t ConnectionTable::uploads() const
{
    std::lock_guard lock(m_mutex);
    return m_uploads;
}

} // namespace torvel
