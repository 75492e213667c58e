// SPDX-License-Identifier: MIT
#include "wire.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace torvel::test {
namespace {

std::string lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::string HttpAnswer::header(const std::string &lowerName) const
{
    const auto it = headers.find(lowerName);
    // A missing header and an empty value both give "". When a name repeats, find returns one of
    // its values.
    return it == headers.end() ? std::string() : it->second;
}

HttpAnswer parseAnswer(std::string &raw)
{
    HttpAnswer answer;
    const auto headEnd = raw.find("\r\n\r\n");
    // With no complete head yet, received stays false and raw is untouched, so the caller can read
    // more and parse again.
    if (headEnd == std::string::npos)
        return answer;
    const std::string head = raw.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    // "HTTP/1.x NNN" is 12 characters, and the code sits at offset 9. For example, "HTTP/1.1 404
    // Not Found" gives 404. std::stoi throws on a code without digits.
    if (statusLine.rfind("HTTP/1.", 0) != 0 || statusLine.size() < 12)
        return answer;
    answer.received = true;
    answer.status = std::stoi(statusLine.substr(9, 3));
    // The loop starts after the status line. The last header line has lineEnd npos, so substr
    // takes it to the end of head.
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(
            start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        // Only leading spaces are trimmed. A value of nothing but spaces makes find_first_not_of
        // give npos, and erase(0, npos) empties it.
        value.erase(0, value.find_first_not_of(' '));
        // emplace into the multimap keeps every copy of a repeated header.
        answer.headers.emplace(lower(line.substr(0, colon)), value);
    }
    // A final answer without Content-Length takes everything received as its body.
    std::size_t bodyEnd = raw.size();
    if (answer.status < 200) // an interim answer (100 Continue) has no body
        bodyEnd = headEnd + 4;
    else if (answer.count("content-length"))
        bodyEnd = std::min(raw.size(), headEnd + 4 + std::stoul(answer.header("content-length")));
    answer.body = raw.substr(headEnd + 4, bodyEnd - headEnd - 4);
    answer.raw = raw.substr(0, bodyEnd);
    // What follows the answer stays in raw for the next call, such as the final answer after a 100
    // Continue or a pipelined answer.
    raw.erase(0, bodyEnd);
    return answer;
}

Connection::Connection(int port)
{
    // Not inherited by a child process (LocalService), which would hold the connection open.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        throw std::runtime_error("socket");
    // After 30 s without data, recv returns -1, which every read loop here treats as the end.
    timeval stall {30, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &stall, sizeof stall);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(m_fd);
        throw std::runtime_error("connect");
    }
}

Connection::~Connection()
{
    ::close(m_fd);
}

bool Connection::send(const std::string &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false; // the server may answer (413) and close before taking the body
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

HttpAnswer Connection::readAnswer()
{
    char buffer[65536];
    while (true) {
        // Parsing works on a copy, so an incomplete answer leaves m_pending whole for the next
        // attempt. Only a complete one drops its bytes.
        std::string copy = m_pending;
        HttpAnswer answer = parseAnswer(copy);
        // An answer is complete when it is interim or when its body has reached Content-Length.
        // Without Content-Length, reading goes on until close or timeout.
        if (answer.received
            && (answer.status < 200
                || (answer.count("content-length")
                    && answer.body.size() == std::stoul(answer.header("content-length"))))) {
            m_pending = copy;
            return answer;
        }
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // A close, an error or the 30 s timeout ends the reading.
        if (n <= 0)
            break;
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
    // The final parse takes whatever has arrived, which may be a partial answer or one with
    // received false.
    return parseAnswer(m_pending);
}

std::string Connection::readAll()
{
    std::string all = std::move(m_pending);
    // A moved-from string is left in an unspecified state, so it is cleared before any later use.
    m_pending.clear();
    char buffer[65536];
    ssize_t n;
    while ((n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0)
        all.append(buffer, static_cast<std::size_t>(n));
    return all;
}

bool Connection::closedByServer()
{
    char c;
    const ssize_t n = ::recv(m_fd, &c, 1, 0);
    // 0 is an orderly close, and a reset also counts. A timeout gives false, and so does arriving
    // data, whose first byte is then consumed.
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

void Connection::shutdownSending()
{
    ::shutdown(m_fd, SHUT_WR);
}

namespace {

std::string talk(int port, const std::string &request, bool oneAnswer)
{
    Connection connection(port);
    // The send result is ignored because the server may answer and close before taking the whole
    // request.
    connection.send(request);
    if (oneAnswer)
        return connection.readAnswer().raw;
    HttpAnswer first = connection.readAnswer();
    std::string raw = first.raw;
    // A connection the answer keeps open is done with, as any client would be.
    if (first.received && first.header("connection") != "close")
        return raw;
    // Answers are gathered until a read yields no status line, which happens at close or after a
    // 30 s stall.
    while (true) {
        HttpAnswer more = connection.readAnswer();
        if (!more.received)
            break;
        raw += more.raw;
    }
    return raw;
}

} // namespace

HttpAnswer roundTrip(int port, const std::string &request, bool oneAnswer)
{
    std::string raw = talk(port, request, oneAnswer);
    // Parsing the concatenated bytes returns only the first answer; any later ones are dropped.
    return parseAnswer(raw);
}

std::string roundTripRaw(int port, const std::string &request)
{
    return talk(port, request, false);
}

std::string programUpload(const std::string &clientPath, const std::string &fileBytes,
                          const std::string &hostPort)
{
    const std::string boundary = "--------121626001530123";
    std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"fichero\"; "
        + "filename=\"" + clientPath + "\"\r\nContent-Type: file\r\n"
        + "Content-Transfer-Encoding: binary\r\n\r\n" + fileBytes + "\r\n--" + boundary + "--\r\n";
    // The fixed text adds up to 176 bytes: 145 before the file bytes, counting around the path,
    // and 31 after. Any edit to those literals throws here.
    if (body.size() != 176 + clientPath.size() + fileBytes.size())
        throw std::logic_error("the program's body is 176 bytes plus path plus file");
    // Content-Length counts the multipart body built above, and the header order is fixed.
    return "POST /prebabel_e.asp HTTP/1.0\r\n"
           "Connection: keep-alive\r\n"
           "Content-Type: multipart/form-data; boundary="
        + boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nHost: " + hostPort
        + "\r\nAccept: text/html, */*\r\n"
          "Accept-Encoding: identity\r\n"
          "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"
        + body;
}

std::string programGet(const std::string &path, const std::string &cookie)
{
    std::string request = "GET " + path
        + " HTTP/1.0\r\nConnection: keep-alive\r\n"
          "Content-Type: multipart/form-data; boundary=--------121626001530123\r\n"
          "Host: 127.0.0.1:8642\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
          "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    // A Cookie header is added only when a cookie is given.
    if (!cookie.empty())
        request += "Cookie: " + cookie + "\r\n";
    return request + "\r\n";
}

std::string sessionCookie(const HttpAnswer &answer)
{
    const std::string header = answer.header("set-cookie");
    // The part before the first ';' is kept. For example, "torvel_session=abc; Path=/" gives
    // "torvel_session=abc". Without a ';' the whole value is kept, and a missing header gives "".
    return header.substr(0, header.find(';'));
}

} // namespace torvel::test
