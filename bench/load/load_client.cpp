// SPDX-License-Identifier: MIT
#include "load_client.h"

#include "local_service.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

PhaseResult loadPhase(int port, int clients, const std::string &upload, std::chrono::seconds length)
{
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::vector<double> latencies;
    PhaseResult result;
    const auto start = Clock::now(), end = start + length;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            while (Clock::now() < end) {
                const auto sent = Clock::now();
                const Answer a = exchange(port, upload);
                const double ms
                    = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                std::lock_guard lock(mutex);
                if (a.status == 302) {
                    ++result.uploads;
                    latencies.push_back(ms);
                } else if (a.status == 0) {
                    ++result.failed;
                } else {
                    ++result.refused;
                }
            }
        });
    }
    for (auto &t : threads)
        t.join();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        result.p50 = latencies[latencies.size() / 2];
        result.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return result;
}

} // namespace bench
