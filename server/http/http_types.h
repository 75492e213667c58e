// SPDX-License-Identifier: MIT
#pragma once

// A request and its answer as the service's handlers see them, whatever engine serves the
// connections (http_server.h): plain values of ours, so that no handler knows the engine.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvel {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request
{
    std::string method;
    std::string path; // without the query
    std::string version; // "HTTP/1.0", "HTTP/1.1"
    HeaderList headers; // as received
    HeaderList params; // the query's, decoded
    // Who sent it, for bounds per client: the peer's address, or the one a trusted proxy
    // names (client_address.h).
    std::string client;

    // The first header of that name, ignoring case; "" when there is none.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    // The first query parameter of that name; "" when there is none.
    std::string param(std::string_view name) const;
    // The value of cookie `name` in the (first) Cookie header; "" when it has none.
    std::string cookie(std::string_view name) const;
};

struct Response
{
    Response() = default;
    // An answer of that status only: the engine's status page fills its body (http_server.h).
    explicit Response(int code) : status(code) { }

    int status = 200;
    HeaderList headers; // besides Content-Type and Content-Length, which the engine writes
    std::string contentType; // of the body; with no body and no type, the engine's status page
    std::string body;

    void setContent(std::string content, std::string type);
    void addHeader(std::string name, std::string value);
};

// Reading a multipart/form-data upload down to one of its fields, as the body arrives.
enum class FormOutcome {
    Complete, // the whole form was read
    NotAForm, // the body is not multipart/form-data with a boundary
    Malformed, // the parts are badly framed, or their Content-Encoding broken (problem says how)
    Incomplete, // the body ended without the form's closing delimiter
    TooLarge, // more bytes than the body limit came out of the body's Content-Encoding
    Lost, // the client stopped sending before the body's end
};

struct FormRead
{
    FormOutcome outcome = FormOutcome::Complete;
    bool found = false; // the field was there (and, read by our reader, ended)
    std::string fileName; // the field's file name as sent; a client path is kept whole
    std::string problem; // for Malformed, in English
    // The route's small fields that the form held (multipart_reader.h), name and value.
    HeaderList smallFields;
    // The value of small field `name`; "" when the form had none.
    std::string smallField(std::string_view name) const;
};

using ByteSink = std::function<void(const char *data, std::size_t size)>;

// One upload to a form route (http_server.h): the engine reads the body as it arrives and
// hands the bytes of the route's field to write(), on a connection thread, without a thread
// waiting on the client; once the whole body is read it asks for the answer on the work pool,
// where the slow work belongs. The upload may be let go on any thread, the connection's too.
class FormUpload
{
public:
    virtual ~FormUpload() = default;
    // Asked once, right after the upload is made on its request's head: an answer refuses the
    // upload before any byte of its body is read (the connection then closes).
    virtual std::optional<Response> refusal() { return std::nullopt; }
    // The field's bytes in order. Never waits for a disk, never throws.
    virtual void write(const char *data, std::size_t size) = 0;
    // Asked after each piece of the body: false when the upload holds all it may for now
    // (its bytes still on their way to disk). It then calls `resume` once, from any thread,
    // when it can take more, or lets it go when it goes itself; the engine reads nothing of
    // the body until then, and `resume` keeps the connection.
    virtual bool ready(const std::function<void()> &resume)
    {
        (void)resume;
        return true;
    }
    // Called once, after the last write(); form says how the body's reading went.
    virtual Response answer(const Request &req, const FormRead &form) = 0;
};

} // namespace torvel
