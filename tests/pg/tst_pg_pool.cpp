// SPDX-License-Identifier: MIT
#include "pg_error.h"
#include "pg_pool.h"
#include "throwaway_cluster.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace torvel {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Generous: the machine may be busy; the waits under test are far shorter.
constexpr milliseconds longWait = seconds(30);
// Margin added to each timed wait: a wait passes if it ends before its deadline plus ten seconds,
// so a loaded machine still passes.
constexpr auto slack = seconds(10);

// Defaults to the throwaway cluster; a test passes another URI to aim the pool at a listener that
// never answers.
PgSettings settings(std::string uri = test::cluster().uri())
{
    PgSettings s;
    s.uri = std::move(uri);
    return s;
}

const PgStatement selectOne {"select_one", "SELECT 1 AS one", {}};
// pg_backend_pid names the server process, and so the pooled connection, that ran the statement.
const PgStatement backendPid {"backend_pid", "SELECT pg_backend_pid() AS pid", {}};

// Runs SELECT 1 and reads column one of the first row; a result of 1 shows the leased connection
// still works.
std::int64_t one(PgLease &lease)
{
    return lease->execute(selectOne).row(0).int8("one");
}

TEST(PgPool, StatementErrorDoesNotPoisonThePool)
{
    // With one connection every checkout gets the same one back, so what a lease leaves behind is
    // seen by the next lease.
    PgPool pool(settings(), 1);
    {
        PgLease lease = pool.checkout(longWait);
        lease->execute({"create_marks", "CREATE TABLE IF NOT EXISTS marks (t text)", {}});
        EXPECT_THROW(lease->execute({"broken", "SELEC 1", {}}), PgStatementError);
    }
    {
        PgLease lease = pool.checkout(longWait);
        EXPECT_EQ(one(lease), 1);
        // A transaction left open, failed, and the lease dropped without a rollback.
        lease->execute({"begin_raw", "BEGIN", {}});
        lease->execute({"put_mark", "INSERT INTO marks VALUES ($1)", {PgType::Text}},
                       {PgParam::text("abandoned")});
        // Failing inside the open transaction aborts it, so the lease goes back holding a
        // transaction that can neither go on nor commit.
        EXPECT_THROW(lease->execute({"broken", "SELEC 1", {}}), PgStatementError);
        EXPECT_TRUE(lease->inTransaction());
    }
    PgLease lease = pool.checkout(longWait);
    // The pool must have rolled the abandoned transaction back on return: none is open here and
    // the mark below counts zero.
    EXPECT_FALSE(lease->inTransaction());
    EXPECT_EQ(one(lease), 1);
    EXPECT_EQ(
        lease
            ->execute(
                {"count_marks", "SELECT count(*) AS n FROM marks WHERE t = $1", {PgType::Text}},
                {PgParam::text("abandoned")})
            .row(0)
            .int8("n"),
        0);
}

TEST(PgPool, CheckoutWaitsAtMostItsDeadline)
{
    PgPool pool(settings(), 1);
    // The only connection stays held for the rest of the test, so every later checkout must wait
    // or fail.
    PgLease held = pool.checkout(milliseconds(0)); // free now: a zero wait is enough
    EXPECT_THROW(pool.checkout(milliseconds(0)), PgCheckoutTimeout);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(pool.checkout(milliseconds(300)), PgCheckoutTimeout);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, milliseconds(300));
    EXPECT_LT(waited, milliseconds(300) + slack);
}

TEST(PgPool, GivingBackWakesAWaiter)
{
    PgPool pool(settings(), 1);
    // The optional lets the other thread give the lease back with reset() while this thread blocks
    // in checkout.
    std::optional<PgLease> held(pool.checkout(longWait));
    std::atomic<bool> waiting {false};
    std::thread releaser([&] {
        // Waits until the main thread is about to check out, so the release comes after checkout
        // has started waiting, not before.
        while (!waiting)
            std::this_thread::yield();
        std::this_thread::sleep_for(milliseconds(100)); // let the checkout below start waiting
        held.reset();
    });
    waiting = true;
    PgLease lease = pool.checkout(longWait);
    releaser.join();
    EXPECT_EQ(one(lease), 1);
}

TEST(PgPool, ThreadsShareAtMostSizeConnections)
{
    constexpr std::size_t size = 3;
    PgPool pool(settings(), size);
    std::atomic<int> failures {0};
    std::vector<std::int64_t> pids;
    std::mutex pidsMutex;
    std::vector<std::thread> threads;
    // Eight threads with 25 checkouts each: 200 leases contend for three connections.
    threads.reserve(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                try {
                    PgLease lease = pool.checkout(longWait);
                    const std::int64_t pid = lease->execute(backendPid).row(0).int8("pid");
                    std::lock_guard lock(pidsMutex);
                    pids.push_back(pid);
                } catch (const PgError &) {
                    ++failures;
                }
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(pids.size(), 200u);
    std::sort(pids.begin(), pids.end());
    // After sort and unique, one entry per backend pid remains; more than size would mean the pool
    // opened extra connections.
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    EXPECT_LE(pids.size(), size);
}

TEST(PgPool, PingAnswersWhileTheDatabaseAnswers)
{
    PgPool pool(settings(), 2);
    const PgHealth health = pool.ping(seconds(1));
    EXPECT_TRUE(health.ok) << health.detail;
}

TEST(PgPool, PingGivesUpWithinItsTimeoutOnAServerThatHangs)
{
    test::SilentListener silent;
    PgPool pool(
        settings("postgresql://torvel@127.0.0.1:" + std::to_string(silent.port()) + "/torvel"), 1);
    const auto start = std::chrono::steady_clock::now();
    // The listener never answers, so ping must give up by its own 500 ms limit instead of hanging.
    const PgHealth health = pool.ping(milliseconds(500));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(health.ok);
    EXPECT_GE(waited, milliseconds(500));
    EXPECT_LT(waited, milliseconds(500) + slack);
}

TEST(PgPool, SizeZeroIsRefused)
{
    EXPECT_THROW(PgPool(settings(), 0), PgUsageError);
}

// The server goes down and comes back under the same pool object.
TEST(PgPool, RecoversByItselfAfterTheServerRestarts)
{
    PgPool pool(settings(), 2);
    {
        PgLease a = pool.checkout(longWait);
        PgLease b = pool.checkout(longWait);
        EXPECT_EQ(one(a), 1);
        EXPECT_EQ(one(b), 1);
    }

    test::cluster().halt();
    struct Restart
    {
        // The destructor also runs after the explicit start below, so on the normal path start is
        // called a second time.
        ~Restart() { test::cluster().start(); } // also when an assertion below fails
    } restart;
    // More checkouts than the pool has connections: each stale one must throw PgConnectionLost on
    // its statement instead of running it or hanging.
    for (int i = 0; i < 3; ++i) {
        try {
            PgLease lease = pool.checkout(longWait);
            lease->execute(selectOne);
            FAIL() << "a statement ran while the server was down";
        } catch (const PgConnectionLost &) { }
    }
    const auto start = std::chrono::steady_clock::now();
    const PgHealth health = pool.ping(seconds(1));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(health.ok);
    EXPECT_LT(waited, seconds(1) + slack);

    test::cluster().start();
    {
        // The same pool object must hand out two working connections again without being rebuilt.
        PgLease a = pool.checkout(longWait);
        PgLease b = pool.checkout(longWait);
        EXPECT_EQ(one(a), 1);
        EXPECT_EQ(one(b), 1);
    }
    EXPECT_TRUE(pool.ping(seconds(1)).ok);
}

} // namespace
} // namespace torvel
