// SPDX-License-Identifier: MIT
#include "UTScriptedHttpServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Length of a complete request at the front of data (head + Content-Length body), or 0.
std::size_t completeRequestLength(const std::string &data)
{
    const std::size_t headEnd = data.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return 0;
    std::size_t length = 0;
    std::size_t lineStart = data.find("\r\n") + 2;
    while (lineStart < headEnd) {
        const std::size_t lineEnd = data.find("\r\n", lineStart);
        std::string line = data.substr(lineStart, lineEnd - lineStart);
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (line.rfind("content-length:", 0) == 0) {
            // A malformed length counts as none, so a client under test cannot kill the server.
            const std::size_t digits = line.find_first_of("0123456789", 15);
            if (digits != std::string::npos)
                length = std::strtoull(line.c_str() + digits, nullptr, 10);
        }
        lineStart = lineEnd + 2;
    }
    const std::size_t total = headEnd + 4 + length;
    return data.size() >= total ? total : 0;
}

} // namespace

TScriptedHttpServer::~TScriptedHttpServer()
{
    stop();
}

void TScriptedHttpServer::script(std::vector<TScriptedAnswer> answers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = std::move(answers);
    m_next = 0;
}

std::string TScriptedHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

void TScriptedHttpServer::start()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("socket failed");
    const int yes = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listenFd, 16) != 0)
        throw std::runtime_error(std::string("bind/listen failed: ") + std::strerror(errno));
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    if (::pipe(m_wakePipe) != 0)
        throw std::runtime_error("pipe failed");
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

void TScriptedHttpServer::stop()
{
    if (m_listenFd < 0)
        return;
    m_stopping = true;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &byte, 1);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_connectionFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread &t : m_connectionThreads)
        t.join();
    m_connectionThreads.clear();
    ::close(m_listenFd);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    m_listenFd = -1;
}

void TScriptedHttpServer::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents || m_stopping)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connectionFds.push_back(fd);
        const int connection = m_connections++;
        m_connectionThreads.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
}

void TScriptedHttpServer::serve(int fd, int connection)
{
    std::string data;
    char buffer[65536];
    bool open = true;
    while (open && !m_stopping) {
        std::size_t length;
        while ((length = completeRequestLength(data)) == 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (!data.empty()) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_requests.push_back({connection, data, false});
                }
                open = false;
                break;
            }
            data.append(buffer, static_cast<std::size_t>(n));
        }
        if (!open)
            break;
        TScriptedAnswer answer;
        bool scripted;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back({connection, data.substr(0, length), true});
            scripted = m_next < m_script.size();
            if (scripted)
                answer = m_script[m_next++];
        }
        data.erase(0, length);
        if (!scripted || !sendAnswer(fd, answer))
            break;
        if (answer.After == TScriptedAnswer::TAfter::Stall) {
            stall(fd);
            break;
        }
        if (answer.After == TScriptedAnswer::TAfter::Close)
            break;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connectionFds.erase(std::find(m_connectionFds.begin(), m_connectionFds.end(), fd));
    }
    ::close(fd);
}

bool TScriptedHttpServer::sendAnswer(int fd, const TScriptedAnswer &answer)
{
    const std::size_t piece
        = answer.DripMs > 0 ? std::max<std::size_t>(1, answer.DripPiece) : answer.Bytes.size();
    std::size_t sent = 0;
    while (sent < answer.Bytes.size()) {
        if (sent > 0 && answer.DripMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.DripMs));
        const std::size_t n = std::min(piece, answer.Bytes.size() - sent);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t k = ::send(fd, answer.Bytes.data() + sent + done, n - done, MSG_NOSIGNAL);
            if (k <= 0)
                return false;
            done += static_cast<std::size_t>(k);
        }
        sent += n;
        if (m_stopping)
            return false;
    }
    return true;
}

void TScriptedHttpServer::stall(int fd)
{
    // Whatever the peer sends meanwhile is ignored; its close or the server's stop ends it.
    char buffer[4096];
    while (!m_stopping) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

std::vector<TRecordedRequest> TScriptedHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<std::string> TScriptedHttpServer::requestBytes() const
{
    std::vector<std::string> bytes;
    for (const TRecordedRequest &r : requests())
        bytes.push_back(r.Bytes);
    return bytes;
}

int TScriptedHttpServer::connectionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

std::string TScriptedHttpServer::answer(int status, const std::string &reason,
                                        const std::vector<std::string> &headers,
                                        const std::string &body, bool withLength)
{
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    for (const std::string &h : headers)
        bytes += h + "\r\n";
    if (withLength)
        bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    bytes += "\r\n" + body;
    return bytes;
}
