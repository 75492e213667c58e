// SPDX-License-Identifier: MIT
#pragma once

#include "pg_result.h"
#include "pg_statement.h"
#include "pg_wait.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;

namespace torvel {

struct PgSettings
{
    // postgresql://USER@HOST:PORT/DBNAME (or postgres://, with libpq's ?NAME=VALUE
    // parameters). The password belongs in ~/.pgpass or the file PGPASSFILE names; one
    // written here still works but is kept out of every message.
    std::string uri;
    // The whole set-up of a connection (connect, authenticate, session settings). We keep
    // it ourselves: libpq's own connect_timeout counts whole seconds, 2 at least, and does
    // not apply to the non-blocking connect used here.
    std::chrono::milliseconds connectTimeout {5000};
    // SET statement_timeout on every connection: the server cancels a longer statement.
    std::chrono::milliseconds statementTimeout {15000};
};

// How long past the statement timeout the client still waits for an answer before it
// takes the connection for lost: the server's own cancel comes first when it is alive.
inline constexpr std::chrono::milliseconds pgAnswerGrace {5000};

// Throws PgUsageError unless `settings.uri` is a postgresql:// URI and both timeouts are
// positive.
void checkPgSettings(const PgSettings &settings);

// One session with PostgreSQL (RAII: closed with its owner; movable, not copyable). Used by
// one thread at a time. Every statement goes through PgStatement with parameters.
class PgConnection
{
public:
    PgConnection(); // closed
    // Opens by `deadline` (default: connectTimeout from now), sets statement_timeout and
    // extra_float_digits=3 and speaks UTF-8. Throws PgConnectionLost when that fails,
    // PgUsageError for bad settings.
    explicit PgConnection(const PgSettings &settings);
    PgConnection(const PgSettings &settings, PgClock::time_point deadline);
    ~PgConnection();
    PgConnection(PgConnection &&other) noexcept;
    PgConnection &operator=(PgConnection &&other) noexcept;
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    bool isOpen() const { return m_conn != nullptr; }
    void close();
    // Reads what the server sent while the session sat idle, without waiting; closes the
    // connection and answers false when the server ended it (a shutdown, a restart).
    bool checkAlive();
    // A transaction is open, or has failed and awaits its ROLLBACK.
    bool inTransaction() const;
    // Rolls back an open or failed transaction; closes the connection when that fails.
    void abandonTransaction() noexcept;

    // Prepares `statement` on this connection on first use, then runs it with `params`,
    // which must match its declared types one for one (PgUsageError otherwise). Throws
    // PgStatementError when the server refuses it, PgConnectionLost when the connection
    // fails or no answer comes by `deadline` (default: statement timeout plus
    // pgAnswerGrace); the connection is closed then.
    PgResult execute(const PgStatement &statement, const std::vector<PgParam> &params = {});
    PgResult execute(const PgStatement &statement, const std::vector<PgParam> &params,
                     PgClock::time_point deadline);

    // The URI without its password, for messages.
    const std::string &target() const { return m_target; }

private:
    struct Finish
    {
        void operator()(pg_conn *conn) const;
    };

    void connect(const PgSettings &settings, PgClock::time_point deadline);
    void prepare(const PgStatement &statement, PgClock::time_point deadline);
    PgResult awaitResult(PgClock::time_point deadline, const std::string &what);
    [[noreturn]] void failConnection(const std::string &what, const std::string &detail,
                                     const std::string &sqlstate = {});
    std::string describe(const std::string &what, const std::string &detail) const;

    std::unique_ptr<pg_conn, Finish> m_conn;
    std::string m_target;
    std::vector<std::string> m_secrets; // passwords of the URI, scrubbed from messages
    std::chrono::milliseconds m_statementTimeout {0};
    std::map<std::string, PgStatement> m_prepared; // by name
};

} // namespace torvel
