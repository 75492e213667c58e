// SPDX-License-Identifier: MIT
#pragma once

// A form upload's body as sent, fed piece by piece, read down to the bytes of one field: the
// engine hands on the body decoded of its Content-Encoding (http_server.cpp).

#include "http_types.h"
#include "multipart_reader.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvel {

class FormBody
{
public:
    // contentType: the request's header, whose boundary frames the parts. Decoding may make
    // a body of more bytes than its Content-Length: more than maxBodyBytes stop the reading.
    // smallFields: the names of the small fields to keep beside field (FormRead::smallFields).
    FormBody(std::string_view contentType, const std::string &field, std::size_t maxBodyBytes,
             ByteSink sink, const std::vector<std::string> &smallFields = {});
    FormBody(const FormBody &) = delete;
    FormBody &operator=(const FormBody &) = delete;

    // False once more than maxBodyBytes have come: stop reading. True through a malformed
    // body, so that the client gets its answer on a connection it has finished writing to.
    bool feed(const char *data, std::size_t size);

    // ended: the body arrived whole (false: the client stopped sending).
    FormRead finish(bool ended) const;

private:
    ByteSink m_sink;
    std::optional<MultipartReader> m_reader; // none when the type is not a form's
    std::size_t m_bytes = 0;
    std::size_t m_maxBytes;
};

} // namespace torvel
