// SPDX-License-Identifier: MIT
#include "pg_transaction.h"

#include "pg_connection.h"
#include "pg_error.h"

namespace torvel {
namespace {

const PgStatement beginStatement {"torvel_begin", "BEGIN", {}};
const PgStatement commitStatement {"torvel_commit", "COMMIT", {}};

} // namespace

PgTransaction::PgTransaction(PgConnection &connection) : m_connection(connection)
{
    if (m_connection.inTransaction())
        throw PgUsageError("a transaction is open already on " + m_connection.target());
    m_connection.execute(beginStatement);
}

PgTransaction::~PgTransaction()
{
    if (!m_done)
        m_connection.abandonTransaction();
}

void PgTransaction::commit()
{
    m_done = true;
    // COMMIT of a failed transaction rolls it back and reports no error, only the tag
    // ROLLBACK: that must not pass for success.
    const PgResult result = m_connection.execute(commitStatement);
    if (result.commandTag() != "COMMIT")
        throw PgStatementError("PostgreSQL " + m_connection.target()
                                   + ": the transaction failed earlier and was rolled back",
                               "25P02");
}

} // namespace torvel
