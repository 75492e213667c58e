// SPDX-License-Identifier: MIT
#pragma once

#include "scratch_dir.h"
#include "short_deadlines.h"
#include "torvel_service.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace torvel::test {

// The engine's limits with bodies, and so uploads, of at most `bytes`.
HttpLimits uploadsUpTo(std::size_t bytes);

// TorvelService on 127.0.0.1, any free port, its own data folder, served on a thread.
class RunningService
{
public:
    // dataDir empty: a scratch folder of its own, removed at the end. store none: SQLite in
    // the data folder.
    explicit RunningService(const HttpLimits &limits = {},
                            const std::filesystem::path &dataDir = {},
                            std::optional<StoreLocation> store = {});
    // With every setting of the service given; config.dataDir empty: a scratch folder, and
    // config.log replaced by the one logLines() reads.
    explicit RunningService(ServiceConfig config);
    ~RunningService();
    int port() const { return m_port; }
    const std::filesystem::path &dataDir() const { return m_dataDir; }
    std::vector<std::string> logLines() const;

private:
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_log;
    ScratchDir m_dir;
    std::filesystem::path m_dataDir;
    std::unique_ptr<TorvelService> m_service;
    std::thread m_thread;
    int m_port = -1;
};

} // namespace torvel::test
