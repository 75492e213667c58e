// SPDX-License-Identifier: MIT
// Peak memory of one analysis (Analyze: the upload, the answer, ParsePage, the "trv.html"
// copy) for an answer of 200 MiB, sent with a Content-Length, chunked and read to the close.
// The peak is the process's VmHWM, reset before each run; the answer is held by a scripted
// server in a child process, so only the client's memory is counted. The analysis keeps the
// answer once (FPagina): the figure must stay under 1.5 times the answer's size.
// Usage: bench_answer [MiB] (default 200). Exit status 1 when a run fails or passes 1.5.
#include "UAnalysis.h"
#include "UTScriptedHttpServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A page with the rows the rewriting rules touch, LF line ends and the anchors at its end.
std::string makePage(std::size_t size)
{
    const std::string row = "<tr><td class=\"tramo\"><a href=\"#t\">Tramo</a></td>"
                            "<td><img src=\"pixel.gif\" width=1></td><td>HREF=src=</td></tr>\n";
    std::string page;
    page.reserve(size);
    page = "<html><head><link href=\"../iestilos.css\" rel=stylesheet></head>\n";
    const std::string end
        = "<a href=\"../analizado_ifr.asp?id=42&k=7\">Ver</a>"
          "<a href=\"../analizado_pdf.asp?id=42\"><img src=\"icono-pdf.gif\"></a></html>\n";
    while (page.size() + row.size() + end.size() <= size)
        page += row;
    page += end;
    page.resize(size, '\n');
    return page;
}

std::string framed(const std::string &framing, const std::string &page)
{
    if (framing == "Content-Length")
        return TScriptedHttpServer::answer(200, "OK", {"Connection: close"}, page);
    if (framing == "read to the close")
        return TScriptedHttpServer::answer(200, "OK", {}, page, false);
    std::string bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::size_t piece = 65536;
    for (std::size_t at = 0; at < page.size(); at += piece) {
        const std::size_t n = std::min(piece, page.size() - at);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        bytes += size;
        bytes.append(page, at, n);
        bytes += "\r\n";
    }
    return bytes + "0\r\n\r\n";
}

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS"), -1 when missing.
long statusKiB(const char *name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

// The serving child: builds the answer in its own memory, tells its port on portPipe and
// serves until the parent closes donePipe.
[[noreturn]] void serve(const std::string &framing, std::size_t size, int portPipe, int donePipe)
{
    TScriptedHttpServer server;
    server.recordBodies(false);
    server.route("/prebabel_e.asp", {framed(framing, makePage(size))});
    server.start();
    const int port = server.port();
    if (::write(portPipe, &port, sizeof port) != sizeof port)
        std::_Exit(1);
    char byte;
    while (::read(donePipe, &byte, 1) > 0) { }
    server.stop();
    std::_Exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::size_t size = mebibytes << 20;
    char folder[] = "/tmp/torvel-bench-answer-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string track = std::string(folder) + "/ruta.gpx";
    std::ofstream(track) << "<gpx/>\n";

    std::printf("one analysis of a %zu MiB answer: peak memory above the start (VmHWM)\n",
                mebibytes);
    int status = 0;
    for (const std::string framing : {"Content-Length", "chunked", "read to the close"}) {
        int portPipe[2], donePipe[2];
        if (::pipe(portPipe) != 0 || ::pipe(donePipe) != 0)
            return 1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(portPipe[0]);
            ::close(donePipe[1]);
            serve(framing, size, portPipe[1], donePipe[0]);
        }
        ::close(portPipe[1]);
        ::close(donePipe[0]);
        int port = 0;
        if (child < 0 || ::read(portPipe[0], &port, sizeof port) != sizeof port) {
            std::fprintf(stderr, "bench_answer: the server did not start\n");
            return 1;
        }
        const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";

        const long startKiB = statusKiB("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5"; // VmHWM from here on
        bool ok;
        long peakKiB;
        {
            const TAnalysisResult result = Analyze(track, base, std::string(folder) + "/");
            peakKiB = statusKiB("VmHWM");
            ok = !result.FFailure && result.FPagina.size() == size && !result.FUrlResultado.empty()
                && !result.FUrlPDF.empty();
            if (!ok)
                std::fprintf(stderr, "bench_answer: %s: %s (%zu bytes)\n", framing.c_str(),
                             result.ErrorMessage().c_str(), result.FPagina.size());
        }
        ::close(donePipe[1]);
        ::waitpid(child, nullptr, 0);
        ::close(portPipe[0]);

        const double extraMiB = static_cast<double>(peakKiB - startKiB) / 1024.0;
        const double ratio = extraMiB / static_cast<double>(mebibytes);
        std::printf("  %-18s peak %+8.1f MiB  = %.2f x the answer%s\n", framing.c_str(), extraMiB,
                    ratio, ok ? "" : "  (failed)");
        if (!ok || ratio >= 1.5)
            status = 1;
    }
    std::remove((std::string(folder) + "/trv.html").c_str());
    std::remove(track.c_str());
    ::rmdir(folder);
    return status;
}
