// SPDX-License-Identifier: MIT
// torvel-server: the Torvel web service on this machine, so that TorvelCalc works offline.
#include "descriptor_limit.h"
#include "options.h"
#include "torvel_service.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// SIGINT and SIGTERM are taken by a thread of their own (sigwait), so that stopping the
// server happens outside a signal handler; SIGUSR1 only wakes that thread at normal exit.
sigset_t shutdownSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    return set;
}

std::chrono::seconds days(std::size_t count)
{
    return std::chrono::hours(24) * static_cast<long long>(count);
}

// The service's settings from the command line's, its log on standard error.
torvel::ServiceConfig serviceConfigOf(const torvel::ServerOptions &options)
{
    torvel::ServiceConfig config;
    config.dataDir = options.dataDir;
    config.store = options.db;
    config.limits.maxBodyBytes = options.maxUploadMiB << 20;
    config.limits.workers = options.workers;
    config.limits.connectionThreads = options.connectionThreads;
    config.limits.maxConnections = options.maxConnections;
    config.limits.maxUploads = options.maxUploads;
    config.limits.uploadsPerClient = options.uploadsPerClient;
    config.limits.trustedProxies = options.trustedProxies;
    config.uploadSpaceBytes = options.uploadSpaceMiB << 20;
    config.sessionIdle = days(options.sessionDays);
    if (options.keepDays > 0)
        config.keepAnalyses = days(options.keepDays);
    config.terrainDir = options.demDir;
    config.terrainUse = options.demUse;
    config.terrainCacheTiles = options.demCacheTiles;
    config.tiles = options.tiles;
    config.log = [](const std::string &line) {
        static std::mutex logMutex;
        std::lock_guard lock(logMutex);
        std::fprintf(stderr, "%s\n", line.c_str());
    };
    return config;
}

} // namespace

int main(int argc, char **argv)
{
    const torvel::OptionsResult parsed
        = torvel::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.helpRequested) {
        std::cout << torvel::usageText();
        return 0;
    }
    if (parsed.versionRequested) {
        std::cout << "torvel-server " << TORVEL_VERSION << "\n";
        return 0;
    }
    if (!parsed.options) {
        std::cerr << "torvel-server: " << parsed.error << " (see torvel-server --help)\n";
        return 2;
    }
    const torvel::ServerOptions &options = *parsed.options;

    // Blocked before any thread starts, so every thread inherits the mask.
    const sigset_t signals = shutdownSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Every connection and every upload's file takes a descriptor: the soft limit of 1 024
    // that a program is started with would stop the service at a few hundred clients.
    torvel::raiseDescriptorLimit();
    // The buffers of an upload (its bytes, the XML reader's, the analysis's) come and go a
    // thousand times a second: kept by the allocator rather than given back to the system
    // and faulted in again, which cost a tenth of an upload's time.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);

    const torvel::ServiceConfig config = serviceConfigOf(options);

    try {
        torvel::TorvelService service(config);
        const int port = service.bind(options.host, options.port);
        if (port < 0) {
            std::cerr << "torvel-server: cannot listen on " << options.host << ":" << options.port
                      << "\n";
            return 1;
        }
        const bool v6 = options.host.find(':') != std::string::npos;
        std::cout << "listening on http://" << (v6 ? "[" : "") << options.host << (v6 ? "]" : "")
                  << ":" << port << "/" << std::endl;
        config.log(
            "analyses in "
            + torvel::describe(options.db.value_or(torvel::defaultStoreLocation(options.dataDir))));

        // SIGTERM and SIGINT: no new connections, the requests in progress finish (within
        // --drain), then the store closes as the service ends. SIGUSR1: run() failed.
        std::thread waiter([&service, &signals, &options] {
            int received = 0;
            sigwait(&signals, &received);
            if (received == SIGUSR1)
                service.stop();
            else
                service.drain(options.drain);
        });
        const bool served = service.run();
        pthread_kill(waiter.native_handle(), SIGUSR1); // lets the waiter end if run() failed
        waiter.join();
        std::cerr << "torvel-server: stopped\n";
        return served ? 0 : 1;
    } catch (const std::exception &e) {
        std::cerr << "torvel-server: " << e.what() << "\n";
        return 1;
    }
}
