// SPDX-License-Identifier: MIT
#pragma once

// One client's connection: its requests one after the other, each read, handed to a pool,
// answered; then the next, or a lingering close. Owned by the operations pending on it and
// run on one connection thread (its io_context). Part of the engine: only http_server.cpp
// makes them.

#include "connection_table.h"
#include "content_decoder.h"
#include "form_body.h"
#include "http_engine.h"
#include "http_request_parser.h"

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace torvel {

class HttpConnection final : public std::enable_shared_from_this<HttpConnection>, public Evictable
{
public:
    HttpConnection(boost::asio::ip::tcp::socket socket, HttpEngine &engine);
    ~HttpConnection() override;
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    // On the acceptor's thread: the connection counts in the engine's table from now on.
    void join();
    // On the connection's own thread: reads the first head.
    void start();
    // On the connection's own thread: answers 503 (every connection is busy) and closes.
    void refuse();
    // Any thread: closes the connection on its own thread, dropping the request it reads.
    void evict() override;
    boost::asio::any_io_executor executor() { return m_stream.get_executor(); }

private:
    using Clock = std::chrono::steady_clock;
    using error_code = boost::beast::error_code;

    const HttpLimits &limits() const { return m_engine.limits; }
    void setInFlight(bool inFlight);
    void setState(ConnectionTable::State state);

    void readHead();
    void onHead(const error_code &ec, std::size_t bytes);
    void takeRequest();
    bool admitUpload();
    void beginForm(const Route &route);
    void readBody();
    void onBody(const error_code &ec, std::size_t bytes);
    void resumeBody(Clock::duration paused);
    void endForm(bool ended);
    void dispatch(Lane lane, std::function<Response()> work);
    // closeAfter: the connection closes after this answer whatever the client asked.
    void answer(Response res, bool closeAfter);
    void onWritten(const error_code &ec);
    void endUpload();
    void linger();
    void onLingerRead(const error_code &ec, std::size_t bytes);

    boost::beast::tcp_stream m_stream;
    HttpEngine &m_engine;
    ConnectionTable::Slot m_slot;
    std::string m_peer;
    boost::beast::flat_buffer m_buffer;
    std::optional<HttpRequestParser> m_parser;
    std::size_t m_requests = 0;
    bool m_evicted = false;
    bool m_joined = false;
    bool m_busy = false; // its request is being answered: never evicted then
    bool m_refused = false;

    // The request being served.
    Request m_request;
    const Route *m_route = nullptr;
    Clock::time_point m_start;
    bool m_keepOpen = false;
    bool m_uploadCounted = false;
    Clock::time_point m_bodyDeadline;
    std::unique_ptr<FormUpload> m_upload;
    std::unique_ptr<ContentDecoder> m_decoder;
    std::unique_ptr<FormBody> m_form;
    std::unique_ptr<boost::beast::http::response<boost::beast::http::string_body>> m_response;
    std::size_t m_lingered = 0;
    bool m_inFlight = false;
};

} // namespace torvel
