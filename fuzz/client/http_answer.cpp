// SPDX-License-Identifier: MIT
// The service's answers as the program's HTTP client reads them: status line, headers,
// chunked, sized and plain bodies, redirects, cookies, kept connections. THttpClient posts a
// small track; every connection it opens is one end of a socketpair whose other end already
// holds the input's next answer and has shut its sending side, as a server that closes after
// answering. The first byte picks the client's limits; the rest is the answers, each ended by
// kSeparator. Checked: the post returns or fails with a runtime_error, keeps within its
// limits, and every request it sent is well formed, whatever the answers held.
#include "UTHttpClient.h"
#include "UTMultipartBody.h"
#include "fuzz_support.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/socket.h>

namespace {

const std::string kSeparator = "=====\n";
const std::string kUrl = "http://svc.example/prebabel_e.asp";

// The answers, one per connection in the order they are opened; no answer left fails the
// connection as a server that is not there.
class TScriptedPeers
{
public:
    explicit TScriptedPeers(std::vector<std::string> answers) : FAnswers(std::move(answers)) { }

    TSocket Connect(const std::string &host, int port)
    {
        if (FNext == FAnswers.size())
            throw TSocketError(TSocketError::TKind::Connect,
                               "cannot connect to " + host + ":" + std::to_string(port));
        int ends[2];
        FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
        TSocket client = TSocket::Adopt(ends[0]);
        TFileDescriptor server(ends[1]);
        // The socket's buffer holds an answer of the longest input (-max_len) whole.
        const std::string &answer = FAnswers[FNext++];
        for (std::size_t sent = 0; sent < answer.size();) {
            const ssize_t n = ::send(server.Get(), answer.data() + sent, answer.size() - sent,
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            FUZZ_CHECK(n > 0);
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(server.Get(), SHUT_WR);
        FServers.push_back(std::move(server));
        return client;
    }

    std::size_t Connections() const { return FServers.size(); }

    // What the client sent on each connection.
    std::vector<std::string> Received() const
    {
        std::vector<std::string> received;
        for (const TFileDescriptor &server : FServers) {
            std::string bytes;
            char piece[4096];
            ssize_t n;
            while ((n = ::recv(server.Get(), piece, sizeof piece, MSG_DONTWAIT)) > 0)
                bytes.append(piece, static_cast<std::size_t>(n));
            received.push_back(std::move(bytes));
        }
        return received;
    }

private:
    std::vector<std::string> FAnswers;
    std::size_t FNext = 0;
    std::vector<TFileDescriptor> FServers;
};

const TMultipartBody &Body()
{
    static const std::unique_ptr<TMultipartBody> body = [] {
        const auto track = fuzz::scratchDir() / "ruta.gpx";
        fuzz::writeFile(track, "<gpx>ruta</gpx>\n");
        auto made = std::make_unique<TMultipartBody>("--------121626001500123");
        made->AddFile("fichero", track.string(), "file");
        return made;
    }();
    return *body;
}

std::string BodyBytes()
{
    std::string bytes;
    char piece[TMultipartBody::kPieceSize];
    for (std::size_t n; (n = Body().Read(bytes.size(), piece, sizeof piece)) > 0;)
        bytes.append(piece, n);
    return bytes;
}

bool IsTargetByte(char c)
{
    return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
}

// One connection's requests: each a request line, header lines "Name: value" with no CR, LF
// or NUL inside them, an empty line, and for a POST the whole body, as long as it says.
void CheckRequests(const std::string &bytes, const std::string &body)
{
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t headEnd = bytes.find("\r\n\r\n", pos);
        FUZZ_CHECK(headEnd != std::string::npos);
        std::vector<std::string> lines;
        for (std::size_t at = pos; at < headEnd + 2;) {
            const std::size_t end = bytes.find("\r\n", at);
            lines.push_back(bytes.substr(at, end - at));
            at = end + 2;
        }
        pos = headEnd + 4;
        for (const std::string &line : lines)
            FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
        const std::string &requestLine = lines.front();
        const bool post = requestLine.rfind("POST /", 0) == 0;
        FUZZ_CHECK(post || requestLine.rfind("GET /", 0) == 0);
        const std::size_t targetStart = requestLine.find(' ') + 1;
        const std::size_t targetEnd = requestLine.find(' ', targetStart);
        FUZZ_CHECK(targetEnd != std::string::npos
                   && requestLine.compare(targetEnd, std::string::npos, " HTTP/1.0") == 0);
        for (std::size_t i = targetStart; i < targetEnd; ++i)
            FUZZ_CHECK(IsTargetByte(requestLine[i]));
        std::string length;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::size_t colon = lines[i].find(": ");
            FUZZ_CHECK(colon != std::string::npos && colon > 0);
            if (lines[i].compare(0, colon, "Content-Length") == 0)
                length = lines[i].substr(colon + 2);
        }
        if (post) {
            FUZZ_CHECK(length == std::to_string(body.size()));
            FUZZ_CHECK(bytes.compare(pos, body.size(), body) == 0);
            pos += body.size();
        } else {
            FUZZ_CHECK(length.empty());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader input(fuzz::bytesOf(data, size));
    const std::uint8_t pick = input.byte();
    THttpLimits limits;
    const std::uint64_t kBodyLimits[] = {limits.MaxBodyBytes, 0, 10, 1000};
    limits.MaxBodyBytes = kBodyLimits[pick & 3];
    if (pick & 4)
        limits.MaxHeaderLines = 3;

    std::vector<std::string> answers;
    std::string_view rest = input.rest();
    while (!rest.empty()) {
        const std::size_t end = rest.find(kSeparator);
        answers.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + kSeparator.size());
    }

    TScriptedPeers peers(std::move(answers));
    THttpClient client(
        limits, [&peers](const std::string &host, int port) { return peers.Connect(host, port); });
    try {
        const std::string result = client.Post(kUrl, Body());
        FUZZ_CHECK(result.size() <= limits.MaxBodyBytes);
    } catch (const THttpProtocolError &e) {
        FUZZ_CHECK(e.Body().size() <= limits.MaxBodyBytes);
        FUZZ_CHECK(e.Status() >= 0 && e.Status() <= 999);
        FUZZ_CHECK(*e.what());
    } catch (const std::runtime_error &e) {
        FUZZ_CHECK(*e.what());
    }
    // Each request at most twice: once more on a new connection when a kept one was closed.
    FUZZ_CHECK(peers.Connections() <= std::size_t(2) * THttpClient::kMaxRequests);
    const std::string body = BodyBytes();
    for (const std::string &received : peers.Received())
        CheckRequests(received, body);
    return 0;
}
