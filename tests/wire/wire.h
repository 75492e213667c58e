// SPDX-License-Identifier: MIT
#pragma once

// The service's wire as a client sees it: raw exchanges over TCP on 127.0.0.1, and the exact
// requests that the desktop program sends. Nothing of the service is linked: tests, benchmarks
// and end-to-end tests talk to it as its peers do.

#include <map>
#include <string>

namespace torvel::test {

struct HttpAnswer
{
    bool received = false; // a status line arrived
    int status = 0;
    std::multimap<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string raw;
    std::string header(const std::string &lowerName) const;
    std::size_t count(const std::string &lowerName) const { return headers.count(lowerName); }
};

// One TCP connection to 127.0.0.1:port, closed with its owner.
class Connection
{
public:
    explicit Connection(int port);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    // Sends as much as the server takes; false when it closed before taking everything.
    bool send(const std::string &bytes);
    // One answer with its Content-Length body (or all until the close without one).
    HttpAnswer readAnswer();
    // Every byte until the server closes (or reads stall for 30 s), as received.
    std::string readAll();
    // True when the server has closed: a read gives end of stream (or a reset).
    bool closedByServer();
    // Ends the sending side (the client's half-close); reading goes on.
    void shutdownSending();

private:
    int m_fd = -1;
    std::string m_pending;
};

// Writes `request` to 127.0.0.1:port on a fresh connection and reads until the server
// closes it, or until one answer with its Content-Length has arrived when that answer keeps
// the connection open or `oneAnswer` is set.
// A read that stalls for 30 s ends the roundTrip so that a fault fails instead of hanging.
HttpAnswer roundTrip(int port, const std::string &request, bool oneAnswer = false);
// The same, giving every byte received until the server closed the connection.
std::string roundTripRaw(int port, const std::string &request);
// Splits one answer out of raw bytes; the rest stays in `raw`.
HttpAnswer parseAnswer(std::string &raw);

// The exact upload TorvelCalc sends: HTTP/1.0 POST, its seven headers in order, one part
// with the full client path as file name, "Content-Type: file" and binary transfer coding.
std::string programUpload(const std::string &clientPath, const std::string &fileBytes,
                          const std::string &hostPort = "127.0.0.1:8642");
// A GET the way the program's client follows the upload's 302 (HTTP/1.0, with the cookie).
std::string programGet(const std::string &path, const std::string &cookie = {});

// The value of "torvel_session=..." in a Set-Cookie header.
std::string sessionCookie(const HttpAnswer &answer);

} // namespace torvel::test
