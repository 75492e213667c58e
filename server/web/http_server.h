// SPDX-License-Identifier: MIT
#pragma once

// The HTTP engine behind one small seam: routes and hooks take and give our own Request and
// Response (http_types.h). http_server.cpp runs it on cpp-httplib and is the only file that
// knows that library; another engine replaces that one file.

#include "http_types.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace torvel {

struct HttpLimits
{
    // Content-Length is checked by the admission hook; this bounds what a Content-Encoding
    // expands a body into.
    std::size_t maxBodyBytes = 64u << 20;
    // Requests on one kept-alive connection before the engine closes it.
    std::size_t keepAliveRequests = 100;
};

// Serves requests on a pool of threads, one connection (and so one request) at a time on each.
class HttpServer
{
public:
    using Handler = std::function<Response(const Request &)>;
    using FormHandler = std::function<Response(const Request &, const FormReader &)>;
    // Runs on a request's head before any body byte is read, also before an "Expect:
    // 100-continue" is answered. A response refuses the request; the client is then told to
    // close, as its unread body would otherwise be taken for further requests.
    using Admission = std::function<std::optional<Response>(const Request &head)>;
    // The page of an answer of status 400 or more that has no body of its own: an unknown
    // path, a request the engine could not parse, a handler that set a status only.
    using StatusPage = std::function<Response(int status)>;
    // The answer when a handler threw; what is the exception's message.
    using FailurePage = std::function<Response(const Request &, const std::string &what)>;
    // Once per answer: the request's method and path (no query), status, milliseconds since
    // its head arrived.
    using Logger = std::function<void(const std::string &method, const std::string &path,
                                      int status, double milliseconds)>;

    explicit HttpServer(const HttpLimits &limits);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // pattern: a regular expression the whole path must match. Register before run().
    void get(const std::string &pattern, Handler handler);
    // A POST whose body the handler reads as a form, as it arrives.
    void postForm(const std::string &pattern, FormHandler handler);

    void setAdmission(Admission admission);
    void setStatusPage(StatusPage page);
    void setFailurePage(FailurePage page);
    void setLogger(Logger logger);

    // Binds host:port (port 0: any free one). Returns the bound port, or -1 on failure.
    int bind(const std::string &host, int port);
    // Serves until stop(); expects a successful bind(). False when serving failed.
    bool run();
    // Safe from any thread, also before run() has begun; run() returns soon after.
    void stop();
    // True while run() is accepting connections.
    bool isRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace torvel
