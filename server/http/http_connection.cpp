// SPDX-License-Identifier: MIT
#include "http_connection.h"

#include "ascii.h"
#include "client_address.h"
#include "request_rules.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <cstdint>

namespace torvel {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// What one read of a lingering close takes at most.
constexpr std::size_t kLingerReadBytes = std::size_t {16} * 1024;

bool isParseError(const beast::error_code &ec)
{
    return ec.category() == http::make_error_code(http::error::bad_method).category();
}

// The peer's address as text; an IPv4 client of a dual-stack socket without its ::ffff: form,
// so that it counts as the same client whichever socket it came through.
std::string peerAddress(const tcp::socket &socket)
{
    beast::error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec)
        return {};
    net::ip::address address = peer.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

// The last X-Forwarded-For line: the one the nearest proxy wrote.
std::string lastForwardedFor(const Request &req)
{
    std::string last;
    for (const auto &[name, value] : req.headers) {
        if (ascii::equalsIgnoringCase(name, "X-Forwarded-For"))
            last = value;
    }
    return last;
}

} // namespace

HttpConnection::HttpConnection(tcp::socket socket, HttpEngine &engine)
    : m_stream(std::move(socket)), m_engine(engine)
{ }

HttpConnection::~HttpConnection()
{
    setInFlight(false);
    endUpload();
    if (m_joined)
        m_engine.table.leave(m_slot);
}

void HttpConnection::setInFlight(bool inFlight)
{
    if (inFlight != m_inFlight)
        inFlight ? ++m_engine.inFlight : --m_engine.inFlight;
    m_inFlight = inFlight;
}

void HttpConnection::setState(ConnectionTable::State state)
{
    m_busy = state == ConnectionTable::State::Busy;
    if (m_joined)
        m_engine.table.set(m_slot, state);
}

void HttpConnection::join()
{
    m_engine.table.join(m_slot, weak_from_this());
    m_joined = true;
}

void HttpConnection::start()
{
    m_peer = peerAddress(m_stream.socket());
    readHead();
}

void HttpConnection::refuse()
{
    m_request.version = "HTTP/1.1";
    m_refused = true;
    m_engine.metrics.add("torvel_http_refused_connections_total");
    answer(m_engine.busyAnswer(503), true);
}

void HttpConnection::evict()
{
    net::post(m_stream.get_executor(), [self = shared_from_this()] {
        // Taken while it turned to answering its request: that one is let finish.
        if (self->m_busy)
            return;
        self->m_evicted = true;
        self->m_stream.close();
        self->m_engine.metrics.add("torvel_http_evicted_connections_total");
    });
}

void HttpConnection::readHead()
{
    setState(ConnectionTable::State::Idle);
    m_parser.emplace(limits().maxHeadBytes, limits().maxHeaderLines);
    // A body's buffer is not kept while the connection waits: idle connections are many.
    if (m_buffer.size() == 0)
        m_buffer.shrink_to_fit();
    m_stream.expires_after(limits().headDeadline);
    http::async_read_header(m_stream, m_buffer, *m_parser,
                            [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                                self->onHead(ec, bytes);
                            });
}

void HttpConnection::onHead(const beast::error_code &ec, std::size_t bytes)
{
    if (m_evicted)
        return;
    m_start = Clock::now();
    m_route = nullptr;
    m_request = std::move(m_parser->request());
    m_request.client = clientAddress(m_peer, lastForwardedFor(m_request), limits().trustedProxies);
    m_engine.metrics.add("torvel_http_received_bytes_total", {}, double(bytes));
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
    takeRequest();
}

void HttpConnection::takeRequest()
{
    ++m_requests;
    m_keepOpen = asksToKeepOpen(m_request.version, m_request.header("Connection"))
        && m_requests < limits().keepAliveRequests && !m_engine.draining;
    if (m_engine.admission) {
        if (auto refusal = m_engine.admission(m_request))
            return answer(std::move(*refusal), true);
    }
    const bool bodyFollows = m_parser->content_length().value_or(0) > 0;
    m_route = m_engine.find(m_request.method, m_request.path);
    if (!m_route)
        return answer(m_engine.statusAnswer(404), bodyFollows);
    if (m_route->get) {
        if (bodyFollows)
            return answer(m_engine.statusAnswer(413), true);
        return dispatch(m_route->lane,
                        [handler = m_route->get, req = m_request] { return handler(req); });
    }
    if (admitUpload())
        beginForm(*m_route);
}

// The bounds on uploads in progress, in all and for this client; false when answered.
bool HttpConnection::admitUpload()
{
    switch (m_engine.table.beginUpload(m_request.client, limits().uploadsPerClient,
                                       limits().maxUploads)) {
    case ConnectionTable::UploadAdmission::Admitted:
        m_uploadCounted = true;
        return true;
    case ConnectionTable::UploadAdmission::ClientBusy:
        m_engine.metrics.add("torvel_http_refused_uploads_total",
                             Metrics::label("reason", "client_busy"));
        answer(m_engine.busyAnswer(429), true);
        return false;
    case ConnectionTable::UploadAdmission::Full:
        break;
    }
    m_engine.metrics.add("torvel_http_refused_uploads_total", Metrics::label("reason", "full"));
    answer(m_engine.busyAnswer(503), true);
    return false;
}

void HttpConnection::endUpload()
{
    if (m_uploadCounted)
        m_engine.table.endUpload(m_request.client);
    m_uploadCounted = false;
}

void HttpConnection::beginForm(const Route &route)
{
    m_decoder = ContentDecoder::forEncoding(m_request.header("Content-Encoding"));
    if (!m_decoder)
        return answer(m_engine.statusAnswer(415), true);
    m_upload = route.form(m_request);
    if (auto refusal = m_upload->refusal()) {
        m_upload.reset();
        return answer(std::move(*refusal), true);
    }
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
    // Held to maxBodyBytes, as the admission hook does, so that the product cannot overflow.
    const std::uint64_t declared
        = std::min<std::uint64_t>(m_parser->content_length().value_or(0), limits().maxBodyBytes);
    const auto allowance = std::chrono::milliseconds(
        declared * 1000 / std::max<std::size_t>(1, limits().bodyBytesPerSecond));
    m_bodyDeadline = m_start + limits().bodyDeadline + allowance;
    m_buffer.reserve(limits().bodyBufferBytes);
    setState(ConnectionTable::State::Receiving);
    // The refusals are all made: the client may send the body it has held back.
    if (m_request.version == "HTTP/1.1"
        && ascii::equalsIgnoringCase(m_request.header("Expect"), "100-continue")) {
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        m_stream.expires_after(limits().writeDeadline);
        return net::async_write(m_stream, net::buffer(kContinue),
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (!ec && !self->m_evicted)
                                        self->readBody();
                                });
    }
    readBody();
}

void HttpConnection::readBody()
{
    m_stream.expires_at(std::min(Clock::now() + limits().bodyReadDeadline, m_bodyDeadline));
    http::async_read_some(m_stream, m_buffer, *m_parser,
                          [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                              self->onBody(ec, bytes);
                          });
}

void HttpConnection::onBody(const beast::error_code &ec, std::size_t bytes)
{
    if (m_evicted)
        return; // closed for a newcomer: the upload goes with this object
    m_engine.metrics.add("torvel_http_received_bytes_total", {}, double(bytes));
    if (ec == beast::error::timeout) {
        m_engine.metrics.add("torvel_http_body_deadlines_total");
        return; // tcp_stream closed the socket: the upload is dropped with this object
    }
    if (ec || m_parser->is_done())
        return endForm(!ec);
    // The upload's bytes still on their way to its disk: the engine waits, the client too.
    // No read is pending meanwhile: the upload's call back owns the connection.
    const Clock::time_point pausedAt = Clock::now();
    auto resume = [self = shared_from_this(), pausedAt] {
        net::post(self->m_stream.get_executor(),
                  [self, pausedAt] { self->resumeBody(Clock::now() - pausedAt); });
    };
    if (!m_upload->ready(resume)) {
        m_stream.expires_never();
        return;
    }
    readBody();
}

void HttpConnection::resumeBody(Clock::duration paused)
{
    if (m_evicted)
        return;
    m_bodyDeadline += std::chrono::duration_cast<std::chrono::milliseconds>(paused);
    readBody();
}

// ended: the body arrived whole. Otherwise it was cut short by the client, by its coding or
// by the body limit, and what is left of it is never read.
void HttpConnection::endForm(bool ended)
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
    dispatch(Lane::Work, [upload, req = m_request, form] { return upload->answer(req, form); });
}

void HttpConnection::dispatch(Lane lane, std::function<Response()> work)
{
    setState(ConnectionTable::State::Busy);
    auto self = shared_from_this();
    const bool taken = m_engine.submit(lane, [self, work = std::move(work)] {
        Response res = self->m_engine.guarded(self->m_request, work);
        net::post(self->m_stream.get_executor(),
                  [self, res = std::move(res)]() mutable { self->answer(std::move(res), false); });
    });
    if (!taken)
        answer(m_engine.busyAnswer(503), false);
}

void HttpConnection::answer(Response res, bool closeAfter)
{
    setState(ConnectionTable::State::Busy);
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

    if (!m_refused) { // no request was read: nothing to log
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
        m_engine.recordAnswer(m_route, m_request, res.status, ms);
    }
    m_stream.expires_after(limits().writeDeadline);
    http::async_write(
        m_stream, out,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onWritten(ec); });
}

void HttpConnection::onWritten(const beast::error_code &ec)
{
    m_response.reset();
    setInFlight(false);
    endUpload();
    if (ec || m_evicted)
        return;
    if (m_keepOpen)
        return readHead();
    linger();
}

// The answer is out; the client may still be sending what was never read (a refused body).
// Closing now would make the system reset the connection, and a reset can throw away the
// answer before the client reads it: so the sending side is shut and the rest taken first.
void HttpConnection::linger()
{
    setState(ConnectionTable::State::Idle);
    beast::error_code ignored;
    m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    m_buffer.consume(m_buffer.size());
    m_stream.expires_after(limits().lingerDeadline);
    m_stream.async_read_some(m_buffer.prepare(kLingerReadBytes),
                             [self = shared_from_this()](beast::error_code e, std::size_t n) {
                                 self->onLingerRead(e, n);
                             });
}

void HttpConnection::onLingerRead(const beast::error_code &ec, std::size_t bytes)
{
    m_lingered += bytes;
    if (ec || m_evicted || m_lingered > limits().lingerBytes) {
        m_stream.close();
        return;
    }
    m_stream.async_read_some(m_buffer.prepare(kLingerReadBytes),
                             [self = shared_from_this()](beast::error_code e, std::size_t n) {
                                 self->onLingerRead(e, n);
                             });
}

} // namespace torvel
