// SPDX-License-Identifier: MIT
// The local service (the real torvel-server, a child process) under load and under attack:
// uploads per second and their latency at 32 and 128 clients, alone and beside 8 and 64
// connections that send a request head one byte every 2 s (slowloris), and beside 500
// uploads that send their head and the start of their body and then one byte every 2 s
// (dripping); then the peak memory of a fresh server fed the hostile inputs it must bound.
// Every loop is bounded in time. All the clients come from 127.0.0.1: the service runs with
// no bound per client address, so that its other bounds are what holds.
#include "compressed_bodies.h"
#include "load_client.h"
#include "local_service.h"
#include "tracks.h"
#include "wire.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPhase = std::chrono::seconds(8);

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// `count` connections that each send the first `firstBytes` of `bytes` at once, then one
// byte every 2 s, and 'a' past their end; one the service closes is opened again, so that
// `count` stay open. A head that never ends (slowloris), or an upload whose body drips.
class SlowSenders
{
public:
    SlowSenders(int port, int count, std::string bytes, std::size_t firstBytes)
        : m_port(port),
          m_bytes(std::move(bytes)),
          m_firstBytes(firstBytes),
          m_fds(static_cast<std::size_t>(count), -1),
          m_sent(m_fds.size(), 0)
    {
        if (count > 0)
            m_thread = std::thread([this] { run(); });
    }
    ~SlowSenders()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }
    int reopened() const { return m_reopened; }

private:
    void run()
    {
        while (!m_stop) {
            for (std::size_t i = 0; i < m_fds.size() && !m_stop; ++i) {
                int &fd = m_fds[i];
                const char *next = m_sent[i] < m_bytes.size() ? &m_bytes[m_sent[i]] : "a";
                if (fd >= 0 && ::send(fd, next, 1, MSG_NOSIGNAL) == 1) {
                    ++m_sent[i];
                    continue;
                }
                if (fd >= 0) {
                    ::close(fd);
                    ++m_reopened;
                }
                fd = connectTo(m_port);
                m_sent[i] = 0;
                if (fd >= 0 && ::send(fd, m_bytes.data(), m_firstBytes, MSG_NOSIGNAL) > 0)
                    m_sent[i] = m_firstBytes;
            }
            for (int i = 0; i < 20 && !m_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    int m_port;
    std::string m_bytes;
    std::size_t m_firstBytes;
    std::vector<int> m_fds;
    std::vector<std::size_t> m_sent;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_reopened {0};
    std::thread m_thread;
};

// `count` heads that never end, a byte every 2 s.
SlowSenders slowloris(int port, int count)
{
    return SlowSenders(port, count, "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ", 1);
}

// `count` uploads of `request` that send their head and their body's first kilobyte, then a
// byte every 2 s.
SlowSenders dripping(int port, int count, const std::string &request)
{
    return SlowSenders(port, count, request, request.find("\r\n\r\n") + 4 + 1024);
}

using bench::loadPhase;
using bench::PhaseResult;
using torvel::test::LocalService;
using torvel::test::roundTrip;
using torvel::test::ServiceLog;

// gzip of `mib` MiB of zeros, made piece by piece.
std::string gzipZeros(std::size_t mib)
{
    z_stream z {};
    deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1u << 20, '\0');
    std::string out;
    char buffer[65536];
    for (std::size_t i = 0; i <= mib; ++i) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
        z.avail_in = i < mib ? static_cast<uInt>(zeros.size()) : 0;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, i < mib ? Z_NO_FLUSH : Z_FINISH);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

std::string post(const std::string &path, const std::string &encoding, const std::string &body)
{
    return "POST " + path
        + " HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=xyz\r\nContent-Encoding: "
        + encoding + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sends `bytes` in pieces until the service stops taking them or closes; no answer read.
void pour(int port, const std::string &start, const std::string &line, std::size_t lines)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return;
    ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    std::string batch;
    for (int i = 0; i < 1000; ++i)
        batch += line;
    for (std::size_t sent = 0; sent < lines; sent += 1000) {
        if (::send(fd, batch.data(), batch.size(), MSG_NOSIGNAL) <= 0)
            break;
    }
    ::close(fd);
}

void printPhase(const char *label, int clients, int slow, const char *attackers,
                const PhaseResult &r, double base)
{
    const double rate = r.uploads / r.seconds;
    std::printf("%-24s %4d clients %3d %-9s: %7.1f uploads/s  p50 %7.1f ms  p99 %7.1f ms  "
                "no answer %d  refused %d",
                label, clients, slow, attackers, rate, r.p50, r.p99, r.failed, r.refused);
    if (base > 0)
        std::printf("  (%.2fx of without them)", rate / base);
    std::printf("\n");
}

} // namespace

int main()
{
    std::printf("torvel-server under load: %u hardware threads, %lld s a phase\n",
                std::thread::hardware_concurrency(), static_cast<long long>(kPhase.count()));
    const std::vector<std::string> oneAddress {"--uploads-per-client", "0"};
    {
        const LocalService service(oneAddress, {}, ServiceLog::Discarded);
        if (service.port() < 0) {
            std::fprintf(stderr, "torvel-server did not start: %s\n", service.firstLine().c_str());
            return 1;
        }
        const std::string gpx = torvel::test::hillGpx(1000, "Carga");
        const std::string upload = torvel::test::programUpload("C:\\Rutas\\carga.gpx", gpx);
        std::printf("upload: the program's request of a %.0f KB track (1000 points)\n",
                    double(gpx.size()) / 1e3);
        loadPhase(service.port(), 32, upload, std::chrono::seconds(3)); // warm-up, not shown
        for (int clients : {32, 128}) {
            double base = 0;
            for (int slow : {0, 8, 64}) {
                const SlowSenders attackers = slowloris(service.port(), slow);
                if (slow > 0)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                const PhaseResult r = loadPhase(service.port(), clients, upload, kPhase);
                printPhase(slow == 0 ? "uploads" : "uploads beside slowloris", clients, slow,
                           "slowloris", r, base);
                if (slow == 0)
                    base = r.uploads / r.seconds;
            }
        }
        const PhaseResult alone = loadPhase(service.port(), 32, upload, kPhase);
        printPhase("uploads", 32, 0, "dripping", alone, 0);
        {
            const SlowSenders drippers = dripping(service.port(), 500, upload);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const PhaseResult beside = loadPhase(service.port(), 32, upload, kPhase);
            printPhase("uploads beside dripping", 32, 500, "dripping", beside,
                       alone.uploads / alone.seconds);
            std::printf("  dripping uploads the service closed meanwhile: %d\n",
                        drippers.reopened());
        }
        std::printf("peak memory after the load phases: %.1f MiB\n",
                    double(service.peakMemoryKiB()) / 1024.0);
    }

    // A fresh server for the hostile inputs, so that its peak is theirs alone.
    const LocalService service(oneAddress, {}, ServiceLog::Discarded);
    if (service.port() < 0)
        return 1;
    const long idle = service.peakMemoryKiB();
    const std::string brotliBomb = torvel::test::brotli(std::string(256u << 20, 'x'), 5);
    const std::string gzipBomb = gzipZeros(1024);
    std::printf("hostile inputs: brotli body of %zu bytes (256 MiB decoded), gzip body of %zu "
                "bytes (1 GiB decoded)\n",
                brotliBomb.size(), gzipBomb.size());
    const int port = service.port();
    const int statuses[] = {
        roundTrip(port, post("/", "br", brotliBomb)).status,
        roundTrip(port, post("/analizado.json", "gzip", gzipBomb)).status,
        roundTrip(port, post("/prebabel_e.asp", "br", brotliBomb)).status,
        roundTrip(port, post("/prebabel_e.asp", "gzip", gzipBomb)).status,
    };
    std::printf("  answers: brotli to / %d, gzip to /analizado.json %d, brotli upload %d, gzip "
                "upload %d\n",
                statuses[0], statuses[1], statuses[2], statuses[3]);
    pour(port, "GET / HTTP/1.1\r\nHost: x\r\n", "X-Line: 0123456789\r\n", 5'000'000);
    pour(port, "GET / HTTP/1.1\r\nHost: x\r\nX-Long: ", std::string(1000, 'l'), 700'000);
    {
        const SlowSenders attackers = slowloris(port, 512);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        std::printf("  with 512 slowloris connections open: home page answered %d\n",
                    roundTrip(port, torvel::test::programGet("/")).status);
    }
    std::printf("peak memory (VmHWM): %.1f MiB idle, %.1f MiB after the hostile inputs "
                "(bound stated: 64 MiB)\n",
                double(idle) / 1024.0, double(service.peakMemoryKiB()) / 1024.0);
    return service.peakMemoryKiB() < 64L * 1024 ? 0 : 1;
}
