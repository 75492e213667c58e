// SPDX-License-Identifier: MIT
#pragma once

// torvel-server as a person or a balancer runs it: the real executable as a child process,
// for the tests, benchmarks and end-to-end tests that need the service whole.

#include "scratch_dir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace torvel::test {

// The torvel-server of this build.
const char *serverExecutable();

// Where the child's standard error (its request log) goes: this process's, nowhere, or a
// file that LocalService::log() reads.
enum class ServiceLog { Shown, Discarded, Kept };

// torvel-server on 127.0.0.1 and any free port, the one its start-up line names, with a
// data folder; stopped (SIGTERM, then SIGKILL should it not end) when the owner goes away,
// and killed with the owner's process should that die first.
class LocalService
{
public:
    // Started as `torvel-server --listen 127.0.0.1:0 --data FOLDER args...`; dataDir empty:
    // a scratch folder of its own, removed at the end. maxDescriptors: the child's limit of
    // open descriptors, soft and hard (0: as this process's). Waits up to 30 s for the
    // start-up line.
    explicit LocalService(const std::vector<std::string> &args = {},
                          const std::filesystem::path &dataDir = {},
                          ServiceLog log = ServiceLog::Shown, long maxDescriptors = 0);
    ~LocalService();
    LocalService(const LocalService &) = delete;
    LocalService &operator=(const LocalService &) = delete;

    int port() const { return m_port; } // -1 when no start-up line came
    const std::string &firstLine() const { return m_firstLine; }
    const std::filesystem::path &dataDir() const { return m_dataDir; }
    pid_t pid() const { return m_pid; }
    // The child's peak resident memory so far (VmHWM), in KiB; -1 when unknown.
    long peakMemoryKiB() const;
    // What the child wrote on its standard error so far, with ServiceLog::Kept.
    std::string log() const;

    void signal(int signal) const;
    // Sends the signal (0: none) and waits for the child's end: its exit status, -1 when a
    // signal ended it.
    int stopWith(int signal);

private:
    std::unique_ptr<ScratchDir> m_scratch;
    ScratchDir m_logDir;
    std::filesystem::path m_dataDir;
    pid_t m_pid = -1;
    bool m_reaped = false;
    std::string m_firstLine;
    int m_port = -1;
};

} // namespace torvel::test
