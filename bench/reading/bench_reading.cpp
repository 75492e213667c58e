// SPDX-License-Identifier: MIT
// Time and peak memory of readTrack on one generated route of N points written as GPX, FIT,
// KML, GeoJSON and gzip-compressed GPX: the streaming readers' memory grows with the points
// kept, not with the file (KML and GeoJSON hold a line's points until it ends, as its altitude
// mode or its Feature's times may come after them: twice the points at most), except that an XML
// file of up to 8 MiB is held whole while it is read (plain_xml.h). Each read runs in its own
// child process so that its peak resident size (ru_maxrss) is its own. Usage: bench_reading
// [points] [runs]

#include "child_run.h"
#include "fit_crc.h"
#include "read_track.h"

#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Point
{
    double lat, lon, ele;
    long time; // Unix seconds
};

std::vector<Point> route(long points)
{
    std::vector<Point> out;
    out.reserve(std::size_t(points));
    for (long i = 0; i < points; ++i) {
        const double s = double(i) * 3.0; // a point every 3 m or so
        out.push_back({42.0 + std::fmod(s, 200000.0) * 9e-6,
                       0.5 + std::floor(s / 200000.0) * 0.01 + 0.002 * std::sin(s / 500),
                       std::round(1200 + 300 * std::sin(s / 4000)), 1781422200 + i});
    }
    return out;
}

std::string iso(long t)
{
    char text[32];
    const std::time_t when = t;
    std::tm tm {};
    gmtime_r(&when, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string gpx(const std::vector<Point> &points)
{
    std::string out = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    char line[160];
    for (const Point &p : points) {
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>%s</time></trkpt>\n",
                      p.lat, p.lon, p.ele, iso(p.time).c_str());
        out += line;
    }
    return out + "</trkseg></trk></gpx>\n";
}

std::string kml(const std::vector<Point> &points)
{
    std::string out = "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><LineString>"
                      "<altitudeMode>absolute</altitudeMode><coordinates>\n";
    char tuple[80];
    for (const Point &p : points) {
        std::snprintf(tuple, sizeof tuple, "%.7f,%.7f,%.1f\n", p.lon, p.lat, p.ele);
        out += tuple;
    }
    return out + "</coordinates></LineString></Placemark></kml>\n";
}

std::string geoJson(const std::vector<Point> &points)
{
    std::string positions, times;
    char position[80];
    for (const Point &p : points) {
        std::snprintf(position, sizeof position, "%s[%.7f,%.7f,%.1f]", positions.empty() ? "" : ",",
                      p.lon, p.lat, p.ele);
        positions += position;
        times += (times.empty() ? "\"" : ",\"") + iso(p.time) + "\"";
    }
    return "{\"type\":\"Feature\",\"properties\":{\"coordTimes\":[" + times
        + "]},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[" + positions + "]}}\n";
}

void put(std::string &out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i) & 0xFF);
}

// A FIT activity: a record definition (timestamp, position, altitude) and one record a point.
std::string fit(const std::vector<Point> &points)
{
    std::string records = std::string("\x40\x00\x00\x14\x00\x04", 6)
        + std::string("\xFD\x04\x86\x00\x04\x85\x01\x04\x85\x02\x02\x84", 12);
    for (const Point &p : points) {
        records += '\0';
        put(records, std::uint64_t(p.time - 631065600), 4);
        put(records, std::uint64_t(std::int64_t(std::llround(p.lat * 2147483648.0 / 180))), 4);
        put(records, std::uint64_t(std::int64_t(std::llround(p.lon * 2147483648.0 / 180))), 4);
        put(records, std::uint64_t((p.ele + 500) * 5), 2);
    }
    std::string file = std::string("\x0C\x20\x00\x00", 4);
    put(file, records.size(), 4);
    file += ".FIT" + records;
    put(file, torvel::fitCrc(0, file), 2);
    return file;
}

std::string gzipped(const std::string &bytes)
{
    uLongf size = compressBound(uLong(bytes.size())) + 64;
    std::string out(size, '\0');
    z_stream z {};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

torvel::bench::ChildRun readInChild(const std::string &path, const std::string &name, long points)
{
    return torvel::bench::runInChild([&](int) {
        torvel::ReadLimits limits;
        limits.maxDecodedBytes = std::uintmax_t(1) << 30; // the decoded GPX is past 64 MiB
        const torvel::ReadResult r = torvel::readTrack(path, name, limits);
        return r.track && r.track->segments.at(0).points.size() == std::size_t(points) ? 0 : 1;
    });
}

} // namespace

int main(int argc, char **argv)
{
    const long points = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    // The files are written first and nothing of them kept: a child shares its parent's pages.
    const char *const names[]
        = {"bench.gpx", "bench.fit", "bench.kml", "bench.geojson", "bench.gpx.gz"};
    std::vector<std::string> paths;
    std::vector<double> mebibytes;
    {
        const std::vector<Point> r = route(points);
        for (const char *name : names) {
            const std::string ext = std::string(name).substr(6);
            const std::string bytes = ext == "gpx" ? gpx(r)
                : ext == "fit"                     ? fit(r)
                : ext == "kml"                     ? kml(r)
                : ext == "geojson"                 ? geoJson(r)
                                                   : gzipped(gpx(r));
            paths.push_back("/tmp/torvel-bench-" + std::to_string(getpid()) + "-" + name);
            std::ofstream(paths.back(), std::ios::binary) << bytes;
            mebibytes.push_back(double(bytes.size()) / 1048576.0);
        }
    }
    malloc_trim(0); // what the files took goes back to the system, not into every child
    std::printf("%ld points, best of %d runs\n%-16s %10s %10s %12s\n", points, runs, "",
                "file (MiB)", "wall (s)", "peak (MiB)");
    int status = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        torvel::bench::ChildRun best;
        best.ok = true;
        best.seconds = std::numeric_limits<double>::infinity();
        for (int run = 0; run < runs; ++run) {
            const torvel::bench::ChildRun one = readInChild(paths[i], names[i], points);
            best.ok = best.ok && one.ok;
            best.seconds = std::min(best.seconds, one.seconds);
            best.peakKib = std::max(best.peakKib, one.peakKib);
        }
        std::remove(paths[i].c_str());
        std::printf("%-16s %10.1f %10.3f %12.1f%s\n", names[i], mebibytes[i], best.seconds,
                    double(best.peakKib) / 1024.0, best.ok ? "" : "  FAILED");
        status |= best.ok ? 0 : 1;
    }
    return status;
}
