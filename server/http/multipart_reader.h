// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvel {

// The boundary of a "multipart/form-data; boundary=..." content type (quoted or not), or
// nothing when the type is another or the boundary is missing or longer than 70 characters.
std::optional<std::string> formDataBoundary(std::string_view contentType);

// A small field's value beside the upload (a tick box, a choice): longer ones are refused, so
// that a value held in memory stays small whatever the body.
inline constexpr std::size_t kMaxSmallFieldBytes = 256;

// Reads a multipart/form-data body as it arrives, in pieces of any size, and passes the
// bytes of the first part named `fieldName` to the sink; of the parts named in smallFields,
// the first of each name is kept (up to kMaxSmallFieldBytes); other parts are skipped.
// Memory stays bounded (one piece plus the boundary, part headers up to 16 KiB, the small
// fields), whatever the body's size. Part header names are matched ignoring case; the file name is
// taken as sent (a full client path with backslashes is kept as it is).
class MultipartReader
{
public:
    using Sink = std::function<bool(const char *data, std::size_t size)>; // false: stop

    enum class Outcome { Incomplete, Complete, Malformed, SinkFailed };

    MultipartReader(const std::string &boundary, std::string fieldName, Sink sink,
                    std::vector<std::string> smallFields = {});

    // Expects the body's bytes in order. Returns false once the body is malformed or the
    // sink failed; later calls then do nothing.
    bool feed(const char *data, std::size_t size);

    // Complete only when the closing delimiter was seen.
    Outcome outcome() const;
    bool foundField() const { return m_foundField; }
    const std::string &fileName() const { return m_fileName; }
    // The small fields read whole, name and value, in the body's order.
    const std::vector<std::pair<std::string, std::string>> &smallFields() const
    {
        return m_smallValues;
    }
    // Why the body was rejected, for the log and tests; empty otherwise.
    const std::string &problem() const { return m_problem; }

private:
    enum class State { Preamble, AfterDelimiter, Headers, Body, Epilogue, Failed };

    // One step of the state machine on the buffered bytes, taken by the method of the state
    // it is in; each returns false when it needs more input (or has stopped).
    bool step();
    bool skipPreamble();
    bool readPartBody();
    bool endDelimiterLine();
    bool readPartHeader();
    std::size_t bytesBeforeAnyDelimiter() const;
    void passDelimiter(std::size_t at);
    bool fail(const char *problem);
    bool readHeaderLine(std::string_view line);
    bool isNewSmallField(std::string_view name) const;
    bool emit(std::string_view bytes);

    std::string m_delimiter; // CR LF "--" boundary
    std::string m_fieldName;
    Sink m_sink;
    std::string m_buffer;
    State m_state = State::Preamble;
    bool m_inField = false;
    bool m_foundField = false;
    bool m_sinkFailed = false;
    bool m_partNamed = false;
    std::vector<std::string> m_smallFields;
    std::vector<std::pair<std::string, std::string>> m_smallValues;
    bool m_inSmallField = false; // the part being read is the last of m_smallValues
    std::string m_fileName;
    std::string m_problem;
    std::size_t m_headerBytes = 0;
};

} // namespace torvel
