// SPDX-License-Identifier: MIT
#pragma once

#include "pg_connection.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace torvel {

class PgPool;

// A connection borrowed from a pool, given back when the lease ends (RAII; movable). A
// transaction left open is rolled back on the way back; a broken connection is reopened
// on a later checkout.
class PgLease
{
public:
    ~PgLease();
    PgLease(PgLease &&other) noexcept;
    PgLease &operator=(PgLease &&other) noexcept;
    PgLease(const PgLease &) = delete;
    PgLease &operator=(const PgLease &) = delete;

    PgConnection &operator*() { return m_connection; }
    PgConnection *operator->() { return &m_connection; }

private:
    friend class PgPool;
    PgLease(PgPool *pool, PgConnection connection);
    void giveBack() noexcept;

    PgPool *m_pool = nullptr;
    PgConnection m_connection;
};

// What ping() found: ok, or why not (a message without password).
struct PgHealth
{
    bool ok = false;
    std::string detail;
};

// Up to `size` connections to one database, shared by the threads of a server. Opens
// none up front (an instance may start while its database is down) and opens or reopens
// one on checkout whenever the one at hand is closed or was ended by the server, so an
// instance recovers by itself once the database is back. Thread-safe. Every lease must
// end before the pool does.
class PgPool
{
public:
    // Throws PgUsageError for size 0 or settings that checkPgSettings refuses.
    PgPool(PgSettings settings, std::size_t size);
    ~PgPool();
    PgPool(const PgPool &) = delete;
    PgPool &operator=(const PgPool &) = delete;

    // Waits at most `wait` for a free connection (PgCheckoutTimeout after that; a zero wait
    // only takes one that is free now), then opens it if need be within connectTimeout
    // (PgConnectionLost when that fails; the slot stays in the pool).
    PgLease checkout(std::chrono::milliseconds wait);

    // Runs SELECT 1 on a pooled connection, everything (waiting for a free one, connecting,
    // the answer) within `timeout`. For a health check: never throws a PgError.
    PgHealth ping(std::chrono::milliseconds timeout);

    std::size_t size() const { return m_size; }

private:
    friend class PgLease;
    PgLease acquire(PgClock::time_point freeBy, PgClock::time_point connectedBy);
    void giveBack(PgConnection connection) noexcept;

    const PgSettings m_settings;
    const std::size_t m_size;
    const std::string m_target;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<PgConnection> m_idle; // closed ones are opened when taken
};

} // namespace torvel
