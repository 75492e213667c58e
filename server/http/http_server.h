// SPDX-License-Identifier: MIT
#pragma once

// The HTTP engine behind one small seam: routes and hooks take and give our own Request and
// Response (http_types.h). http_server.cpp and http_connection.cpp run it on Boost.Beast and
// Boost.Asio and, with its request parser (http_request_parser.h), are all that knows those
// libraries.
//
// Connections are asynchronous on a few connection threads, each running an io_context of
// its own: a connection that waits for its client costs no thread, and a connection thread
// never waits for a disk or a store. The routes' handlers run on a work pool of bounded size
// and queue, so a slow client never holds a thread that analyses tracks, and an overload is
// answered 503; the quick routes (a health check, metrics, pages held in memory) run on a
// small pool of their own, so that they are answered whatever the work pool has queued.
//
// No client can hold the engine: connections are bounded (at the bound the oldest idle one,
// else the oldest incomplete upload, is closed for a newcomer), uploads in all and per
// client are bounded, and every wait on a client has a deadline, a body's growing with its
// declared length.

#include "http_types.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace torvel {

// Everything a client controls is bounded here; each limit is enforced where its comment says.
struct HttpLimits
{
    // The body as it comes out of its Content-Encoding (Content-Length itself is checked by
    // the admission hook).
    std::size_t maxBodyBytes = 64u << 20;
    // Requests on one kept connection; the last answer says "Connection: close".
    std::size_t keepAliveRequests = 100;
    // The whole head, request line to blank line; 431 beyond.
    std::size_t maxHeadBytes = std::size_t {16} * 1024;
    // Header lines of one request; 431 beyond.
    std::size_t maxHeaderLines = 100;
    // From the connection's start (or the previous answer) to the head's end; the connection
    // is closed when the head has not arrived by then.
    std::chrono::milliseconds headDeadline {10'000};
    // Each read of a body must bring bytes within this; else the upload counts as lost.
    std::chrono::milliseconds bodyReadDeadline {30'000};
    // The whole body, from its head's arrival: bodyDeadline and one second more for each
    // bodyBytesPerSecond of its declared length (60 s + 1 s per 64 KiB: a 64 MiB upload gets
    // 17 minutes, at least 64 KiB/s); a body not whole by then is lost. Time the engine
    // spends waiting for the upload's own disk does not count.
    std::chrono::milliseconds bodyDeadline {60'000};
    std::size_t bodyBytesPerSecond = std::size_t {64} * 1024;
    // Writing one answer.
    std::chrono::milliseconds writeDeadline {60'000};
    // After the last answer on a connection, unread bytes of the client are taken and thrown
    // away for this long (at most lingerBytes), so that closing does not reset the connection
    // before the client has read its answer.
    std::chrono::milliseconds lingerDeadline {2'000};
    std::size_t lingerBytes = 1u << 20;
    // Threads of the work pool (0: one per usable CPU, usable_cpus.h) and jobs that may wait
    // for one; 503 beyond.
    std::size_t workers = 0;
    std::size_t maxQueuedJobs = 256;
    // Threads of the quick routes' pool and the jobs that may wait for one; 503 beyond.
    std::size_t quickWorkers = 2;
    std::size_t maxQueuedQuickJobs = 64;
    // Threads that run the connections (0: one per four usable CPUs, at least one).
    std::size_t connectionThreads = 0;
    // What each read of a body may bring at once: the buffer a connection holds while it
    // reads a body, given back once the body is read.
    std::size_t bodyBufferBytes = std::size_t {64} * 1024;
    // Connections open at once. 0: as many as the descriptors allow, half of what the soft
    // limit leaves beyond reservedDescriptors (each connection may need one more for its
    // upload's file); a number given is held to that too. At the bound, a new connection
    // closes the oldest idle one, else the oldest one whose request's body is incomplete;
    // when every one is being answered the newcomer gets 503 with Retry-After.
    std::size_t maxConnections = 0;
    std::size_t reservedDescriptors = 64;
    // Uploads (form requests) from their head to their answer, in all and from one client
    // address (clientAddress, client_address.h; 0: no bound). Beyond the first, the oldest
    // incomplete upload is closed for the new one, or the new one is answered 503 with
    // Retry-After when none is incomplete; beyond the second, 429 with Retry-After.
    std::size_t maxUploads = 1024;
    std::size_t uploadsPerClient = 4;
    // Peers whose X-Forwarded-For names the client (the proxies in front of the service).
    std::vector<std::string> trustedProxies {"127.0.0.1", "::1"};
    // How long accepting pauses when the process has no descriptor left for a connection.
    std::chrono::milliseconds acceptPause {100};
};

// Where a GET route's handler runs: the work pool, or the quick routes' pool for answers that
// need no work (held in memory, or a check bounded by its own deadline).
enum class Lane { Work, Quick };

class Metrics;
struct HttpEngine; // the loop, routes and hooks behind an HttpServer (http_server.cpp)

class HttpServer
{
public:
    using Handler = std::function<Response(const Request &)>;
    // Runs on a form route's head, before its body: where the route's field goes.
    using FormHandler = std::function<std::unique_ptr<FormUpload>(const Request &head)>;
    // Runs on a request's head before any body byte is read, also before an "Expect:
    // 100-continue" is answered. A response refuses the request; the client is then told to
    // close, as its unread body would otherwise be taken for further requests.
    using Admission = std::function<std::optional<Response>(const Request &head)>;
    // The page of an answer of status 400 or more that has no body of its own: an unknown
    // path, a request the engine refused, a handler that set a status only.
    using StatusPage = std::function<Response(int status)>;
    // The answer when a handler threw; what is the exception's message.
    using FailurePage = std::function<Response(const Request &, const std::string &what)>;
    // Once per answer: the request's method and path (no query), status, milliseconds since
    // its head arrived. Called on a connection thread.
    using Logger = std::function<void(const std::string &method, const std::string &path,
                                      int status, double milliseconds)>;
    // An event of the engine itself, worth a line of the log: running out of descriptors
    // (once per episode) and getting them back.
    using Notice = std::function<void(const std::string &line)>;

    explicit HttpServer(const HttpLimits &limits);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // pattern: a regular expression the whole path must match; it also names the route in
    // the metrics. Register before run(). A GET route answers HEAD too; a body sent to it is
    // refused (413) unread. A Quick route's handler must never wait long.
    void get(const std::string &pattern, Handler handler, Lane lane = Lane::Work);
    // A POST whose body is read as a multipart form as it arrives (decoded of its
    // Content-Encoding: gzip, deflate, br); the bytes of `field` go to the handler's upload,
    // the values of smallFields to its FormRead.
    void postForm(const std::string &pattern, const std::string &field, FormHandler handler,
                  std::vector<std::string> smallFields = {});

    void setAdmission(Admission admission);
    void setStatusPage(StatusPage page);
    void setFailurePage(FailurePage page);
    void setLogger(Logger logger);
    void setNotice(Notice notice);
    // The engine's counters, for the service to add its own to and to serve (metrics.h):
    // requests by route and status, their latency, bytes received, connections open,
    // uploads in progress, the work queue's depth.
    Metrics &metrics();

    // Binds and listens on host:port (port 0: any free one) with the system's largest
    // backlog. Returns the bound port, or -1 on failure.
    int bind(const std::string &host, int port);
    // Serves on the calling thread until stop(); expects a successful bind(). False when
    // serving failed.
    bool run();
    // Safe from any thread, also before run() has begun; run() returns soon after.
    void stop();
    // Safe from any thread: stops accepting connections at once and lets the requests in
    // progress finish (a request whose head arrives meanwhile is served, its connection then
    // closed); run() returns once none is left, or after `limit` at the latest, when the
    // answers still missing are dropped with their connections.
    void drain(std::chrono::milliseconds limit);
    // The work pool's threads that run() starts: HttpLimits::workers, 0 made one per usable CPU.
    std::size_t workers() const;
    // The threads of both pools that run() starts: the most that may run handlers at once.
    std::size_t handlerThreads() const;
    // True while run() is serving.
    bool isRunning() const;

private:
    std::unique_ptr<HttpEngine> m_engine;
};

} // namespace torvel
