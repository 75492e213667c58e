// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace torvel {

struct ServiceConfig
{
    std::filesystem::path dataDir; // created if missing; holds the database and uploads
    std::size_t maxUploadBytes = 64u << 20;
    std::function<void(const std::string &line)> log; // one line per request; none if empty
};

// The Torvel web service: routes, uploads, storage. Connections wait on the HTTP engine's
// own thread; the handlers run on its work pool (http_server.h), so several uploads are read
// and rated at once and a slow client holds no thread.
class TorvelService
{
public:
    // Opens the store in config.dataDir; throws std::runtime_error when it cannot.
    explicit TorvelService(ServiceConfig config);
    ~TorvelService();
    TorvelService(const TorvelService &) = delete;
    TorvelService &operator=(const TorvelService &) = delete;

    // Binds host:port (port 0: any free one). Returns the bound port, or -1 on failure.
    int bind(const std::string &host, int port);
    // Serves until stop(); expects a successful bind(). False when serving failed.
    bool run();
    // Safe from any thread, also before run() has begun; run() returns soon after.
    void stop();
    // True while run() is accepting connections.
    bool isRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace torvel
