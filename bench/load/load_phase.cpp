// SPDX-License-Identifier: MIT
// One phase of load against one address, for the scripts of bench/load and bench/cluster:
// clients uploading the program's request of a generated track one after the other, every
// answer checked.
//   load_phase PORT LABEL [--seconds S] [--points N] [--clients N] [--cpu-of PID]...
// --points: the track's points (about 100 bytes each: 1 000 make the 97 KB track, 52 000 a
// 5 MB one); --cpu-of: the processes whose CPU time the phase costs (the server's, or nginx's
// master and worker), read from /proc before and after. Prints one line: LABEL, uploads per
// second, the 50th and 99th percentile latency of the uploads answered 302, the others (no
// answer, another status) and, with --cpu-of, the CPU time per upload answered 302. Exit
// code 1 when any upload was not answered 302.
#include "load_client.h"
#include "tracks.h"
#include "wire.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// User and system time of a process, all its threads, in seconds; 0 when it is gone.
double cpuSeconds(const std::string &pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    // After the command's ")": state is field 3, utime field 14 and stime 15.
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < line.size() && fields.size() < 13) {
        const auto space = line.find(' ', at);
        fields.push_back(line.substr(at, space - at));
        at = space == std::string::npos ? line.size() : space + 1;
    }
    if (fields.size() < 13)
        return 0;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / ticks;
}

double cpuSeconds(const std::vector<std::string> &pids)
{
    double sum = 0;
    for (const std::string &pid : pids)
        sum += cpuSeconds(pid);
    return sum;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: load_phase PORT LABEL [--seconds S] [--points N] "
                     "[--clients N] [--cpu-of PID]...\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string label = argv[2];
    int seconds = 20, points = 1000, clients = 32;
    std::vector<std::string> pids;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--seconds")
            seconds = std::atoi(argv[i + 1]);
        else if (name == "--points")
            points = std::atoi(argv[i + 1]);
        else if (name == "--clients")
            clients = std::atoi(argv[i + 1]);
        else if (name == "--cpu-of")
            pids.emplace_back(argv[i + 1]);
    }
    const std::string upload = torvel::test::programUpload("C:\\Rutas\\carga.gpx",
                                                           torvel::test::hillGpx(points, "Carga"));
    bench::loadPhase(port, clients, upload, std::chrono::seconds(3)); // warm-up, not shown
    const double cpuBefore = cpuSeconds(pids);
    const bench::PhaseResult r
        = bench::loadPhase(port, clients, upload, std::chrono::seconds(seconds));
    const double cpu = cpuSeconds(pids) - cpuBefore;
    std::printf("%-36s %8.1f uploads/s  p50 %7.1f ms  p99 %7.1f ms  no answer %d  refused %d",
                label.c_str(), r.uploads / r.seconds, r.p50, r.p99, r.failed, r.refused);
    if (!pids.empty() && r.uploads > 0)
        std::printf("  CPU %5.2f ms/upload", cpu * 1000 / r.uploads);
    std::printf("\n");
    return r.uploads > 0 && r.failed == 0 && r.refused == 0 ? 0 : 1;
}
