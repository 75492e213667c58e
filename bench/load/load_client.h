// SPDX-License-Identifier: MIT
#pragma once

// The load client of the benchmarks: clients uploading the program's request one after the
// other for a while, every answer checked, the latencies of the uploads answered 302 kept.

#include <chrono>
#include <string>

namespace bench {

struct PhaseResult
{
    int uploads = 0;
    int failed = 0; // no answer: reset, refused, cut off
    int refused = 0; // an answer other than 302 (503 under overload)
    double seconds = 0;
    double p50 = 0, p99 = 0; // ms
};

// `clients` threads sending `upload` to 127.0.0.1:port one after the other for `length`.
PhaseResult loadPhase(int port, int clients, const std::string &upload,
                      std::chrono::seconds length);

} // namespace bench
