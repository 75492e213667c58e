// SPDX-License-Identifier: MIT
#pragma once

namespace torvel {

class PgConnection;

// BEGIN on construction; ROLLBACK on destruction unless commit() ran, so an exception
// between the two leaves nothing behind. The connection must outlive the guard.
class PgTransaction
{
public:
    // Throws PgUsageError when a transaction is open already, else as PgConnection::execute.
    explicit PgTransaction(PgConnection &connection);
    // Never throws: a ROLLBACK that fails closes the connection.
    ~PgTransaction();
    PgTransaction(const PgTransaction &) = delete;
    PgTransaction &operator=(const PgTransaction &) = delete;

    // Throws PgStatementError when the server did not commit: a statement of the transaction
    // had failed (it is rolled back; SQLSTATE 25P02) or the commit itself failed.
    // PgConnectionLost: whether it committed is unknown. The guard is done either way.
    void commit();

private:
    PgConnection &m_connection;
    bool m_done = false;
};

} // namespace torvel
