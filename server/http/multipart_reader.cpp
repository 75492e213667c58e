// SPDX-License-Identifier: MIT
#include "multipart_reader.h"

#include "ascii.h"

#include <algorithm>
#include <utility>

namespace torvel {
namespace {

// Counts every header line of one part with its CR LF; it bounds what readPartHeader buffers while
// waiting for a line end.
constexpr std::size_t maxHeaderBytes = std::size_t(16) * 1024;
// Transport padding (blanks) that may stand between a boundary and its CR LF.
constexpr std::size_t maxPaddingBytes = 128;

// Parameters "; key=value" or "; key="value"" after a header's first token. Browsers write
// a quote inside a value as %22 and keep backslashes, and the desktop program sends Windows
// paths: a backslash is therefore an ordinary character here, not an escape.
template<typename Visit> void forEachParameter(std::string_view rest, Visit visit)
{
    // Each round takes the next "; key=value": name="a;b"; filename=x yields the pairs (name, a;b)
    // and (filename, x), since a semicolon inside quotes does not split.
    while (true) {
        const auto semicolon = rest.find(';');
        if (semicolon == std::string_view::npos)
            return;
        rest.remove_prefix(semicolon + 1);
        rest = ascii::trimmed(rest);
        const auto eq = rest.find('=');
        if (eq == std::string_view::npos)
            return;
        const std::string_view key = ascii::trimmed(rest.substr(0, eq));
        rest = ascii::trimmed(rest.substr(eq + 1));
        std::string_view value;
        if (!rest.empty() && rest.front() == '"') {
            const auto close = rest.find('"', 1);
            // An unclosed quote ends the parsing; the parameters after it are not visited.
            if (close == std::string_view::npos)
                return;
            value = rest.substr(1, close - 1);
            rest.remove_prefix(close + 1);
        } else {
            const auto end = rest.find(';');
            value = ascii::trimmed(rest.substr(0, end));
            // The remainder keeps its semicolon, so the next round's find starts the next
            // parameter there.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        }
        visit(key, value);
    }
}

} // namespace

std::optional<std::string> formDataBoundary(std::string_view contentType)
{
    const auto semicolon = contentType.find(';');
    // Only the type before the first semicolon is compared, ignoring case and blanks;
    // "Multipart/Form-Data ; boundary=x" still matches.
    if (!ascii::equalsIgnoringCase(ascii::trimmed(contentType.substr(0, semicolon)),
                                   "multipart/form-data"))
        return std::nullopt;
    std::optional<std::string> boundary;
    forEachParameter(
        contentType.substr(semicolon == std::string_view::npos ? contentType.size() : semicolon),
        [&](std::string_view key, std::string_view value) {
            if (!boundary && ascii::equalsIgnoringCase(key, "boundary"))
                boundary = std::string(value);
        });
    // An empty boundary or one over 70 characters is refused; only the first boundary parameter
    // counts.
    if (!boundary || boundary->empty() || boundary->size() > 70)
        return std::nullopt;
    return boundary;
}

// The delimiter includes the CR LF before "--", so a CR LF ending a part's bytes is never passed
// to the sink.
MultipartReader::MultipartReader(const std::string &boundary, std::string fieldName, Sink sink,
                                 std::vector<std::string> smallFields)
    : m_delimiter("\r\n--" + boundary),
      m_fieldName(std::move(fieldName)),
      m_sink(std::move(sink)),
      m_smallFields(std::move(smallFields))
{
    // The first delimiter may open the body without a CR LF before it.
    m_buffer = "\r\n";
}

// Each piece is appended and the state machine steps until a step needs more bytes, so a piece may
// end anywhere, even inside a delimiter.
bool MultipartReader::feed(const char *data, std::size_t size)
{
    if (m_state == State::Failed)
        return false;
    if (m_state == State::Epilogue)
        return true;
    m_buffer.append(data, size);
    while (step()) { }
    return m_state != State::Failed;
}

MultipartReader::Outcome MultipartReader::outcome() const
{
    switch (m_state) {
    case State::Epilogue:
        return Outcome::Complete;
    case State::Failed:
        return m_sinkFailed ? Outcome::SinkFailed : Outcome::Malformed;
    default:
        return Outcome::Incomplete;
    }
}

bool MultipartReader::fail(const char *problem)
{
    m_state = State::Failed;
    m_problem = problem;
    m_buffer.clear();
    return false;
}

bool MultipartReader::emit(std::string_view bytes)
{
    if (m_inSmallField) {
        std::string &value = m_smallValues.back().second;
        // The check comes before the append, so a value never holds more than kMaxSmallFieldBytes,
        // however the bytes are split across pieces.
        if (value.size() + bytes.size() > kMaxSmallFieldBytes)
            return fail("a small form field is longer than 256 bytes");
        value.append(bytes);
        return true;
    }
    // Bytes of skipped parts and of the preamble are dropped; empty pieces never reach the sink.
    if (!m_inField || bytes.empty())
        return true;
    if (!m_sink(bytes.data(), bytes.size())) {
        m_sinkFailed = true;
        return fail("the upload could not be stored");
    }
    return true;
}

bool MultipartReader::step()
{
    switch (m_state) {
    case State::Preamble:
        return skipPreamble();
    case State::Body:
        return readPartBody();
    case State::AfterDelimiter:
        return endDelimiterLine();
    case State::Headers:
        return readPartHeader();
    case State::Epilogue:
    case State::Failed:
        return false;
    }
    return false;
}

// What of the buffer cannot be the start of a delimiter split across pieces, which is kept.
std::size_t MultipartReader::bytesBeforeAnyDelimiter() const
{
    // Keeps the last delimiter length minus one bytes: with a 6-byte delimiter and 10 buffered
    // bytes holding no match, 5 are released and 5 are kept in case the delimiter's start is among
    // them.
    return m_buffer.size() - std::min(m_buffer.size(), m_delimiter.size() - 1);
}

void MultipartReader::passDelimiter(std::size_t at)
{
    m_buffer.erase(0, at + m_delimiter.size());
    m_state = State::AfterDelimiter;
}

bool MultipartReader::skipPreamble()
{
    // A missing delimiter is searched again on the next piece, together with the bytes kept here.
    const auto at = m_buffer.find(m_delimiter);
    if (at == std::string::npos) {
        m_buffer.erase(0, bytesBeforeAnyDelimiter());
        return false;
    }
    passDelimiter(at);
    return true;
}

bool MultipartReader::readPartBody()
{
    const auto at = m_buffer.find(m_delimiter);
    // Without a delimiter only the bytes that cannot begin one are emitted, so a delimiter split
    // across two pieces is never sent to the sink.
    if (at == std::string::npos) {
        const std::size_t ready = bytesBeforeAnyDelimiter();
        if (!emit(std::string_view(m_buffer).substr(0, ready)))
            return false;
        m_buffer.erase(0, ready);
        return false;
    }
    if (!emit(std::string_view(m_buffer).substr(0, at)))
        return false;
    // The field counts as found only once its closing delimiter is seen, so foundField means every
    // byte of the part went to the sink.
    if (m_inField) {
        m_inField = false;
        m_foundField = true;
    }
    m_inSmallField = false;
    passDelimiter(at);
    return true;
}

// After a delimiter: "--" closes the body, CR LF opens a part's headers.
bool MultipartReader::endDelimiterLine()
{
    // Two bytes are needed to tell "--" from padding or CR LF.
    if (m_buffer.size() < 2)
        return false;
    // "--" after a delimiter closes the body; later input is ignored by feed.
    if (m_buffer.compare(0, 2, "--") == 0) {
        m_state = State::Epilogue;
        m_buffer.clear();
        return false;
    }
    std::size_t i = 0;
    while (i < m_buffer.size() && (m_buffer[i] == ' ' || m_buffer[i] == '\t'))
        ++i;
    // The padding is bounded before its line end arrives, so blanks cannot pile up in the buffer.
    if (i > maxPaddingBytes)
        return fail("padding after a boundary is too long");
    if (m_buffer.size() < i + 2)
        return false;
    if (m_buffer.compare(i, 2, "\r\n") != 0)
        return fail("a boundary is not followed by CR LF");
    m_buffer.erase(0, i + 2);
    m_state = State::Headers;
    m_headerBytes = 0;
    m_partNamed = false;
    return true;
}

bool MultipartReader::readPartHeader()
{
    const auto end = m_buffer.find("\r\n");
    if (end == std::string::npos) {
        // Checked before a line end is seen as well, so a header without CR LF cannot grow the
        // buffer past the limit.
        if (m_headerBytes + m_buffer.size() > maxHeaderBytes)
            return fail("part headers are too long");
        return false;
    }
    m_headerBytes += end + 2;
    if (m_headerBytes > maxHeaderBytes)
        return fail("part headers are too long");
    const std::string line = m_buffer.substr(0, end);
    m_buffer.erase(0, end + 2);
    // The blank line ends the headers; a part without a Content-Disposition name is refused there.
    if (line.empty()) {
        if (!m_partNamed)
            return fail("a part has no Content-Disposition name");
        // The part's bytes begin here; an empty part is followed at once by the CR LF
        // that opens the next delimiter.
        m_state = State::Body;
        return true;
    }
    return readHeaderLine(line);
}

bool MultipartReader::isNewSmallField(std::string_view name) const
{
    // Only names listed in smallFields and not yet kept qualify, so only the first part of each
    // name is stored.
    const auto wanted = std::find(m_smallFields.begin(), m_smallFields.end(), name);
    const auto kept = std::find_if(m_smallValues.begin(), m_smallValues.end(),
                                   [&](const auto &field) { return field.first == name; });
    return wanted != m_smallFields.end() && kept == m_smallValues.end();
}

bool MultipartReader::readHeaderLine(std::string_view line)
{
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return fail("a part header has no colon");
    // Other header lines are ignored, but each still counts toward maxHeaderBytes.
    if (!ascii::equalsIgnoringCase(ascii::trimmed(line.substr(0, colon)), "Content-Disposition"))
        return true; // Content-Type, Content-Transfer-Encoding: the bytes are taken as sent
    const std::string_view value = line.substr(colon + 1);
    const std::string_view kind = ascii::trimmed(value.substr(0, value.find(';')));
    if (!ascii::equalsIgnoringCase(kind, "form-data"))
        return fail("a part is not form-data");
    std::optional<std::string_view> name, fileName;
    forEachParameter(value, [&](std::string_view key, std::string_view v) {
        if (ascii::equalsIgnoringCase(key, "name") && !name)
            name = v;
        else if (ascii::equalsIgnoringCase(key, "filename") && !fileName)
            fileName = v;
    });
    if (!name)
        return fail("a part has no Content-Disposition name");
    m_partNamed = true;
    // The flags are cleared only at the next delimiter, so a second Content-Disposition line in
    // the same part cannot start another target, and later parts named fieldName are skipped once
    // it is found.
    if (*name == m_fieldName && !m_foundField && !m_inField) {
        m_inField = true;
        m_fileName = fileName ? std::string(*fileName) : std::string();
    } else if (!m_inField && !m_inSmallField && isNewSmallField(*name)) {
        m_smallValues.emplace_back(std::string(*name), std::string());
        m_inSmallField = true;
    }
    return true;
}

} // namespace torvel
