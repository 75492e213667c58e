// SPDX-License-Identifier: MIT
#include "form_body.h"

namespace torvel {

FormBody::FormBody(std::string_view contentType, const std::string &field, std::size_t maxBodyBytes,
                   ByteSink sink, const std::vector<std::string> &smallFields)
    : m_sink(std::move(sink)), m_maxBytes(maxBodyBytes)
{
    // Without a boundary in the type no reader is made: feed then only counts bytes, and finish
    // reports NotAForm for a whole body within the limit.
    if (const auto boundary = formDataBoundary(contentType)) {
        m_reader.emplace(
            *boundary, field,
            [this](const char *data, std::size_t size) {
                // The reader's sink always answers go on, so the field's bytes cannot stop the
                // reading; only the byte limit in feed does.
                m_sink(data, size);
                return true;
            },
            smallFields);
    }
}

bool FormBody::feed(const char *data, std::size_t size)
{
    // Counted before the check, so the piece that crosses the limit is never fed. With a limit of
    // 100 and pieces of 60 then 50, the second returns false with m_bytes at 110.
    m_bytes += size;
    if (m_bytes > m_maxBytes)
        return false;
    if (m_reader)
        m_reader->feed(data, size); // a malformed body is remembered, and read to its end
    return true;
}

FormRead FormBody::finish(bool ended) const
{
    FormRead read;
    // The order matters: an oversized body is TooLarge even if cut short, and a cut-short body is
    // Lost before its form is judged.
    if (m_bytes > m_maxBytes)
        read.outcome = FormOutcome::TooLarge;
    else if (!ended)
        read.outcome = FormOutcome::Lost;
    else if (!m_reader)
        read.outcome = FormOutcome::NotAForm;
    else if (m_reader->outcome() == MultipartReader::Outcome::Complete)
        read.outcome = FormOutcome::Complete;
    else if (m_reader->outcome() == MultipartReader::Outcome::Incomplete)
        read.outcome = FormOutcome::Incomplete;
    else
        read.outcome = FormOutcome::Malformed;
    // The reader's findings are copied whatever the outcome, TooLarge and Lost included.
    if (m_reader) {
        read.found = m_reader->foundField();
        read.fileName = m_reader->fileName();
        read.problem = m_reader->problem();
        read.smallFields = m_reader->smallFields();
    }
    return read;
}

} // namespace torvel
