// SPDX-License-Identifier: MIT
// The load of bench/cluster/run-cluster against one address: 32 clients uploading the
// program's request of a 5 MB track one after the other, every answer checked.
//   cluster_load PORT LABEL [SECONDS]
// Prints one line: LABEL, uploads per second, the 50th and 99th percentile latency of the
// uploads answered 302, and the others (no answer, another status).
#include "load_client.h"
#include "tracks.h"
#include "wire.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: cluster_load PORT LABEL [SECONDS]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int seconds = argc == 4 ? std::atoi(argv[3]) : 20;
    // About 100 bytes a point: 52,000 points make a file just over 5 MB.
    const std::string upload = torvel::test::programUpload(
        "C:\\Rutas\\gran-vuelta.gpx", torvel::test::hillGpx(52'000, "Gran vuelta"));
    bench::loadPhase(port, 32, upload, std::chrono::seconds(3)); // warm-up, not shown
    const bench::PhaseResult r = bench::loadPhase(port, 32, upload, std::chrono::seconds(seconds));
    std::printf("%-32s %7.2f uploads/s  p50 %7.0f ms  p99 %7.0f ms  no answer %d  refused %d\n",
                argv[2], r.uploads / r.seconds, r.p50, r.p99, r.failed, r.refused);
    return r.uploads > 0 && r.failed == 0 && r.refused == 0 ? 0 : 1;
}
