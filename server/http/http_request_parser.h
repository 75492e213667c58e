// SPDX-License-Identifier: MIT
#pragma once

// A request as Beast's parser reads it, straight into our own Request (http_types.h), within
// the limits of a head that comes from outside; its body handed on piece by piece. Part of
// the engine: only http_server.cpp uses it.

#include "http_types.h"

#include <boost/beast/http/basic_parser.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace torvel {

class HttpRequestParser final : public boost::beast::http::basic_parser<true>
{
public:
    // The body's pieces as they are parsed; false: stop (the read then fails).
    using BodySink = std::function<bool(const char *data, std::size_t size)>;

    // maxHeadBytes bounds what is buffered of the head (Beast applies it to the request line
    // and to the header lines each; the engine checks the whole head's size); a header line
    // past maxHeaderLines fails the read with header_limit, as too many bytes do.
    HttpRequestParser(std::size_t maxHeadBytes, std::size_t maxHeaderLines);

    // Filled once the head has been read: method, path decoded, version, headers as
    // received, the query's parameters decoded.
    Request &request() { return m_request; }
    bool tooManyHeaderLines() const { return m_tooManyLines; }
    // Number of Content-Length header lines (more than one is refused by the admission rules).
    std::size_t contentLengthLines() const { return m_contentLengthLines; }

    void setBodySink(BodySink sink) { m_sink = std::move(sink); }
    bool bodyStopped() const { return m_bodyStopped; }

private:
    using string_view = boost::beast::string_view;

    void on_request_impl(boost::beast::http::verb method, string_view methodText,
                         string_view target, int version, boost::beast::error_code &ec) override;
    void on_response_impl(int code, string_view reason, int version,
                          boost::beast::error_code &ec) override;
    void on_field_impl(boost::beast::http::field name, string_view nameText, string_view value,
                       boost::beast::error_code &ec) override;
    void on_header_impl(boost::beast::error_code &ec) override;
    void on_body_init_impl(const boost::optional<std::uint64_t> &contentLength,
                           boost::beast::error_code &ec) override;
    std::size_t on_body_impl(string_view body, boost::beast::error_code &ec) override;
    void on_chunk_header_impl(std::uint64_t size, string_view extensions,
                              boost::beast::error_code &ec) override;
    std::size_t on_chunk_body_impl(std::uint64_t remain, string_view body,
                                   boost::beast::error_code &ec) override;
    void on_finish_impl(boost::beast::error_code &ec) override;

    Request m_request;
    std::size_t m_maxHeaderLines;
    std::size_t m_contentLengthLines = 0;
    bool m_tooManyLines = false;
    BodySink m_sink;
    bool m_bodyStopped = false;
};

} // namespace torvel
