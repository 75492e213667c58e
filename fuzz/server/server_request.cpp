// SPDX-License-Identifier: MIT
// A request as the service's engine reads it (http_server.cpp): the head through our
// HttpRequestParser within the engine's limits (HttpLimits: 16 KiB, 100 header lines), judged
// by the admission rules, and a body that may be read undone of its Content-Encoding and read
// down to the form's "fichero" field. The input is the bytes the client sends, read once in
// one piece and once in pieces of any size (derived from the input): both readings must give
// the same request, the same refusal and the same field.
// Checked: a head within the limits or refused with 431/400; admission answers 0, 400, 411 or
// 413 only, a body is read only when it is 0 and then exactly Content-Length bytes of it
// reach the decoder; the decoder's pieces are at most ContentDecoder::kPieceBytes; the form
// stops past its limit and says TooLarge then.
// Bounded by the engine's head limits, the input's length (-max_len) and a form limit of
// 1 MiB here (the service's is 64 MiB), which stops a coding that inflates the body.
#include "content_decoder.h"
#include "form_body.h"
#include "fuzz_support.h"
#include "http_request_parser.h"
#include "http_server.h"
#include "request_rules.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

#include <memory>
#include <optional>

namespace {

namespace http = boost::beast::http;
using torvel::FormOutcome;

constexpr std::size_t kMaxFormBytes = 1u << 20;
constexpr std::size_t kMaxUploadBytes = 64u << 20; // TorvelService's Config

struct Reading
{
    bool headEnded = true; // false: the input ended inside the head
    bool headRead = false;
    int refusal = 0; // the status answered without reading the body, 0 for none
    torvel::Request request;
    bool bodyRead = false;
    std::size_t bodyBytes = 0; // given to the decoder
    bool bodyStopped = false; // by a broken coding or the form's limit, before its end
    bool bodyEnded = false;
    bool decoderBroken = false;
    bool decoderEnded = false;
    FormOutcome form = FormOutcome::Complete;
    bool found = false;
    std::string fileName;
    std::string field;
};

// Feeds bytes to the parser as the engine's buffer does: what the parser leaves stays at the
// front of the buffer for the next read. Returns false when the parser failed (ec says why).
class Feeder
{
public:
    Feeder(std::string_view input, const std::vector<std::size_t> &pieces)
        : m_input(input), m_pieces(pieces)
    { }

    // Runs the parser until done() says stop, the parser fails or the input ends (ec then
    // http::error::need_more).
    template<typename Done>
    boost::beast::error_code run(torvel::HttpRequestParser &parser, Done done,
                                 std::size_t *consumed)
    {
        boost::beast::error_code ec;
        while (!done()) {
            if (m_buffer.empty() || ec == http::error::need_more) {
                if (m_next == m_pieces.size())
                    return http::error::need_more;
                m_buffer.append(m_input.substr(m_at, m_pieces[m_next]));
                m_at += m_pieces[m_next++];
            }
            ec = {};
            const std::size_t used
                = parser.put(boost::asio::const_buffer(m_buffer.data(), m_buffer.size()), ec);
            m_buffer.erase(0, used);
            if (used == 0 && !ec)
                ec = http::error::need_more; // never seen; read on rather than spin
            if (consumed)
                *consumed += used;
            if (ec && ec != http::error::need_more)
                return ec;
        }
        return {};
    }

private:
    std::string_view m_input;
    const std::vector<std::size_t> &m_pieces;
    std::size_t m_next = 0;
    std::size_t m_at = 0;
    std::string m_buffer;
};

Reading readRequest(std::string_view input, const std::vector<std::size_t> &pieces)
{
    const torvel::HttpLimits limits;
    Reading reading;
    torvel::HttpRequestParser parser(limits.maxHeadBytes, limits.maxHeaderLines);
    Feeder feeder(input, pieces);
    std::size_t headBytes = 0;
    const boost::beast::error_code headError = feeder.run(
        parser, [&] { return parser.is_header_done(); }, &headBytes);
    reading.request = parser.request();
    if (headError == http::error::header_limit || (!headError && headBytes > limits.maxHeadBytes)) {
        reading.refusal = 431;
        return reading;
    }
    if (headError == http::error::need_more) {
        reading.headEnded = false; // the client left before its head's end: nothing to answer
        return reading;
    }
    if (headError) {
        reading.refusal = 400;
        return reading;
    }
    reading.headRead = true;
    FUZZ_CHECK(headBytes <= limits.maxHeadBytes);
    FUZZ_CHECK(reading.request.headers.size() <= limits.maxHeaderLines);

    const torvel::RequestHead head = torvel::requestHeadOf(reading.request);
    FUZZ_CHECK(head.contentLengths.size() == parser.contentLengthLines());
    const int admission = torvel::admissionStatus(head, kMaxUploadBytes);
    FUZZ_CHECK(admission == 0 || admission == 400 || admission == 411 || admission == 413);
    if (admission != 0) {
        reading.refusal = admission;
        return reading;
    }
    const std::uint64_t length = parser.content_length().value_or(0);
    if (length == 0)
        return reading;
    // The admission took this Content-Length: one line, a number within the limit.
    FUZZ_CHECK(head.contentLengths.size() == 1 && length <= kMaxUploadBytes);

    auto decoder = torvel::ContentDecoder::forEncoding(reading.request.header("Content-Encoding"));
    if (!decoder) {
        reading.refusal = 415;
        return reading;
    }
    reading.bodyRead = true;
    torvel::FormBody form(
        reading.request.header("Content-Type"), "fichero", kMaxFormBytes,
        [&](const char *data, std::size_t size) { reading.field.append(data, size); });
    parser.setBodySink([&](const char *data, std::size_t size) {
        reading.bodyBytes += size;
        return decoder->feed(data, size, [&](const char *piece, std::size_t n) {
            FUZZ_CHECK(n > 0 && n <= torvel::ContentDecoder::kPieceBytes);
            return form.feed(piece, n);
        });
    });
    const boost::beast::error_code bodyError = feeder.run(
        parser, [&] { return parser.is_done(); }, nullptr);
    reading.bodyEnded = !bodyError;
    FUZZ_CHECK(!bodyError || bodyError == http::error::need_more || parser.bodyStopped());
    const torvel::FormRead read = form.finish(reading.bodyEnded || parser.bodyStopped());
    reading.form = read.outcome;
    // As the engine judges the form (http_server.cpp): a broken coding makes it malformed.
    if (decoder->broken() || (reading.bodyEnded && !decoder->ended()))
        reading.form = FormOutcome::Malformed;
    reading.found = read.found;
    reading.fileName = read.fileName;
    reading.bodyStopped = parser.bodyStopped();
    reading.decoderBroken = decoder->broken();
    reading.decoderEnded = decoder->ended();
    if (reading.bodyEnded)
        FUZZ_CHECK(reading.bodyBytes == length);
    FUZZ_CHECK(reading.bodyBytes <= length);
    FUZZ_CHECK(reading.field.size() <= kMaxFormBytes);
    if (parser.bodyStopped() && !reading.decoderBroken)
        FUZZ_CHECK(read.outcome == FormOutcome::TooLarge);
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input = fuzz::bytesOf(data, size);
    const Reading whole = readRequest(input, {size});
    const Reading split = readRequest(input, fuzz::pieceSizes(size, 4096, fuzz::seedOf(input)));

    // Beast parses what comes in the first read at once, and after that only once the head's
    // end has come: a head that is bad before its end, or has none, comes out as 400 or 431,
    // or as still incomplete, by how it was cut.
    if (!whole.headRead || !split.headRead) {
        for (const Reading *r : {&whole, &split})
            FUZZ_CHECK(!r->headRead && (r->refusal == 400 || r->refusal == 431 || !r->headEnded));
        return 0;
    }
    FUZZ_CHECK(whole.refusal == split.refusal);
    FUZZ_CHECK(whole.request.method == split.request.method);
    FUZZ_CHECK(whole.request.path == split.request.path);
    FUZZ_CHECK(whole.request.version == split.request.version);
    FUZZ_CHECK(whole.request.headers == split.request.headers);
    FUZZ_CHECK(whole.request.params == split.request.params);
    FUZZ_CHECK(whole.bodyRead == split.bodyRead);
    FUZZ_CHECK(whole.bodyStopped == split.bodyStopped);
    // A stop comes after the piece of the body that caused it.
    FUZZ_CHECK(whole.bodyStopped || whole.bodyBytes == split.bodyBytes);
    FUZZ_CHECK(whole.bodyEnded == split.bodyEnded);
    FUZZ_CHECK(whole.decoderBroken == split.decoderBroken);
    FUZZ_CHECK(whole.decoderEnded == split.decoderEnded);
    FUZZ_CHECK(whole.form == split.form);
    // What came out of a coding before it broke, and what the form took before its limit,
    // depends on the pieces; the upload is refused all the same.
    if (whole.decoderBroken || whole.form == FormOutcome::TooLarge)
        return 0;
    FUZZ_CHECK(whole.found == split.found);
    FUZZ_CHECK(whole.fileName == split.fileName);
    FUZZ_CHECK(whole.field == split.field);
    return 0;
}
