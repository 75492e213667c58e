// SPDX-License-Identifier: MIT
#pragma once

// What the connections of an HttpServer share: limits, routes, hooks, the pools, the
// connection threads' io_contexts, the table of connections and the metrics. Part of the
// engine: only http_server.cpp and http_connection.cpp use it.

#include "connection_table.h"
#include "descriptor_limit.h"
#include "http_server.h"
#include "metrics.h"
#include "work_pool.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace torvel {

struct Route
{
    std::regex pattern;
    std::string label; // the pattern as registered: the route's name in the metrics
    HttpServer::Handler get; // set for a GET route
    HttpServer::FormHandler form; // set for a form route
    std::string field;
    std::vector<std::string> smallFields;
    Lane lane = Lane::Work;
};

struct HttpEngine
{
    using Clock = std::chrono::steady_clock;

    explicit HttpEngine(const HttpLimits &l);

    const Route *find(const std::string &method, const std::string &path) const;
    Response statusAnswer(int status) const;
    // statusAnswer with Retry-After: an overload or a bound, the request may come again.
    Response busyAnswer(int status) const;
    // The handler's answer, or the failure page when it threw.
    Response guarded(const Request &req, const std::function<Response()> &work) const;
    // Runs work on the route's pool; false when its queue is full.
    bool submit(Lane lane, std::function<void()> work);
    // Counts an answer in the metrics and logs it. route: null for a request no route took.
    void recordAnswer(const Route *route, const Request &req, int status, double ms);
    void notice(const std::string &line) const;

    void describeMetrics();
    void accept();
    void onAccepted(const boost::system::error_code &ec, boost::asio::ip::tcp::socket socket);
    boost::asio::io_context &nextContext();
    void beginDrain(Clock::time_point deadline);
    void awaitDrained(Clock::time_point deadline);
    void stopContexts();

    HttpLimits limits;
    std::size_t connectionCap = 0; // set by run() from the limits and the descriptors
    Metrics metrics;
    ConnectionTable table;
    // Requests from their head's arrival until their answer is written or their connection
    // is dropped; and whether a drain has begun.
    std::atomic<std::size_t> inFlight {0};
    std::atomic<bool> draining {false};
    std::vector<Route> routes;
    HttpServer::Admission admission;
    HttpServer::StatusPage statusPage;
    HttpServer::FailurePage failurePage;
    HttpServer::Logger logger;
    HttpServer::Notice noticeHook;
    std::unique_ptr<WorkPool> pool;
    std::unique_ptr<WorkPool> quickPool;
    std::atomic<bool> running {false};
    // Running out of descriptors, on the acceptor's thread only: an episode lasts until
    // accepting has gone on for a second without running out again.
    SpareDescriptors spares {2};
    bool outOfDescriptors = false;
    Clock::time_point lastRunOut;

    // Destroyed before everything above: the connections still pending in them go with them,
    // and they use the table, the counters and the hooks on their way out.
    std::vector<std::unique_ptr<boost::asio::io_context>> contexts; // [0] runs the acceptor
    std::size_t nextContextIndex = 0;
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::steady_timer acceptPause;
    boost::asio::steady_timer drainTimer;
};

} // namespace torvel
