// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace torvel {

// Everything the PostgreSQL layer throws; catch a subclass to tell the cases apart. No
// message ever holds a password from the connection URI.
class PgError : public std::runtime_error
{
public:
    explicit PgError(const std::string &message, std::string sqlstate = {});
    // The five-character SQLSTATE the server gave, or empty when the error is not the server's.
    const std::string &sqlstate() const { return m_sqlstate; }

private:
    std::string m_sqlstate;
};

// No usable connection: it could not be opened (refused, no answer within the connect
// timeout, authentication refused) or it broke (SQLSTATE class 08, server shut down, no
// answer within the statement timeout plus a grace). The connection is closed; the pool
// opens a new one on a later checkout. The outcome of a statement in flight is unknown.
class PgConnectionLost : public PgError
{
public:
    using PgError::PgError;
};

// The server refused or failed one statement (syntax, constraint, statement timeout
// 57014, ...); the connection is still good and, outside a transaction, ready for more.
class PgStatementError : public PgError
{
public:
    using PgError::PgError;
};

// No connection of the pool became free before the checkout's deadline.
class PgCheckoutTimeout : public PgError
{
public:
    using PgError::PgError;
};

// The caller broke a contract of the layer: an unknown column, NULL read as a value, a
// parameter of another type than the statement declares, a statement name reused for
// other SQL. A fault in the calling code, not in the database.
class PgUsageError : public PgError
{
public:
    using PgError::PgError;
};

// True for SQLSTATEs that mean the session is gone even if libpq still calls the connection
// good: class 08 (connection exception) and 57P01..57P03 (admin or crash shutdown, cannot
// connect now).
bool isConnectionLostState(const std::string &sqlstate);

} // namespace torvel
