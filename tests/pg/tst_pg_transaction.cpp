// SPDX-License-Identifier: MIT
#include "pg_connection.h"
#include "pg_error.h"
#include "pg_transaction.h"
#include "throwaway_cluster.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace torvel {
namespace {

// notes.t is the primary key, so inserting the same text a second time fails with a statement
// error.
const PgStatement putNote {"put_note", "INSERT INTO notes VALUES ($1)", {PgType::Text}};
const PgStatement countNotes {
    "count_notes", "SELECT count(*) AS n FROM notes WHERE t = $1", {PgType::Text}};

// m_c runs the transactions under test and m_other checks them from a second session.
class PgTransactionTest : public testing::Test
{
protected:
    // Runs once for the suite; IF NOT EXISTS lets it pass when the table already exists, and since
    // rows persist each test uses its own note texts.
    static void SetUpTestSuite()
    {
        PgConnection c(settings());
        c.execute({"create_notes", "CREATE TABLE IF NOT EXISTS notes (t text PRIMARY KEY)", {}});
    }
    static PgSettings settings()
    {
        PgSettings s;
        s.uri = test::cluster().uri();
        return s;
    }
    // Seen from another session, so only what was committed counts.
    std::int64_t committed(const std::string &note)
    {
        return m_other.execute(countNotes, {PgParam::text(note)}).row(0).int8("n");
    }

    PgConnection m_c {settings()};
    PgConnection m_other {settings()};
};

TEST_F(PgTransactionTest, CommitKeeps)
{
    {
        PgTransaction tx(m_c);
        m_c.execute(putNote, {PgParam::text("kept")});
        // Not yet committed, so the other session still counts zero.
        EXPECT_EQ(committed("kept"), 0);
        tx.commit();
    }
    EXPECT_EQ(committed("kept"), 1);
    EXPECT_FALSE(m_c.inTransaction());
}

TEST_F(PgTransactionTest, LeavingWithoutCommitRollsBack)
{
    try {
        PgTransaction tx(m_c);
        m_c.execute(putNote, {PgParam::text("thrown")});
        throw std::runtime_error("the caller fails half way");
    } catch (const std::runtime_error &) { }
    EXPECT_EQ(committed("thrown"), 0);
    EXPECT_FALSE(m_c.inTransaction());
    m_c.execute(putNote, {PgParam::text("after")});
    EXPECT_EQ(committed("after"), 1);
}

TEST_F(PgTransactionTest, CommitAfterAFailedStatementIsNoSuccess)
{
    // Committed outside any transaction, so the second insert of taken below breaks the primary
    // key and aborts the transaction.
    m_c.execute(putNote, {PgParam::text("taken")});
    PgTransaction tx(m_c);
    m_c.execute(putNote, {PgParam::text("lost")});
    EXPECT_THROW(m_c.execute(putNote, {PgParam::text("taken")}), PgStatementError);
    try {
        tx.commit();
        FAIL() << "a failed transaction committed";
    } catch (const PgStatementError &e) {
        // 25P02 is PostgreSQL's in_failed_sql_transaction: commit on an aborted transaction must
        // throw, not report success.
        EXPECT_EQ(e.sqlstate(), "25P02");
    }
    EXPECT_EQ(committed("lost"), 0);
    EXPECT_FALSE(m_c.inTransaction());
}

TEST_F(PgTransactionTest, NoTransactionInsideAnother)
{
    PgTransaction outer(m_c);
    EXPECT_THROW(PgTransaction {m_c}, PgUsageError);
    EXPECT_TRUE(m_c.inTransaction());
}

TEST_F(PgTransactionTest, LostConnectionDuringTheTransactionDoesNotThrowFromTheGuard)
{
    const std::int64_t pid
        = m_c.execute({"backend", "SELECT pg_backend_pid() AS pid", {}}).row(0).int8("pid");
    {
        PgTransaction tx(m_c);
        m_c.execute(putNote, {PgParam::text("cut")});
        // The other session ends m_c's server process and waits up to 30000 ms for it to exit, so
        // the commit meets a dead connection.
        m_other.execute({"terminate_wait",
                         "SELECT pg_terminate_backend($1::int4, 30000) AS done",
                         {PgType::Int8}},
                        {PgParam::int8(pid)});
        // The guard's destructor then runs at the closing brace with no connection and must not
        // throw.
        EXPECT_THROW(tx.commit(), PgConnectionLost);
    }
    EXPECT_FALSE(m_c.isOpen());
    EXPECT_EQ(committed("cut"), 0);
}

} // namespace
} // namespace torvel
