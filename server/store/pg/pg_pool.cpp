// SPDX-License-Identifier: MIT
#include "pg_pool.h"

#include "pg_error.h"
#include "pg_uri.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace torvel {
namespace {

// Prepared on each connection on first use under this fixed name; its single column is named "one"
// so that ping() can read it back with int8.
const PgStatement pingStatement {"torvel_ping", "SELECT 1 AS one", {}};

} // namespace

PgLease::PgLease(PgPool *pool, PgConnection connection)
    : m_pool(pool), m_connection(std::move(connection))
{ }

PgLease::~PgLease()
{
    giveBack();
}

// The moved-from lease keeps a null pool, so its destructor gives nothing back; only one of the
// two returns the connection.
PgLease::PgLease(PgLease &&other) noexcept
    : m_pool(std::exchange(other.m_pool, nullptr)), m_connection(std::move(other.m_connection))
{ }

PgLease &PgLease::operator=(PgLease &&other) noexcept
{
    if (this != &other) {
        // The lease's current connection goes back to its own pool before it takes the other's;
        // otherwise that slot would be lost and the pool's destructor assert would fail.
        giveBack();
        m_pool = std::exchange(other.m_pool, nullptr);
        m_connection = std::move(other.m_connection);
    }
    return *this;
}

void PgLease::giveBack() noexcept
{
    // m_pool is cleared before the call, so a second giveBack, such as the destructor after a
    // move-assignment, does nothing.
    if (m_pool)
        std::exchange(m_pool, nullptr)->giveBack(std::move(m_connection));
}

PgPool::PgPool(PgSettings settings, std::size_t size)
    : m_settings(std::move(settings)), m_size(size), m_target(uriWithoutPassword(m_settings.uri))
{
    checkPgSettings(m_settings);
    if (size == 0)
        throw PgUsageError("a pool needs one connection at least");
    // Fills the pool with default-constructed, closed connections, so the first checkout of each
    // slot connects.
    m_idle.resize(size);
}

PgPool::~PgPool()
{
    assert(m_idle.size() == m_size && "every lease ends before its pool");
}

PgLease PgPool::checkout(std::chrono::milliseconds wait)
{
    // With connectedBy at max, the connect deadline becomes now plus connectTimeout: a 100 ms wait
    // may still be followed by up to 5000 ms of connecting.
    return acquire(PgClock::now() + wait, PgClock::time_point::max());
}

PgLease PgPool::acquire(PgClock::time_point freeBy, PgClock::time_point connectedBy)
{
    std::unique_lock lock(m_mutex);
    // The predicate absorbs spurious wake-ups; with a deadline already past it is checked once, so
    // a zero wait only takes a slot that is free now.
    if (!m_freed.wait_until(lock, freeBy, [this] { return !m_idle.empty(); }))
        throw PgCheckoutTimeout("PostgreSQL " + m_target + ": all " + std::to_string(m_size)
                                + " connections stayed busy until the checkout's deadline");
    PgLease lease(this, std::move(m_idle.back()));
    m_idle.pop_back();
    // The lock is released before checkAlive and any connect, so network I/O never blocks other
    // threads' checkouts or give-backs.
    lock.unlock();
    // A throw below ends the lease, which puts the slot back, closed.
    if (!lease->checkAlive())
        *lease = PgConnection(m_settings,
                              std::min(connectedBy, PgClock::now() + m_settings.connectTimeout));
    return lease;
}

void PgPool::giveBack(PgConnection connection) noexcept
{
    // Rolled back here so the next borrower never inherits a transaction; when that fails the
    // connection closes and the slot is reopened on a later checkout.
    connection.abandonTransaction();
    {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(connection));
    }
    // One slot was freed, so one waiter is woken.
    m_freed.notify_one();
}

PgHealth PgPool::ping(std::chrono::milliseconds timeout)
{
    const PgClock::time_point deadline = PgClock::now() + timeout;
    try {
        // The same deadline bounds waiting, connecting and the answer, so the whole ping fits in
        // `timeout`.
        PgLease lease = acquire(deadline, deadline);
        const PgResult result = lease->execute(pingStatement, {}, deadline);
        if (result.rows() == 1 && result.row(0).int8("one") == 1)
            return {true, "ok"};
        return {false, "PostgreSQL " + m_target + ": SELECT 1 gave another answer"};
    } catch (const PgError &e) {
        return {false, e.what()};
    }
}

} // namespace torvel
