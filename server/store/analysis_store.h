// SPDX-License-Identifier: MIT
#pragma once

#include "analysis.h"
#include "track.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace torvel {

// One upload's outcome as kept: its analysis, or why its file could not be read, and the
// session token of the upload that made it.
struct StoredAnalysis
{
    std::string session;
    std::optional<Analysis> analysis; // set for a good track
    ReadError error; // kind None exactly when analysis is set
};

// A write refused because the disk (or the user's quota, or the database server's disk) has
// no room left.
class StoreFull : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The store cannot be reached now (its database server is down, restarting or cut off);
// the request may succeed later. Whether a write in flight took effect is unknown, so its
// caller reports failure.
class StoreUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The session an upload goes into: the one of the token the client sent when the store
// issued it, else a new one of token `fresh`.
struct SessionChoice
{
    std::string sent; // "" when the client sent none
    std::string fresh;
};

// What removeExpired() removed.
struct Expired
{
    std::size_t sessions = 0;
    std::size_t analyses = 0;
};

// What a health check found: the store answered, or why not (no password in it).
struct StoreHealth
{
    bool ok = false;
    std::string detail;
};

// The analyses and the session tokens the service issued, so that result addresses stay
// valid across restarts and across the instances that share the store. Every
// implementation keeps the layout of store_schema.h, says its version and upgrades an older
// one when opened, refuses a newer one, uses prepared statements only, keeps every figure bit
// for bit and is safe to use from several threads at once. A write has been made durable
// (committed) when it returns.
// Every call throws StoreUnavailable when the store cannot be reached, StoreFull when a write
// finds no room, std::runtime_error for any other failure (a repeated id among them).
class AnalysisStore
{
public:
    // Rows deleted by one statement of removeExpired().
    static constexpr int kExpiredBatch = 1000;

    virtual ~AnalysisStore() = default;

    // Expects a new id; every figure is kept bit for bit.
    void putAnalysis(const std::string &id, const std::string &session, const Analysis &a);
    void putError(const std::string &id, const std::string &session, const ReadError &error);
    // The same for an upload, with its session in the same transaction: the sent one marked
    // used now, or the new one made. Returns the token of the session the row went into.
    std::string putAnalysis(const std::string &id, const SessionChoice &session, const Analysis &a);
    std::string putError(const std::string &id, const SessionChoice &session,
                         const ReadError &error);

    virtual std::optional<StoredAnalysis> find(const std::string &id) const = 0;

    // A session token just issued, with the time it was made (its first use). Expects a new
    // token.
    virtual void putSession(const std::string &token) = 0;
    // True only for a token that putSession() stored, or an upload's new session, and that
    // has not expired.
    virtual bool hasSession(const std::string &token) const = 0;

    // Removes the sessions last used before sessionsUsedBefore and, when set, the analyses
    // made before analysesMadeBefore (seconds since 1970), a batch of rows at a time, so that
    // uploads go on meanwhile.
    virtual Expired removeExpired(long long sessionsUsedBefore,
                                  std::optional<long long> analysesMadeBefore)
        = 0;

    // A trivial query, answered within `timeout` or taken as a failure. Never throws.
    virtual StoreHealth check(std::chrono::milliseconds timeout) const = 0;

protected:
    // analysis null: the row of an error, whose kind is never None.
    virtual void insert(const std::string &id, const std::string &session, const ReadError &error,
                        const Analysis *analysis)
        = 0;
    // The same with the upload's session (putAnalysis with a SessionChoice).
    virtual std::string insertInSession(const std::string &id, const SessionChoice &session,
                                        const ReadError &error, const Analysis *analysis)
        = 0;
};

} // namespace torvel
