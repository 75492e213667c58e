// SPDX-License-Identifier: MIT
// The WAL's writes gathered into one call a commit: what one connection writes through it,
// another on SQLite's own VFS reads, also pages read back before their commit and commits
// larger than one gathered write.
#include "scratch_dir.h"
#include "wal_gathering_vfs.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace {

using torvel::kMaxGatheredBytes;
using torvel::walGatheringVfs;

class Database
{
public:
    Database(const std::string &file, const char *vfs)
    {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &m_db, flags, vfs), SQLITE_OK);
        run("PRAGMA journal_mode=WAL");
        run("PRAGMA synchronous=NORMAL");
        run("PRAGMA wal_autocheckpoint=0"); // every commit stays in the WAL to be read there
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void run(const std::string &sql)
    {
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }

    // The first column of the first row, as text.
    std::string value(const std::string &sql)
    {
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        std::string text;
        if (sqlite3_step(statement) == SQLITE_ROW)
            if (const unsigned char *t = sqlite3_column_text(statement, 0))
                text = reinterpret_cast<const char *>(t);
        sqlite3_finalize(statement);
        return text;
    }

private:
    sqlite3 *m_db = nullptr;
};

class WalGathering : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(walGatheringVfs(), nullptr); }
    std::string file() const { return (m_dir.path() / "gathered.sqlite3").string(); }

private:
    torvel::test::ScratchDir m_dir;
};

// The rows' count, their bytes, and of each its last bytes and some from its middle.
const std::string kRows = "SELECT count(*) || ' ' || sum(length(body)) || ' ' || "
                          "group_concat(hex(substr(body, -4)) || "
                          "hex(substr(body, length(body) / 2 + 1, 4)), '') FROM t";

// The last row's length, its last bytes and some from its middle.
const std::string kLastRow = "SELECT length(body) || ' ' || hex(substr(body, -4)) || "
                             "hex(substr(body, length(body) / 2 + 1, 4)) "
                             "FROM t ORDER BY id DESC LIMIT 1";

// Commits of 1 to 80 pages, five gathered writes' worth, each read at once by a connection of
// SQLite's own: its last frame falls on every place of a gathered write. The file reads
// whole once the WAL is checkpointed.
TEST_F(WalGathering, OtherConnectionsReadEveryCommit)
{
    const int pages = static_cast<int>(5 * kMaxGatheredBytes / 4096);
    {
        Database writer(file(), walGatheringVfs());
        writer.run("CREATE TABLE t (id INTEGER PRIMARY KEY, body BLOB)");
        Database reader(file(), nullptr);
        for (int i = 1; i <= pages; ++i) {
            writer.run("INSERT INTO t (body) VALUES (randomblob(" + std::to_string(4000 * i)
                       + "))");
            // The reader first: the writer's own reads would write whatever it still held.
            const std::string seen = reader.value(kLastRow);
            EXPECT_EQ(seen, writer.value(kLastRow)) << i << " pages";
        }
    }
    Database reopened(file(), nullptr);
    EXPECT_EQ(reopened.value("SELECT count(*) || ' ' || sum(length(body)) FROM t"),
              std::to_string(pages) + " " + std::to_string(4000 * pages * (pages + 1) / 2));
    EXPECT_EQ(reopened.value("PRAGMA integrity_check"), "ok");
}

// A cache of a few pages makes SQLite write pages into the WAL before their commit, read them
// back from there within the same transaction and write some again, mending the frames'
// checksums at the commit; one such transaction rolls back. What is committed survives a
// crash right after.
TEST_F(WalGathering, PagesWrittenBeforeTheCommitReadBack)
{
    Database writer(file(), walGatheringVfs());
    writer.run("PRAGMA cache_size=2");
    writer.run("CREATE TABLE t (id INTEGER PRIMARY KEY, body BLOB)");
    writer.run("BEGIN");
    for (int i = 0; i < 200; ++i)
        writer.run("INSERT INTO t (body) VALUES (randomblob(3000))");
    EXPECT_EQ(writer.value("SELECT count(*) || ' ' || sum(length(body)) FROM t"), "200 600000");
    writer.run("ROLLBACK");
    writer.run("BEGIN");
    for (int i = 0; i < 100; ++i)
        writer.run("INSERT INTO t (body) VALUES (zeroblob(2000))");
    writer.run("UPDATE t SET body = randomblob(2500) WHERE id % 3 = 0");
    writer.run("COMMIT");
    // The files as a crash would leave them now: opened alone, SQLite rebuilds the WAL's index
    // from its frames and keeps only those whose checksums hold.
    const std::string crashed = file() + "-crashed";
    std::filesystem::copy_file(file(), crashed);
    std::filesystem::copy_file(file() + "-wal", crashed + "-wal");
    Database reader(file(), nullptr);
    const std::string seen = reader.value(kRows);
    const std::string expected = writer.value(kRows);
    EXPECT_EQ(expected.substr(0, expected.rfind(' ')), "100 216500");
    EXPECT_EQ(seen, expected);
    Database recovered(crashed, nullptr);
    EXPECT_EQ(recovered.value(kRows), expected);
    EXPECT_EQ(recovered.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(reader.value("PRAGMA integrity_check"), "ok");
}

} // namespace
