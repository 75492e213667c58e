// SPDX-License-Identifier: MIT
#include "load_client.h"

#include "wire.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace bench {
namespace {

// The status of the service's answer to `request`; 0 when none came (the connection refused,
// reset or cut off).
int statusOf(int port, const std::string &request)
{
    try {
        // Catching here turns a failed exchange into status 0, counted as no answer, instead of
        // letting the exception leave the client thread and end the program.
        return torvel::test::roundTrip(port, request).status;
    } catch (const std::runtime_error &) {
        return 0;
    }
}

} // namespace

PhaseResult loadPhase(int port, int clients, const std::string &upload, std::chrono::seconds length)
{
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::vector<double> latencies;
    PhaseResult result;
    // Clients check `end` only before sending, so a request started just before it can finish
    // later; `seconds` is measured after the joins and includes that overrun.
    const auto start = Clock::now(), end = start + length;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(std::max(clients, 0)));
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            while (Clock::now() < end) {
                const auto sent = Clock::now();
                const int status = statusOf(port, upload);
                const double ms
                    = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                // One mutex guards the three counts and the latencies, which every client thread
                // shares by reference.
                std::lock_guard lock(mutex);
                if (status == 302) {
                    ++result.uploads;
                    latencies.push_back(ms);
                } else if (status == 0) {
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
        // With 200 latencies, p50 is index 100 and p99 index min(199, 198) = 198; with one latency
        // both are index 0.
        result.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return result;
}

} // namespace bench
