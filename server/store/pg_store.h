// SPDX-License-Identifier: MIT
#pragma once

#include "analysis_store.h"
#include "pg_pool.h"

#include <atomic>
#include <cstddef>
#include <mutex>

namespace torvel {

// The store in a PostgreSQL database that several instances share, through a pool of
// connections that reopens them by itself once the server is back. Its statements are
// prepared once per connection (pg_connection.h). The column types are
// PostgreSQL's own (double precision, bigint, bytea). The schema is brought up to date in a
// transaction under an advisory lock, so two instances starting together upgrade it once;
// when the server cannot be reached at start, on the first call that reaches it. A NUL byte
// in a text, which PostgreSQL cannot hold, is kept as U+FFFD.
class PgStore final : public AnalysisStore
{
public:
    // Throws std::runtime_error when the database holds a newer or an unknown layout,
    // PgUsageError for settings that the pool refuses.
    PgStore(PgSettings settings, std::size_t connections);

    std::optional<StoredAnalysis> find(const std::string &id) const override;
    void putSession(const std::string &token) override;
    bool hasSession(const std::string &token) const override;
    Expired removeExpired(long long sessionsUsedBefore,
                          std::optional<long long> analysesMadeBefore) override;
    StoreHealth check(std::chrono::milliseconds timeout) const override;

private:
    void insert(const std::string &id, const std::string &session, const ReadError &error,
                const Analysis *analysis) override;
    // A new session and its upload's row in one statement; a known session marked used
    // first.
    std::string insertInSession(const std::string &id, const SessionChoice &session,
                                const ReadError &error, const Analysis *analysis) override;
    // Runs work(connection) on a pooled connection once the schema is up to date, with the
    // layer's errors turned into the store's.
    template<typename Work> auto withConnection(Work work) const;
    void ensureSchema() const;

    mutable PgPool m_pool;
    mutable std::mutex m_schemaMutex;
    mutable std::atomic<bool> m_schemaReady {false};
};

} // namespace torvel
