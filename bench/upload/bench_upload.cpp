// SPDX-License-Identifier: MIT
// Uploads a generated 1 GiB track with torvel-analyze and with curl -F to the same loopback
// sink, and prints throughput and peak resident memory of each uploading process, and the
// peak memory of torvel-analyze for a 1 MiB track. Usage: bench_upload [MiB] (default 1024).
#include "UTScriptedHttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct TRun
{
    bool Ok = false;
    double Seconds = 0;
    long PeakKiB = 0;
};

double mebibytesOf(long kibibytes)
{
    return static_cast<double>(kibibytes) / 1024.0;
}

// Runs argv as a child with stdout and stderr discarded; peak memory from wait4's rusage.
TRun runChild(std::vector<std::string> args)
{
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    TRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.PeakKiB = usage.ru_maxrss;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void writeTrack(const std::string &path, long mebibytes)
{
    std::string block;
    block.reserve(1 << 20);
    for (int i = 0; block.size() < (1u << 20) - 128; ++i)
        block += "<trkpt lat=\"42." + std::to_string(100000 + i) + "\" lon=\"-3."
            + std::to_string(200000 + i) + "\"><ele>" + std::to_string(800 + i % 700)
            + "</ele></trkpt>\n";
    block.resize(1 << 20, ' ');
    std::ofstream out(path, std::ios::binary);
    for (long i = 0; i < mebibytes; ++i)
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// Keeps the fastest run and the highest peak of one uploader.
void keepBest(TRun &best, const TRun &run)
{
    if (!run.Ok) {
        best.Ok = false;
        best.Seconds = -1;
        return;
    }
    if (best.Seconds < 0)
        return; // an earlier run failed
    const long peak = std::max(best.PeakKiB, run.PeakKiB);
    if (!best.Ok || run.Seconds < best.Seconds)
        best = run;
    best.PeakKiB = peak;
}

} // namespace

int main(int argc, char **argv)
{
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 1024;
    // A loopback sink: every upload's body is read and dropped, and answered with a page
    // that names a result page.
    TScriptedHttpServer sink;
    sink.recordBodies(false);
    sink.route(
        "/prebabel_e.asp",
        {TScriptedHttpServer::answer(200, "OK", {"Connection: close"},
                                     "<a href=\"../analizado_ifr.asp?id=1\">resultado</a>\n")});
    sink.start();
    const std::string base = sink.baseUrl();
    setenv("TORVEL_SERVICE_URL", base.c_str(), 1);
    const std::string pid = std::to_string(getpid());
    const std::string bigTrack = "/tmp/torvel-bench-" + pid + "-big.gpx";
    const std::string smallTrack = "/tmp/torvel-bench-" + pid + "-small.gpx";
    writeTrack(bigTrack, mebibytes);
    writeTrack(smallTrack, 1);

    // Interleaved, so that load from elsewhere on the machine falls on both alike.
    const int kRuns = 5;
    TRun ours, curl, small;
    for (int i = 0; i < kRuns; ++i) {
        keepBest(ours, runChild({TORVEL_ANALYZE_PATH, bigTrack}));
        keepBest(curl,
                 runChild({"/usr/bin/curl", "-s", "-o", "/dev/null", "-F", "fichero=@" + bigTrack,
                           base + "prebabel_e.asp"}));
        keepBest(small, runChild({TORVEL_ANALYZE_PATH, smallTrack}));
    }
    std::remove(bigTrack.c_str());
    std::remove(smallTrack.c_str());
    if (!ours.Ok || !curl.Ok || !small.Ok) {
        std::fprintf(stderr, "bench_upload: a run failed (ours %d, curl %d, small %d)\n", ours.Ok,
                     curl.Ok, small.Ok);
        return 1;
    }
    const double mib = static_cast<double>(mebibytes);
    std::printf("upload of %ld MiB to a loopback sink (best of %d, interleaved)\n", mebibytes,
                kRuns);
    std::printf("  torvel-analyze: %8.1f MiB/s  peak RSS %7.1f MiB\n", mib / ours.Seconds,
                mebibytesOf(ours.PeakKiB));
    std::printf("  curl -F:        %8.1f MiB/s  peak RSS %7.1f MiB\n", mib / curl.Seconds,
                mebibytesOf(curl.PeakKiB));
    std::printf("  throughput ratio torvel/curl: %.2f\n", curl.Seconds / ours.Seconds);
    std::printf("  torvel-analyze, 1 MiB track: peak RSS %7.1f MiB (difference %+.1f MiB)\n",
                mebibytesOf(small.PeakKiB), mebibytesOf(ours.PeakKiB - small.PeakKiB));
    return 0;
}
