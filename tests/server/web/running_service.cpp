// SPDX-License-Identifier: MIT
#include "running_service.h"

#include <stdexcept>
#include <utility>

namespace torvel::test {

// Only the body limit changes. Every other field keeps HttpLimits' default.
HttpLimits uploadsUpTo(std::size_t bytes)
{
    HttpLimits limits;
    limits.maxBodyBytes = bytes;
    return limits;
}

namespace {

ServiceConfig configOf(const HttpLimits &limits, const std::filesystem::path &dataDir,
                       std::optional<StoreLocation> store)
{
    ServiceConfig config;
    config.dataDir = dataDir;
    config.store = std::move(store);
    config.limits = limits;
    return config;
}

} // namespace

RunningService::RunningService(const HttpLimits &limits, const std::filesystem::path &dataDir,
                               std::optional<StoreLocation> store)
    : RunningService(configOf(limits, dataDir, std::move(store)))
{ }

// m_dir is declared before m_dataDir, so the scratch folder already exists when its path is taken
// here.
RunningService::RunningService(ServiceConfig config)
    : m_dataDir(config.dataDir.empty() ? m_dir.path() : config.dataDir)
{
    config.dataDir = m_dataDir;
    // The service may log from its own thread, so m_log is guarded. logLines() returns a copy
    // taken under the same lock.
    config.log = [this](const std::string &line) {
        std::lock_guard lock(m_logMutex);
        m_log.push_back(line);
    };
    m_service = std::make_unique<TorvelService>(config);
    // Port 0 lets the system pick a free port, and bind returns the one it picked. Zero or less is
    // taken as failure.
    m_port = m_service->bind("127.0.0.1", 0);
    if (m_port <= 0)
        throw std::runtime_error("bind");
    m_thread = std::thread([this] { m_service->run(); });
    // The constructor returns only once run() is serving, so a test never connects too early.
    while (!m_service->isRunning())
        std::this_thread::yield();
}

std::vector<std::string> RunningService::logLines() const
{
    std::lock_guard lock(m_logMutex);
    return m_log;
}

// stop() comes before join(), or join would wait forever. The thread must be joined before
// m_service is destroyed, since the thread uses it.
RunningService::~RunningService()
{
    m_service->stop();
    m_thread.join();
}

} // namespace torvel::test
