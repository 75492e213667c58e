// SPDX-License-Identifier: MIT
#include "http_request_parser.h"

#include "ascii.h"
#include "query_string.h"

#include <boost/beast/http/error.hpp>

#include <limits>

namespace torvel {

namespace http = boost::beast::http;

HttpRequestParser::HttpRequestParser(std::size_t maxHeadBytes, std::size_t maxHeaderLines)
    : m_maxHeaderLines(maxHeaderLines)
{
    // Beast measures the head against this and fails with header_limit beyond it, which the
    // connection answers with 431.
    header_limit(static_cast<std::uint32_t>(maxHeadBytes));
    // The admission rules judge Content-Length (413), the form reader the decoded bytes.
    // Not boost::none: Beast 1.74 compares a Content-Length with it as with a value below
    // every length, and refuses every body.
    body_limit(std::numeric_limits<std::uint64_t>::max());
}

// The target is split at its first '?': the part before is percent-decoded into path, and the rest
// is parsed into params. A version of 10 gives "HTTP/1.0"; any other gives "HTTP/1.1".
void HttpRequestParser::on_request_impl(http::verb, string_view methodText, string_view target,
                                        int version, boost::beast::error_code &)
{
    m_request.method.assign(methodText.data(), methodText.size());
    m_request.version = version == 10 ? "HTTP/1.0" : "HTTP/1.1";
    const std::string_view whole(target.data(), target.size());
    const auto question = whole.find('?');
    // With no '?', find gives npos and substr(0, npos) is the whole target, so the path is always
    // set.
    m_request.path = percentDecoded(whole.substr(0, question), false);
    if (question != std::string_view::npos)
        m_request.params = queryParams(whole.substr(question + 1));
}

void HttpRequestParser::on_response_impl(int, string_view, int, boost::beast::error_code &ec)
{
    ec = http::error::bad_version; // a parser of requests only
}

void HttpRequestParser::on_field_impl(http::field, string_view nameText, string_view value,
                                      boost::beast::error_code &ec)
{
    // Lines are counted as they are stored, so with a limit of 50 the 51st line fails with
    // header_limit, the same error as an oversized head; m_tooManyLines records which cause it
    // was.
    if (m_request.headers.size() >= m_maxHeaderLines) {
        m_tooManyLines = true;
        ec = http::error::header_limit;
        return;
    }
    const std::string_view name(nameText.data(), nameText.size());
    // Content-Length lines are counted whatever their letter case, repeats included. Every header
    // keeps its order and its duplicates.
    if (ascii::equalsIgnoringCase(name, "Content-Length"))
        ++m_contentLengthLines;
    m_request.headers.emplace_back(std::string(name), std::string(value.data(), value.size()));
}

// Nothing is checked once the head is whole: each field was judged as it came.
void HttpRequestParser::on_header_impl(boost::beast::error_code &) { }

void HttpRequestParser::on_body_init_impl(const boost::optional<std::uint64_t> &,
                                          boost::beast::error_code &)
{ }

std::size_t HttpRequestParser::on_body_impl(string_view body, boost::beast::error_code &ec)
{
    // Each piece goes to the sink when one is set. A false stops the parse with body_limit and
    // sets m_bodyStopped, so a stop asked by the reader can be told from a client that left.
    // Returning 0 consumes none of the piece; without a sink the bytes are taken and dropped.
    if (m_sink && !m_sink(body.data(), body.size())) {
        m_bodyStopped = true;
        ec = http::error::body_limit;
        return 0;
    }
    return body.size();
}

// Chunked bodies are refused from the head (request_rules.h) and never reach these.
void HttpRequestParser::on_chunk_header_impl(std::uint64_t, string_view,
                                             boost::beast::error_code &ec)
{
    ec = http::error::bad_transfer_encoding;
}

std::size_t HttpRequestParser::on_chunk_body_impl(std::uint64_t, string_view,
                                                  boost::beast::error_code &ec)
{
    ec = http::error::bad_transfer_encoding;
    return 0;
}

// Nothing is done at the message's end; the caller learns of it from is_done().
void HttpRequestParser::on_finish_impl(boost::beast::error_code &) { }

} // namespace torvel
