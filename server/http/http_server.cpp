// SPDX-License-Identifier: MIT
// HttpServer on Boost.Beast over Boost.Asio (Debian 12's 1.74): a few connection threads,
// each running an io_context of its own, one HttpConnection per client (http_connection.h),
// the handlers on two WorkPools.
#include "http_server.h"

#include "descriptor_limit.h"
#include "http_connection.h"
#include "http_engine.h"
#include "usable_cpus.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/status.hpp>

#include <exception>
#include <thread>

namespace torvel {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// What the engine answers when the service gave no status page.
Response plainStatus(int status)
{
    // Uses Beast's reason phrase for the status plus a newline as the body, so 503 becomes
    // "Service Unavailable\n" in plain UTF-8 text.
    Response res(status);
    res.setContent(std::string(http::obsolete_reason(http::int_to_status(status))) + "\n",
                   "text/plain; charset=utf-8");
    return res;
}

// An explicit thread count wins; otherwise a quarter of the usable CPUs, rounded down and at least
// one. For example, 8 CPUs give 2 threads and 3 CPUs give 1.
std::size_t connectionThreadsFor(const HttpLimits &limits)
{
    if (limits.connectionThreads > 0)
        return limits.connectionThreads;
    return std::max<std::size_t>(1, usableCpus() / 4);
}

// Each io_context gets the concurrency hint 1, which matches run(): it gives each context exactly
// one thread.
std::vector<std::unique_ptr<net::io_context>> makeContexts(std::size_t count)
{
    std::vector<std::unique_ptr<net::io_context>> contexts;
    for (std::size_t i = 0; i < count; ++i)
        contexts.push_back(std::make_unique<net::io_context>(1));
    return contexts;
}

// The connections the descriptors allow: half of what the soft limit leaves beyond the
// reserve, since an upload may hold a file besides its connection.
std::size_t connectionCapFor(const HttpLimits &limits)
{
    // With a soft limit of 1024 and a reserve of 64, spare is 960 and allowed is 480, and a
    // maxConnections of 1000 is held to 480. A limit at or below the reserve falls back to a spare
    // of 2, which allows one connection.
    const std::size_t descriptors = descriptorLimit();
    const std::size_t spare
        = descriptors > limits.reservedDescriptors ? descriptors - limits.reservedDescriptors : 2;
    const std::size_t allowed = std::max<std::size_t>(1, spare / 2);
    return limits.maxConnections == 0 ? allowed : std::min(limits.maxConnections, allowed);
}

bool isOutOfDescriptors(const beast::error_code &ec)
{
    // Covers both the per-process descriptor limit and the system-wide one.
    return ec == net::error::no_descriptors
        || ec == beast::errc::make_error_code(beast::errc::too_many_files_open_in_system);
}

} // namespace

// The acceptor, the accept pause and the drain timer all live on the first context, so accepting,
// pausing and drain polling run on the thread that calls run(). Metrics are described here, so
// they exist before run().
HttpEngine::HttpEngine(const HttpLimits &l)
    : limits(l),
      contexts(makeContexts(connectionThreadsFor(l))),
      acceptor(*contexts.front()),
      acceptPause(*contexts.front()),
      drainTimer(*contexts.front())
{
    describeMetrics();
}

void HttpEngine::describeMetrics()
{
    metrics.counter("torvel_http_requests_total", "Requests answered, by route and status.");
    metrics.histogram("torvel_http_request_duration_seconds",
                      "From a request's head to its answer, by route.", Metrics::secondsBuckets());
    metrics.counter("torvel_http_received_bytes_total",
                    "Bytes of requests read, heads and bodies.");
    // The gauges are callbacks read when the metrics are collected; the queue depth reads 0 until
    // run() has made the pool.
    metrics.gauge("torvel_http_connections_open", "Connections open now.",
                  [this] { return double(table.open()); });
    metrics.gauge("torvel_http_uploads_in_progress",
                  "Uploads from their head to their answer, now.",
                  [this] { return double(table.uploads()); });
    metrics.gauge("torvel_work_queue_depth", "Jobs waiting for a thread of the work pool, now.",
                  [this] { return pool ? double(pool->queued()) : 0.0; });
    metrics.counter("torvel_http_evicted_connections_total",
                    "Idle connections or incomplete uploads closed to make room for newcomers.");
    metrics.counter("torvel_http_refused_connections_total",
                    "Connections answered 503 at once: every open one was busy.");
    metrics.counter("torvel_http_refused_uploads_total",
                    "Uploads refused from their head by the bounds on uploads, by reason.");
    metrics.counter("torvel_http_body_deadlines_total",
                    "Uploads dropped because their body did not arrive in time.");
    metrics.counter("torvel_http_descriptor_exhaustions_total",
                    "Times accepting found no descriptor left.");
}

const Route *HttpEngine::find(const std::string &method, const std::string &path) const
{
    // HEAD looks up GET routes; any method other than GET, HEAD or POST finds no route. Routes are
    // tried in registration order and the first whose pattern matches the whole path wins.
    const bool get = method == "GET" || method == "HEAD";
    if (!get && method != "POST")
        return nullptr;
    for (const Route &route : routes) {
        if ((get ? bool(route.get) : bool(route.form)) && std::regex_match(path, route.pattern))
            return &route;
    }
    return nullptr;
}

Response HttpEngine::statusAnswer(int status) const
{
    return statusPage ? statusPage(status) : plainStatus(status);
}

Response HttpEngine::busyAnswer(int status) const
{
    Response busy = statusAnswer(status);
    // The client is asked to wait five seconds before trying again.
    busy.addHeader("Retry-After", "5");
    return busy;
}

Response HttpEngine::guarded(const Request &req, const std::function<Response()> &work) const
{
    // A std::exception passes its message to the failure page; any other thrown type passes
    // "unknown exception". If the failure page itself throws, a plain 500 is the answer.
    std::string what = "unknown exception";
    try {
        return work();
    } catch (const std::exception &e) {
        what = e.what();
    } catch (...) { }
    try {
        return failurePage ? failurePage(req, what) : plainStatus(500);
    } catch (...) {
        return plainStatus(500);
    }
}

bool HttpEngine::submit(Lane lane, std::function<void()> work)
{
    // Returns false before run() has made the pools, or when the pool's trySubmit refuses the job.
    WorkPool *target = lane == Lane::Quick ? quickPool.get() : pool.get();
    return target && target->trySubmit(std::move(work));
}

void HttpEngine::recordAnswer(const Route *route, const Request &req, int status, double ms)
{
    // Never the raw path: a label per path a client makes up would grow without bound.
    const std::string routeLabel = Metrics::label("route", route ? route->label : "none");
    metrics.add("torvel_http_requests_total",
                routeLabel + "," + Metrics::label("status", std::to_string(status)));
    metrics.observe("torvel_http_request_duration_seconds", routeLabel, ms / 1000.0);
    if (logger)
        logger(req.method, req.path, status, ms);
}

void HttpEngine::notice(const std::string &line) const
{
    if (noticeHook)
        noticeHook(line);
}

// Round robin over the contexts: with three of them, connections go to 0, 1, 2, 0, and so on.
net::io_context &HttpEngine::nextContext()
{
    net::io_context &context = *contexts[nextContextIndex];
    nextContextIndex = (nextContextIndex + 1) % contexts.size();
    return context;
}

void HttpEngine::accept()
{
    // Passing a context makes the accepted socket belong to that context, so the connection's I/O
    // runs on its thread while accepting stays on the first.
    acceptor.async_accept(nextContext(), [this](beast::error_code ec, tcp::socket socket) {
        onAccepted(ec, std::move(socket));
    });
}

void HttpEngine::onAccepted(const beast::error_code &ec, tcp::socket socket)
{
    // An aborted accept or a closed acceptor (stop or drain) ends the accept loop, because nothing
    // re-arms it.
    if (ec == net::error::operation_aborted || !acceptor.is_open())
        return;
    if (isOutOfDescriptors(ec)) {
        // The spares let the process log and close connections now. Logged once per
        // episode; the oldest idle connections give their descriptors back, and the next
        // attempt waits a little rather than spin on a full table.
        spares.release();
        lastRunOut = Clock::now();
        if (!outOfDescriptors) {
            outOfDescriptors = true;
            metrics.add("torvel_http_descriptor_exhaustions_total");
            notice("out of file descriptors (" + std::to_string(descriptorLimit())
                   + " allowed): accepting paused, idle connections closed");
        }
        constexpr int kFreedPerPause = 16;
        // Closes up to 16 connections per failed attempt, stopping early once evictOldest has
        // nothing left to close.
        for (int i = 0; i < kFreedPerPause && table.evictOldest(false); ++i) { }
    }
    // Any accept error, not just running out of descriptors, retries after acceptPause. A
    // cancelled wait (beginDrain cancels it) does not accept again.
    if (ec) {
        acceptPause.expires_after(limits.acceptPause);
        acceptPause.async_wait([this](beast::error_code waited) {
            if (!waited)
                accept();
        });
        return;
    }
    // The recovery notice needs the spares restored and a second since the last exhaustion, so an
    // accept that succeeds between failures near the limit does not log a recovery each time.
    const bool spared = spares.restore();
    if (outOfDescriptors && spared && Clock::now() - lastRunOut >= std::chrono::seconds(1)) {
        outOfDescriptors = false;
        notice("file descriptors available again: accepting");
    }
    beast::error_code ignored;
    // Disables Nagle's algorithm so small answers go out at once; failing to set the option is
    // ignored.
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<HttpConnection>(std::move(socket), *this);
    // At the bound a newcomer takes the place of the oldest connection doing nothing for
    // anyone; when every one is busy it is told so.
    const bool room = table.open() < connectionCap || table.evictOldest();
    // join() runs here, on the accepting thread, before the next accept, so the next check of
    // table.open() already counts this connection.
    if (room)
        connection->join();
    // start() or refuse() is posted to the connection's own executor, so all of its work runs on
    // the thread of its context.
    net::post(connection->executor(), [connection, room] {
        if (room)
            connection->start();
        else
            connection->refuse();
    });
    accept();
}

// Runs on the first context, posted there by drain(). Closing the acceptor makes the pending
// accept finish with operation_aborted, and cancelling the pause keeps a pending retry from
// accepting again.
void HttpEngine::beginDrain(Clock::time_point deadline)
{
    draining = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    acceptPause.cancel();
    awaitDrained(deadline);
}

void HttpEngine::awaitDrained(Clock::time_point deadline)
{
    // Polls every 20 ms until no request is in flight or the deadline passes. With a limit of 5 s
    // that is at most about 250 polls, after which every context stops and run() returns.
    if (inFlight == 0 || Clock::now() >= deadline) {
        stopContexts();
        return;
    }
    drainTimer.expires_after(std::chrono::milliseconds(20));
    drainTimer.async_wait([this, deadline](beast::error_code) { awaitDrained(deadline); });
}

void HttpEngine::stopContexts()
{
    for (const auto &context : contexts)
        context->stop();
}

HttpServer::HttpServer(const HttpLimits &limits)
    : m_engine(std::make_unique<HttpEngine>(limits)) { }

HttpServer::~HttpServer()
{
    // The pools exist only once run() has made them, so they may be null here.
    stop();
    if (m_engine->pool)
        m_engine->pool->stop();
    if (m_engine->quickPool)
        m_engine->quickPool->stop();
}

void HttpServer::get(const std::string &pattern, Handler handler, Lane lane)
{
    // A GET route has no form handler, field or small fields; the pattern text is kept as the
    // route's metrics label. An invalid pattern makes std::regex throw.
    m_engine->routes.push_back(
        Route {std::regex(pattern), pattern, std::move(handler), nullptr, {}, {}, lane});
}

void HttpServer::postForm(const std::string &pattern, const std::string &field, FormHandler handler,
                          std::vector<std::string> smallFields)
{
    // Form routes always run on the work lane.
    m_engine->routes.push_back(Route {std::regex(pattern), pattern, nullptr, std::move(handler),
                                      field, std::move(smallFields), Lane::Work});
}

void HttpServer::setAdmission(Admission admission)
{
    m_engine->admission = std::move(admission);
}

void HttpServer::setStatusPage(StatusPage page)
{
    m_engine->statusPage = std::move(page);
}

void HttpServer::setFailurePage(FailurePage page)
{
    m_engine->failurePage = std::move(page);
}

void HttpServer::setLogger(Logger logger)
{
    m_engine->logger = std::move(logger);
}

void HttpServer::setNotice(Notice notice)
{
    m_engine->noticeHook = std::move(notice);
}

Metrics &HttpServer::metrics()
{
    return m_engine->metrics;
}

int HttpServer::bind(const std::string &host, int port)
{
    beast::error_code ec;
    tcp::resolver resolver(*m_engine->contexts.front());
    // Resolves with the passive flag and a numeric port, and uses only the first endpoint found.
    const auto found = resolver.resolve(
        host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty())
        return -1;
    const tcp::endpoint endpoint = *found.begin();
    tcp::acceptor &acceptor = m_engine->acceptor;
    // Each step runs only if the previous one succeeded. Any failure closes the acceptor, so a
    // later run() returns false at once.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        beast::error_code ignored;
        acceptor.close(ignored);
        return -1;
    }
    // For port 0 this reports the port the system chose.
    return acceptor.local_endpoint(ec).port();
}

bool HttpServer::run()
{
    HttpEngine &engine = *m_engine;
    if (!engine.acceptor.is_open())
        return false;
    // The connection cap is computed from the descriptor limit in force when run() starts.
    engine.connectionCap = connectionCapFor(engine.limits);
    engine.pool = std::make_unique<WorkPool>(engine.limits.workers, engine.limits.maxQueuedJobs);
    // The quick pool has at least one thread even when quickWorkers is 0.
    engine.quickPool = std::make_unique<WorkPool>(
        std::max<std::size_t>(1, engine.limits.quickWorkers), engine.limits.maxQueuedQuickJobs);
    // The guards keep each context's run() from returning while it has no work, as a context with
    // no connections yet would otherwise do.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    for (const auto &context : engine.contexts)
        guards.push_back(net::make_work_guard(*context));
    engine.accept();
    engine.running = true;
    std::atomic<bool> served {true};
    // A context whose run() throws marks the whole run as failed.
    const auto serve = [&served](net::io_context &context) {
        try {
            context.run();
        } catch (const std::exception &) {
            served = false;
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < engine.contexts.size(); ++i)
        threads.emplace_back([&serve, &engine, i] { serve(*engine.contexts[i]); });
    // The first context runs on the calling thread and the others on new threads.
    serve(*engine.contexts.front());
    // One thread that fails stops them all.
    engine.stopContexts();
    for (std::thread &thread : threads)
        thread.join();
    engine.running = false;
    // Handlers still running finish; their answers are dropped with the connections.
    engine.pool->stop();
    engine.quickPool->stop();
    return served;
}

void HttpServer::stop()
{
    m_engine->stopContexts();
}

void HttpServer::drain(std::chrono::milliseconds limit)
{
    // The deadline counts from the call, not from when beginDrain runs. Posting keeps the acceptor
    // and timers on their own thread.
    const Clock::time_point deadline = Clock::now() + limit;
    net::post(*m_engine->contexts.front(),
              [engine = m_engine.get(), deadline] { engine->beginDrain(deadline); });
}

std::size_t HttpServer::workers() const
{
    return workPoolThreads(m_engine->limits.workers);
}

std::size_t HttpServer::handlerThreads() const
{
    // The quick pool is counted as at least one thread, as run() makes it.
    return workers() + std::max<std::size_t>(1, m_engine->limits.quickWorkers);
}

bool HttpServer::isRunning() const
{
    return m_engine->running;
}

} // namespace torvel
