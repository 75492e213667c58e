// SPDX-License-Identifier: MIT
// HttpServer on Boost.Beast over Boost.Asio (Debian 12's 1.74): one io_context run by the
// thread that calls run(), one Connection object per client, the handlers on a WorkPool.
#include "http_server.h"

#include "ascii.h"
#include "content_decoder.h"
#include "form_body.h"
#include "http_request_parser.h"
#include "request_rules.h"
#include "work_pool.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <atomic>
#include <exception>
#include <regex>
#include <vector>

namespace torvel {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Route
{
    std::regex pattern;
    HttpServer::Handler get; // set for a GET route
    HttpServer::FormHandler form; // set for a form route
    std::string field;
    std::vector<std::string> smallFields;
};

bool isParseError(const beast::error_code &ec)
{
    return ec.category() == http::make_error_code(http::error::bad_method).category();
}

// What the engine answers when the service gave no status page.
Response plainStatus(int status)
{
    Response res(status);
    res.setContent(std::string(http::obsolete_reason(http::int_to_status(status))) + "\n",
                   "text/plain; charset=utf-8");
    return res;
}

} // namespace

// What the connections share: limits, routes, hooks, the pool, the io_context.
struct HttpEngine
{
    explicit HttpEngine(const HttpLimits &l) : limits(l) { }

    const Route *find(const std::string &method, const std::string &path) const;
    Response statusAnswer(int status) const;
    // The handler's answer, or the failure page when it threw.
    Response guarded(const Request &req, const std::function<Response()> &work) const;
    void accept();
    void beginDrain(Clock::time_point deadline);
    void awaitDrained(Clock::time_point deadline);

    HttpLimits limits;
    net::io_context io {1};
    tcp::acceptor acceptor {io};
    net::steady_timer acceptPause {io};
    net::steady_timer drainTimer {io};
    // Requests from their head's arrival until their answer is written or their connection
    // is dropped; and whether a drain has begun. Both changed on the engine's thread.
    std::atomic<std::size_t> inFlight {0};
    bool draining = false;
    std::vector<Route> routes;
    HttpServer::Admission admission;
    HttpServer::StatusPage statusPage;
    HttpServer::FailurePage failurePage;
    HttpServer::Logger logger;
    std::unique_ptr<WorkPool> pool;
    std::atomic<bool> running {false};
};

namespace {

// One client's connection: its requests one after the other, each read, handed to the pool,
// answered; then the next, or a lingering close. Owned by the operations pending on it.
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection(tcp::socket socket, HttpEngine &engine)
        : m_stream(std::move(socket)), m_engine(engine)
    { }
    ~Connection() { setInFlight(false); }

    void start() { readHead(); }

private:
    const HttpLimits &limits() const { return m_engine.limits; }
    void setInFlight(bool inFlight)
    {
        if (inFlight != m_inFlight)
            inFlight ? ++m_engine.inFlight : --m_engine.inFlight;
        m_inFlight = inFlight;
    }

    void readHead();
    void onHead(const beast::error_code &ec, std::size_t bytes);
    void beginForm(const Route &route);
    void readBody();
    void onBody(const beast::error_code &ec);
    void endForm(bool ended);
    void dispatch(std::function<Response()> work);
    // closeAfter: the connection closes after this answer whatever the client asked.
    void answer(Response res, bool closeAfter);
    void onWritten(const beast::error_code &ec);
    void linger();
    void onLingerRead(const beast::error_code &ec, std::size_t bytes);

    beast::tcp_stream m_stream;
    HttpEngine &m_engine;
    beast::flat_buffer m_buffer;
    std::optional<HttpRequestParser> m_parser;
    std::size_t m_requests = 0;

    // The request being served.
    Request m_request;
    Clock::time_point m_start;
    bool m_keepOpen = false;
    std::unique_ptr<FormUpload> m_upload;
    std::unique_ptr<ContentDecoder> m_decoder;
    std::unique_ptr<FormBody> m_form;
    std::unique_ptr<http::response<http::string_body>> m_response;
    std::size_t m_lingered = 0;
    bool m_inFlight = false;
};

void Connection::readHead()
{
    m_parser.emplace(limits().maxHeadBytes, limits().maxHeaderLines);
    m_stream.expires_after(limits().headDeadline);
    http::async_read_header(m_stream, m_buffer, *m_parser,
                            [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                                self->onHead(ec, bytes);
                            });
}

void Connection::onHead(const beast::error_code &ec, std::size_t bytes)
{
    m_start = Clock::now();
    m_request = std::move(m_parser->request());
    if (ec == http::error::header_limit || (!ec && bytes > limits().maxHeadBytes))
        return answer(m_engine.statusAnswer(431), true);
    if (ec == http::error::end_of_stream || ec == http::error::partial_message
        || ec == beast::error::timeout)
        return; // no whole head before the client left or the deadline: nothing to answer
    if (ec && isParseError(ec))
        return answer(m_engine.statusAnswer(400), true);
    if (ec)
        return;
    m_stream.expires_never();
    setInFlight(true);

    ++m_requests;
    m_keepOpen = asksToKeepOpen(m_request.version, m_request.header("Connection"))
        && m_requests < limits().keepAliveRequests && !m_engine.draining;
    if (m_engine.admission) {
        if (auto refusal = m_engine.admission(m_request))
            return answer(std::move(*refusal), true);
    }
    const bool bodyFollows = m_parser->content_length().value_or(0) > 0;
    const Route *route = m_engine.find(m_request.method, m_request.path);
    if (!route)
        return answer(m_engine.statusAnswer(404), bodyFollows);
    if (route->get) {
        if (bodyFollows)
            return answer(m_engine.statusAnswer(413), true);
        return dispatch([handler = route->get, req = m_request] { return handler(req); });
    }
    beginForm(*route);
}

void Connection::beginForm(const Route &route)
{
    m_decoder = ContentDecoder::forEncoding(m_request.header("Content-Encoding"));
    if (!m_decoder)
        return answer(m_engine.statusAnswer(415), true);
    m_upload = route.form(m_request);
    FormUpload *upload = m_upload.get();
    m_form = std::make_unique<FormBody>(
        m_request.header("Content-Type"), route.field, limits().maxBodyBytes,
        [upload](const char *data, std::size_t size) { upload->write(data, size); },
        route.smallFields);
    m_parser->setBodySink([this](const char *data, std::size_t size) {
        return m_decoder->feed(data, size, [this](const char *piece, std::size_t length) {
            return m_form->feed(piece, length);
        });
    });
    if (m_parser->is_done())
        return endForm(true);
    // The refusals are all made: the client may send the body it has held back.
    if (m_request.version == "HTTP/1.1"
        && ascii::equalsIgnoringCase(m_request.header("Expect"), "100-continue")) {
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        m_stream.expires_after(limits().writeDeadline);
        return net::async_write(m_stream, net::buffer(kContinue),
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (!ec)
                                        self->readBody();
                                });
    }
    readBody();
}

void Connection::readBody()
{
    m_stream.expires_after(limits().bodyReadDeadline);
    http::async_read_some(
        m_stream, m_buffer, *m_parser,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
}

void Connection::onBody(const beast::error_code &ec)
{
    if (ec == beast::error::timeout)
        return; // tcp_stream closed the socket: the upload is dropped with this object
    if (!ec && !m_parser->is_done())
        return readBody();
    endForm(!ec);
}

// ended: the body arrived whole. Otherwise it was cut short by the client, by its coding or
// by the body limit, and what is left of it is never read.
void Connection::endForm(bool ended)
{
    FormRead form = m_form->finish(ended || m_parser->bodyStopped());
    if (m_decoder->broken() || (ended && !m_decoder->ended())) {
        form.outcome = FormOutcome::Malformed;
        form.problem = "its Content-Encoding does not decode";
    }
    const bool whole = ended && form.outcome != FormOutcome::TooLarge;
    m_parser->setBodySink(nullptr);
    m_form.reset();
    m_decoder.reset();
    if (!whole)
        m_keepOpen = false;
    std::shared_ptr<FormUpload> upload(std::move(m_upload));
    dispatch([upload, req = m_request, form] { return upload->answer(req, form); });
}

void Connection::dispatch(std::function<Response()> work)
{
    auto self = shared_from_this();
    const bool taken = m_engine.pool->trySubmit([self, work = std::move(work)] {
        Response res = self->m_engine.guarded(self->m_request, work);
        net::post(self->m_stream.get_executor(),
                  [self, res = std::move(res)]() mutable { self->answer(std::move(res), false); });
    });
    if (!taken) {
        Response busy = m_engine.statusAnswer(503);
        busy.addHeader("Retry-After", "5");
        answer(std::move(busy), false);
    }
}

void Connection::answer(Response res, bool closeAfter)
{
    if (closeAfter)
        m_keepOpen = false;
    if (res.status >= 400 && res.body.empty() && res.contentType.empty())
        res = Response(m_engine.statusAnswer(res.status));
    m_response = std::make_unique<http::response<http::string_body>>();
    http::response<http::string_body> &out = *m_response;
    out.version(11);
    out.result(static_cast<unsigned>(res.status));
    for (const auto &[name, value] : res.headers)
        out.insert(name, value);
    if (!res.contentType.empty())
        out.set(http::field::content_type, res.contentType);
    if (const auto connection = connectionHeaderFor(m_request.version, m_keepOpen))
        out.set(http::field::connection, *connection);
    const std::size_t bodySize = res.body.size();
    if (m_request.method != "HEAD")
        out.body() = std::move(res.body);
    out.content_length(bodySize);

    if (m_engine.logger) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
        m_engine.logger(m_request.method, m_request.path, res.status, ms);
    }
    m_stream.expires_after(limits().writeDeadline);
    http::async_write(
        m_stream, out,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onWritten(ec); });
}

void Connection::onWritten(const beast::error_code &ec)
{
    m_response.reset();
    setInFlight(false);
    if (ec)
        return;
    if (m_keepOpen)
        return readHead();
    linger();
}

// The answer is out; the client may still be sending what was never read (a refused body).
// Closing now would make the system reset the connection, and a reset can throw away the
// answer before the client reads it: so the sending side is shut and the rest taken first.
void Connection::linger()
{
    beast::error_code ignored;
    m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    m_buffer.consume(m_buffer.size());
    m_stream.expires_after(limits().lingerDeadline);
    m_stream.async_read_some(m_buffer.prepare(16 * 1024),
                             [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                                 self->onLingerRead(ec, bytes);
                             });
}

void Connection::onLingerRead(const beast::error_code &ec, std::size_t bytes)
{
    m_lingered += bytes;
    if (ec || m_lingered > limits().lingerBytes) {
        m_stream.close();
        return;
    }
    m_stream.async_read_some(m_buffer.prepare(16 * 1024),
                             [self = shared_from_this()](beast::error_code e, std::size_t n) {
                                 self->onLingerRead(e, n);
                             });
}

} // namespace

const Route *HttpEngine::find(const std::string &method, const std::string &path) const
{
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

Response HttpEngine::guarded(const Request &req, const std::function<Response()> &work) const
{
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

void HttpEngine::accept()
{
    acceptor.async_accept(io, [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors, most likely: wait for connections to end rather than spin.
            acceptPause.expires_after(std::chrono::milliseconds(100));
            acceptPause.async_wait([this](beast::error_code) { accept(); });
            return;
        }
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Connection>(std::move(socket), *this)->start();
        accept();
    });
}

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
    if (inFlight == 0 || Clock::now() >= deadline) {
        io.stop();
        return;
    }
    drainTimer.expires_after(std::chrono::milliseconds(20));
    drainTimer.async_wait([this, deadline](beast::error_code) { awaitDrained(deadline); });
}

HttpServer::HttpServer(const HttpLimits &limits)
    : m_engine(std::make_unique<HttpEngine>(limits)) { }

HttpServer::~HttpServer()
{
    stop();
    if (m_engine->pool)
        m_engine->pool->stop();
}

void HttpServer::get(const std::string &pattern, Handler handler)
{
    m_engine->routes.push_back(Route {std::regex(pattern), std::move(handler), nullptr, {}, {}});
}

void HttpServer::postForm(const std::string &pattern, const std::string &field, FormHandler handler,
                          std::vector<std::string> smallFields)
{
    m_engine->routes.push_back(
        Route {std::regex(pattern), nullptr, std::move(handler), field, std::move(smallFields)});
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

int HttpServer::bind(const std::string &host, int port)
{
    beast::error_code ec;
    tcp::resolver resolver(m_engine->io);
    const auto found = resolver.resolve(
        host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty())
        return -1;
    const tcp::endpoint endpoint = *found.begin();
    tcp::acceptor &acceptor = m_engine->acceptor;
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
    return acceptor.local_endpoint(ec).port();
}

bool HttpServer::run()
{
    if (!m_engine->acceptor.is_open())
        return false;
    m_engine->pool
        = std::make_unique<WorkPool>(m_engine->limits.workers, m_engine->limits.maxQueuedJobs);
    m_engine->accept();
    m_engine->running = true;
    bool served = true;
    try {
        m_engine->io.run();
    } catch (const std::exception &) {
        served = false;
    }
    m_engine->running = false;
    // Handlers still running finish; their answers are dropped with the connections.
    m_engine->pool->stop();
    return served;
}

void HttpServer::stop()
{
    m_engine->io.stop();
}

void HttpServer::drain(std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    net::post(m_engine->io, [engine = m_engine.get(), deadline] { engine->beginDrain(deadline); });
}

std::size_t HttpServer::workers() const
{
    return workPoolThreads(m_engine->limits.workers);
}

bool HttpServer::isRunning() const
{
    return m_engine->running;
}

} // namespace torvel
