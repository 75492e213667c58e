// SPDX-License-Identifier: MIT
// HttpServer on cpp-httplib 0.11 (Debian 12's): the one file that knows the library.
#include "http_server.h"

#include "form_body.h"
#include "request_rules.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>

#include <httplib.h>

namespace torvel {
namespace {

using Clock = std::chrono::steady_clock;

// When the request being answered on this thread began: httplib serves one connection,
// and so one request at a time, on each pool thread.
thread_local std::optional<Clock::time_point> requestStart;

Request requestOf(const httplib::Request &req)
{
    Request request;
    request.method = req.method;
    request.path = req.path;
    request.version = req.version;
    for (const auto &header : req.headers) {
        // httplib files the peer's and its own address among the headers.
        if (header.first != "REMOTE_ADDR" && header.first != "REMOTE_PORT"
            && header.first != "LOCAL_ADDR" && header.first != "LOCAL_PORT")
            request.headers.push_back(header);
    }
    request.params.assign(req.params.begin(), req.params.end());
    return request;
}

void answer(const Response &from, httplib::Response &to)
{
    to.status = from.status;
    for (const auto &[name, value] : from.headers)
        to.set_header(name, value);
    if (!from.body.empty() || !from.contentType.empty())
        to.set_content(from.body, from.contentType);
}

// The Connection header of an answer, replacing one set before; none when httplib's own
// is right (request_rules.h says when).
void setConnection(const httplib::Request &req, httplib::Response &res, bool closing)
{
    res.headers.erase("Connection");
    if (const auto connection
        = connectionHeaderFor(req.version, req.get_header_value("Connection"), closing))
        res.set_header("Connection", *connection);
}

// httplib 0.11 hands a multipart/form-data body (its Content-Type beginning exactly so) only
// to its own part parser, and throws when asked for the raw bytes: such a body is read part
// by part. A failed read cannot tell a malformed form from a client that went away.
FormRead readParts(const httplib::Request &req, const httplib::ContentReader &reader,
                   const std::string &field, std::size_t maxBodyBytes, const ByteSink &sink)
{
    FormRead read;
    if (!formDataBoundary(req.get_header_value("Content-Type"))) {
        read.outcome = FormOutcome::NotAForm;
        return read;
    }
    bool inField = false;
    std::size_t bytes = 0;
    const bool whole = reader(
        [&](const httplib::MultipartFormData &part) {
            inField = !read.found && part.name == field;
            if (inField) {
                read.found = true;
                read.fileName = part.filename;
            }
            return true;
        },
        [&](const char *data, std::size_t size) {
            bytes += size;
            if (bytes > maxBodyBytes)
                return false;
            if (inField)
                sink(data, size);
            return true;
        });
    if (bytes > maxBodyBytes) {
        read.outcome = FormOutcome::TooLarge;
    } else if (!whole) {
        read.outcome = FormOutcome::Malformed;
        read.problem = "it ends early or its parts are badly framed";
    }
    return read;
}

// Any other body comes as sent (decoded of its Content-Encoding): our own reader frames it.
FormRead readRaw(const httplib::Request &req, const httplib::ContentReader &reader,
                 const std::string &field, std::size_t maxBodyBytes, const ByteSink &sink)
{
    FormBody body(req.get_header_value("Content-Type"), field, maxBodyBytes, sink);
    const bool whole
        = reader([&body](const char *data, std::size_t size) { return body.feed(data, size); });
    return body.finish(whole);
}

} // namespace

struct HttpServer::Impl
{
    explicit Impl(const HttpLimits &l) : limits(l) { }

    HttpLimits limits;
    httplib::Server server;
    Admission admission;
    std::atomic<bool> running {false};
    std::atomic<bool> stopRequested {false};
};

HttpServer::HttpServer(const HttpLimits &limits) : m_impl(std::make_unique<Impl>(limits))
{
    httplib::Server &server = m_impl->server;
    server.set_payload_max_length(limits.maxBodyBytes);
    // A client of HTTP/1.0 may keep the connection for its redirect; allow plenty of
    // requests on one so that httplib seldom closes after saying it would not.
    server.set_keep_alive_max_count(limits.keepAliveRequests);

    // httplib 0.11 makes none of the admission checks itself.
    server.set_expect_100_continue_handler([this](const httplib::Request &req,
                                                  httplib::Response &res) {
        requestStart = Clock::now();
        const auto refusal = m_impl->admission ? m_impl->admission(requestOf(req)) : std::nullopt;
        if (!refusal)
            return 100;
        answer(*refusal, res);
        setConnection(req, res, true);
        return refusal->status;
    });
    server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        requestStart = Clock::now();
        const auto refusal = m_impl->admission ? m_impl->admission(requestOf(req)) : std::nullopt;
        if (refusal)
            answer(*refusal, res);
        setConnection(req, res, refusal.has_value());
        return refusal ? httplib::Server::HandlerResponse::Handled
                       : httplib::Server::HandlerResponse::Unhandled;
    });
}

HttpServer::~HttpServer()
{
    stop();
}

void HttpServer::get(const std::string &pattern, Handler handler)
{
    m_impl->server.Get(
        pattern,
        [handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
            answer(handler(requestOf(req)), res);
        });
}

void HttpServer::postForm(const std::string &pattern, FormHandler handler)
{
    const std::size_t maxBodyBytes = m_impl->limits.maxBodyBytes;
    m_impl->server.Post(
        pattern,
        [handler = std::move(handler), maxBodyBytes](const httplib::Request &req,
                                                     httplib::Response &res,
                                                     const httplib::ContentReader &reader) {
            bool unread = false; // the body was not read to its end
            const FormReader readForm = [&](const std::string &field, const ByteSink &sink) {
                const bool parts = req.is_multipart_form_data();
                const FormRead read = parts ? readParts(req, reader, field, maxBodyBytes, sink)
                                            : readRaw(req, reader, field, maxBodyBytes, sink);
                // httplib's part parser stops at a fault; our reader reads on to the end.
                unread = read.outcome == FormOutcome::TooLarge
                    || (parts && read.outcome != FormOutcome::Complete);
                return read;
            };
            answer(handler(requestOf(req), readForm), res);
            if (unread)
                setConnection(req, res, true);
        });
}

void HttpServer::setAdmission(Admission admission)
{
    m_impl->admission = std::move(admission);
}

void HttpServer::setStatusPage(StatusPage page)
{
    m_impl->server.set_error_handler(
        [page = std::move(page)](const httplib::Request &, httplib::Response &res) {
            if (res.body.empty())
                answer(page(res.status), res);
        });
}

void HttpServer::setFailurePage(FailurePage page)
{
    m_impl->server.set_exception_handler([page = std::move(page)](const httplib::Request &req,
                                                                  httplib::Response &res,
                                                                  std::exception_ptr ep) {
        std::string what = "unknown exception";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) { }
        answer(page(requestOf(req), what), res);
    });
}

void HttpServer::setLogger(Logger logger)
{
    m_impl->server.set_logger([logger = std::move(logger)](const httplib::Request &req,
                                                           const httplib::Response &res) {
        double ms = 0;
        if (requestStart)
            ms = std::chrono::duration<double, std::milli>(Clock::now() - *requestStart).count();
        requestStart.reset();
        logger(req.method, req.path, res.status, ms);
    });
}

int HttpServer::bind(const std::string &host, int port)
{
    if (port == 0)
        return m_impl->server.bind_to_any_port(host);
    return m_impl->server.bind_to_port(host, port) ? port : -1;
}

// httplib's stop() does nothing until listening has begun, so a stop that comes just
// before run() (a signal at start-up, a short test) is remembered and honoured.
bool HttpServer::run()
{
    m_impl->running = true;
    if (m_impl->stopRequested) {
        m_impl->running = false;
        return true;
    }
    const bool served = m_impl->server.listen_after_bind();
    m_impl->running = false;
    return served;
}

void HttpServer::stop()
{
    m_impl->stopRequested = true;
    while (m_impl->running && !m_impl->server.is_running())
        std::this_thread::yield();
    m_impl->server.stop();
}

bool HttpServer::isRunning() const
{
    return m_impl->server.is_running();
}

} // namespace torvel
