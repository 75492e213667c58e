// SPDX-License-Identifier: MIT
// Time and peak memory of readTrack + analyseTrack on a generated GPX of N points (with
// elevation and time), beside `gpsbabel -i gpx -f FILE -o unicsv -F /dev/null` on the same
// file. Each side runs in its own child process so that its peak resident size (ru_maxrss)
// is its own; the runs alternate, so that both sides see the same load, and the figures are
// their medians (7 runs unless told). Usage: bench_analysis [points] [runs]

#include "analysis.h"
#include "child_run.h"
#include "read_track.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Ours also says how long reading and rating took, as the child measured them.
struct Run : torvel::bench::ChildRun
{
    double readingSeconds = 0;
    double ratingSeconds = 0;
};

struct FileCloser
{
    void operator()(std::FILE *f) const { std::fclose(f); }
};

bool writeGpx(const std::string &path, long points)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "w"));
    if (!f)
        return false;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>Bench</name><trkseg>\n",
               f.get());
    const long start = 1781422200; // 2026-06-14T07:30:00Z
    for (long i = 0; i < points; ++i) {
        double s = double(i) * 3.0; // a point every 3 m or so
        double lat = 42.0 + std::fmod(s, 200000.0) * 9e-6;
        double lon = 0.5 + std::floor(s / 200000.0) * 0.01 + 0.002 * std::sin(s / 500);
        double ele = 1200 + 300 * std::sin(s / 4000) + 20 * std::sin(s / 170);
        std::time_t t = start + i;
        std::tm tm;
        gmtime_r(&t, &tm);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
        std::fprintf(f.get(),
                     "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>%s</time></trkpt>\n",
                     lat, lon, ele, when);
    }
    std::fputs("</trkseg></trk>\n</gpx>\n", f.get());
    return std::ferror(f.get()) == 0;
}

// Runs body in a child process; what it wrote to the pipe it is given is two numbers: its
// reading and rating times.
template<typename Body> Run inChild(Body body)
{
    double times[2] = {0, 0};
    Run run;
    static_cast<torvel::bench::ChildRun &>(run)
        = torvel::bench::runInChild(body, times, sizeof times);
    run.readingSeconds = times[0];
    run.ratingSeconds = times[1];
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median of each figure over the runs; not ok when one of them failed.
Run medianOf(const std::vector<Run> &runs)
{
    Run m;
    m.ok = !runs.empty();
    std::vector<double> wall, cpu, peak, reading, rating;
    for (const Run &r : runs) {
        m.ok = m.ok && r.ok;
        wall.push_back(r.seconds);
        cpu.push_back(r.cpuSeconds);
        peak.push_back(double(r.peakKib));
        reading.push_back(r.readingSeconds);
        rating.push_back(r.ratingSeconds);
    }
    m.seconds = median(wall);
    m.cpuSeconds = median(cpu);
    m.peakKib = long(median(peak));
    m.readingSeconds = median(reading);
    m.ratingSeconds = median(rating);
    return m;
}

// The machine is shared: the load beside the figures says how far to trust them.
void printLoad(const char *when)
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %s: %.2f %.2f %.2f (%ld processors)\n", when, load[0], load[1],
                    load[2], sysconf(_SC_NPROCESSORS_ONLN));
}

} // namespace

int main(int argc, char **argv)
{
    long points = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    std::string path = "/tmp/torvel-bench-" + std::to_string(getpid()) + ".gpx";
    if (!writeGpx(path, points)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::FILE *probe = std::fopen(path.c_str(), "r");
    std::fseek(probe, 0, SEEK_END);
    double mib = double(std::ftell(probe)) / (1024.0 * 1024.0);
    std::fclose(probe);
    std::printf("file: %ld points, %.1f MiB, median of %d runs\n", points, mib, runs);
    printLoad("before");
    std::fflush(stdout); // the children must not print it again

    auto ours = [&](int out) {
        auto t0 = std::chrono::steady_clock::now();
        torvel::ReadResult r = torvel::readTrack(path, "bench.gpx");
        if (!r.track)
            return 2;
        auto t1 = std::chrono::steady_clock::now();
        torvel::Analysis a = torvel::analyseTrack(*r.track);
        auto t2 = std::chrono::steady_clock::now();
        const double times[2] = {std::chrono::duration<double>(t1 - t0).count(),
                                 std::chrono::duration<double>(t2 - t1).count()};
        if (write(out, times, sizeof times) != ssize_t(sizeof times))
            return 4;
        return a.points == std::size_t(points) && a.index > 0 ? 0 : 3;
    };
    auto babel = [&](int) {
        int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("gpsbabel", "gpsbabel", "-i", "gpx", "-f", path.c_str(), "-o", "unicsv", "-F",
               "/dev/null", static_cast<char *>(nullptr));
        return 127;
    };
    // Interleaved, so that both sides see the same load on the machine.
    std::vector<Run> oursRuns, babelRuns;
    for (int i = 0; i < runs; ++i) {
        oursRuns.push_back(inChild(ours));
        babelRuns.push_back(inChild(babel));
    }
    std::remove(path.c_str());
    printLoad("after");

    const Run o = medianOf(oursRuns), b = medianOf(babelRuns);
    std::printf("%-34s %10s %10s %12s\n", "", "wall (s)", "cpu (s)", "peak (MiB)");
    std::printf("%-34s %10.3f %10.3f %12.1f%s\n", "torvel readTrack + analyseTrack", o.seconds,
                o.cpuSeconds, double(o.peakKib) / 1024.0, o.ok ? "" : "  FAILED");
    std::printf("%-34s %10.3f\n", "  of which readTrack", o.readingSeconds);
    std::printf("%-34s %10.3f\n", "  of which analyseTrack", o.ratingSeconds);
    if (!b.ok) {
        std::printf("gpsbabel did not run (is it installed?)\n");
        return o.ok ? 0 : 1;
    }
    std::printf("%-34s %10.3f %10.3f %12.1f\n", "gpsbabel -i gpx ... -o unicsv", b.seconds,
                b.cpuSeconds, double(b.peakKib) / 1024.0);
    // Each run of ours against the gpsbabel run right after it, which saw about the same load:
    // the median of those ratios wavers less than the ratio of the medians when the load does.
    std::vector<double> wallRatios, cpuRatios;
    for (std::size_t i = 0; i < oursRuns.size(); ++i) {
        wallRatios.push_back(babelRuns[i].seconds / oursRuns[i].seconds);
        cpuRatios.push_back(babelRuns[i].cpuSeconds / oursRuns[i].cpuSeconds);
    }
    const double speedUp = median(wallRatios);
    const double memory = double(o.peakKib) / double(b.peakKib);
    std::printf("speed-up %.2fx wall, %.2fx cpu (medians of the paired runs; goal >= 3x); memory "
                "%.2f of gpsbabel's (goal <= 0.35)%s\n",
                speedUp, median(cpuRatios), memory,
                speedUp >= 3 && memory <= 0.35 ? "" : "  GOAL MISSED");
    return o.ok ? 0 : 1;
}
