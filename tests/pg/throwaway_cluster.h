// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace torvel::test {

// A PostgreSQL cluster of this test program's own, made by scripts/pg-throwaway in a fresh
// temporary folder and removed with its owner; should the program die first, the helper's
// watchdog removes it.
class ThrowawayCluster
{
public:
    ThrowawayCluster(); // throws std::runtime_error when the cluster does not start
    ~ThrowawayCluster();
    ThrowawayCluster(const ThrowawayCluster &) = delete;
    ThrowawayCluster &operator=(const ThrowawayCluster &) = delete;

    // postgresql://torvel@127.0.0.1:PORT/torvel?passfile=...: a client needs no environment.
    std::string uri() const;
    // The same server with `password` in the URI and no password file.
    std::string uriWithPassword(const std::string &password) const;
    // A new empty database `name` (letters, digits and _) of user torvel; its URI as uri()'s.
    std::string createDatabase(const std::string &name) const;
    // pg_ctl stop -m fast: every session ends, the cluster stays.
    void halt();
    // The server again, on the same port.
    void start();

private:
    std::string helper(const std::vector<std::string> &args) const;

    std::filesystem::path m_dir;
    std::string m_uri; // without passfile
};

// The cluster that the test program's main started.
ThrowawayCluster &cluster();

// A TCP port of 127.0.0.1 that listens but never answers: a connection is taken by the
// kernel and then nothing comes, as from a server that hangs.
class SilentListener
{
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A port of 127.0.0.1 with nothing listening on it (bound for a moment, then closed).
int closedPort();

} // namespace torvel::test
