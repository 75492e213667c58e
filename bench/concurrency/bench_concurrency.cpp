// SPDX-License-Identifier: MIT
// Parallel uploads to the local service (the real torvel-server, a child process): each
// client sends the program's exact upload of a 5 MB GPX, follows the 302 to the answer page
// with its cookie and checks the anchors and the analysis' point count. Prints wall time and
// requests per second.
#include "local_service.h"
#include "tracks.h"
#include "wire.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using torvel::test::programGet;
using torvel::test::programUpload;
using torvel::test::roundTrip;

// An error text, or "" when every answer of one client's analysis was right.
std::string uploadOnce(int port, const std::string &gpx, int points)
{
    const auto upload = roundTrip(port, programUpload("C:\\Rutas\\grande.gpx", gpx));
    if (upload.status != 302)
        return "upload answered " + std::to_string(upload.status);
    const std::string location = upload.header("location");
    const auto page
        = roundTrip(port, programGet("/" + location, torvel::test::sessionCookie(upload)));
    const std::string id = location.substr(location.find("id=") + 3);
    if (page.status != 200
        || page.body.find("<a href=\"../analizado_ifr.asp?id=" + id + "\">") == std::string::npos
        || page.body.find("<a href=\"../analizado_pdf.asp?id=" + id + "\">") == std::string::npos)
        return "answer page without its anchors";
    const auto json = roundTrip(port, programGet("/analizado.json?id=" + id));
    if (json.body.find("\"points\":" + std::to_string(points) + ",") == std::string::npos)
        return "analysis with the wrong point count";
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    const int clients = argc > 1 ? std::atoi(argv[1]) : 16;
    // About 100 bytes a point: 52,000 points make a file just over 5 MB.
    const int points = 52'000;
    const std::string gpx = torvel::test::hillGpx(points, "Gran vuelta");
    // All the clients come from 127.0.0.1: no bound per client address.
    const torvel::test::LocalService service({"--uploads-per-client", "0"}, {},
                                             torvel::test::ServiceLog::Discarded);
    if (service.port() < 0) {
        std::fprintf(stderr, "torvel-server did not start: %s\n", service.firstLine().c_str());
        return 1;
    }

    std::vector<std::string> errors(static_cast<std::size_t>(clients));
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::thread> threads;
        threads.reserve(static_cast<std::size_t>(clients));
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&, i] {
                errors[static_cast<std::size_t>(i)] = uploadOnce(service.port(), gpx, points);
            });
        for (auto &t : threads)
            t.join();
    }
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int failed = 0;
    for (const auto &e : errors) {
        if (!e.empty()) {
            ++failed;
            std::fprintf(stderr, "failed: %s\n", e.c_str());
        }
    }
    std::printf("concurrent uploads: %d clients, %.2f MB track (%d points), %u hardware threads\n",
                clients, static_cast<double>(gpx.size()) / 1e6, points,
                std::thread::hardware_concurrency());
    std::printf("wall time %.3f s, %.2f uploads/s, %.2f requests/s (upload, answer page, JSON "
                "each), %.1f MB/s uploaded\n",
                seconds, clients / seconds, 3 * clients / seconds,
                clients * static_cast<double>(gpx.size()) / 1e6 / seconds);
    std::printf("answered correctly: %d of %d\n", clients - failed, clients);
    return failed == 0 ? 0 : 1;
}
