// SPDX-License-Identifier: MIT
#pragma once

// The HTTP engine behind one small seam: routes and hooks take and give our own Request and
// Response (http_types.h). http_server.cpp runs it on Boost.Beast and Boost.Asio and, with
// its request parser (http_request_parser.h), is all that knows those libraries.
//
// Connections are asynchronous on one thread: a connection that waits for its client costs
// no thread. The routes' handlers run on a work pool of bounded size and queue, so a slow
// client never holds a thread that analyses tracks, and an overload is answered 503.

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
    std::size_t maxHeadBytes = std::size_t(16) * 1024;
    // Header lines of one request; 431 beyond.
    std::size_t maxHeaderLines = 100;
    // From the connection's start (or the previous answer) to the head's end; the connection
    // is closed when the head has not arrived by then.
    std::chrono::milliseconds headDeadline {10'000};
    // Each read of a body must bring bytes within this; else the upload counts as lost.
    std::chrono::milliseconds bodyReadDeadline {30'000};
    // Writing one answer.
    std::chrono::milliseconds writeDeadline {60'000};
    // After the last answer on a connection, unread bytes of the client are taken and thrown
    // away for this long (at most lingerBytes), so that closing does not reset the connection
    // before the client has read its answer.
    std::chrono::milliseconds lingerDeadline {2'000};
    std::size_t lingerBytes = 1u << 20;
    // Threads of the work pool (0: one per core) and jobs that may wait for one; 503 beyond.
    std::size_t workers = 0;
    std::size_t maxQueuedJobs = 256;
};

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
    // its head arrived. Called on the engine's thread.
    using Logger = std::function<void(const std::string &method, const std::string &path,
                                      int status, double milliseconds)>;

    explicit HttpServer(const HttpLimits &limits);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // pattern: a regular expression the whole path must match. Register before run().
    // A GET route answers HEAD too; a body sent to it is refused (413) unread.
    void get(const std::string &pattern, Handler handler);
    // A POST whose body is read as a multipart form as it arrives (decoded of its
    // Content-Encoding: gzip, deflate, br); the bytes of `field` go to the handler's upload,
    // the values of smallFields to its FormRead.
    void postForm(const std::string &pattern, const std::string &field, FormHandler handler,
                  std::vector<std::string> smallFields = {});

    void setAdmission(Admission admission);
    void setStatusPage(StatusPage page);
    void setFailurePage(FailurePage page);
    void setLogger(Logger logger);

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
    // The work pool's threads that run() starts: HttpLimits::workers, 0 made one per core.
    std::size_t workers() const;
    // True while run() is serving.
    bool isRunning() const;

private:
    std::unique_ptr<HttpEngine> m_engine;
};

} // namespace torvel
