// SPDX-License-Identifier: MIT
#include "local_service.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

LocalService::LocalService(const std::string &exe, const std::vector<std::string> &extraArgs)
{
    std::string folder = (std::filesystem::temp_directory_path() / "torvel-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in folder's own buffer, so folder then names the directory it
    // created; on failure the object is left without a data folder or child process.
    if (!mkdtemp(folder.data()))
        return;
    m_dataDir = folder;
    int out[2];
    if (pipe(out) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        // The kernel sends SIGKILL to the child when the parent dies, even if this destructor
        // never runs.
        prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the benchmark
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        // Port 0 makes the server take any free port; the parent learns which one from the first
        // line the server writes to standard output, which now goes into the pipe.
        std::vector<std::string> args {exe, "--listen", "127.0.0.1:0", "--data", folder};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    // Reading one byte at a time stops at the first newline without consuming anything after it;
    // if the child ends without writing, read returns 0 and the partial line is parsed as it is.
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    close(out[0]);
    std::smatch m;
    if (std::regex_match(line, m, std::regex("listening on http://127\\.0\\.0\\.1:([0-9]+)/")))
        m_port = std::stoi(m[1]);
}

LocalService::~LocalService()
{
    if (m_pid > 0) {
        // waitpid after SIGTERM reaps the child, so the data folder is removed only once the
        // server has stopped writing to it.
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    std::error_code ignored;
    if (!m_dataDir.empty())
        std::filesystem::remove_all(m_dataDir, ignored);
}

long LocalService::peakMemoryKiB() const
{
    // VmHWM is the child's peak resident size; -1 when its status file cannot be opened or has no
    // such line.
    FILE *status = std::fopen(("/proc/" + std::to_string(m_pid) + "/status").c_str(), "r");
    if (!status)
        return -1;
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    }
    std::fclose(status);
    return kib;
}

// parseHead stores names in lower case, so lowerName must be lower case too; a missing header and
// an empty one both give "".
std::string Answer::header(const std::string &lowerName) const
{
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

namespace {

// A connected socket, closed with its owner.
class Socket
{
public:
    explicit Socket(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        if (m_fd < 0)
            return;
        // With a 60 s receive timeout, recv fails after a minute without data instead of waiting
        // forever.
        timeval stall {60, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &stall, sizeof stall);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Not copyable, so one owner alone closes the descriptor.
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

std::string lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower needs a value representable as unsigned
    // char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The status and headers of raw's head (up to its blank line).
void parseHead(const std::string &head, Answer &answer)
{
    // "HTTP/1.1 302 Found" has its status at offset 9; the size check ensures three characters are
    // there for atoi.
    if (head.rfind("HTTP/1.", 0) != 0 || head.size() < 12)
        return;
    answer.status = std::atoi(head.c_str() + 9);
    // Each pass reads the line after a CRLF; the last line has none after it, so end is npos,
    // substr takes the rest and the loop ends.
    for (std::size_t at = head.find("\r\n"); at != std::string::npos;) {
        const std::size_t start = at + 2, end = head.find("\r\n", start);
        const std::string line = head.substr(start, end - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            answer.headers[lower(line.substr(0, colon))]
                = line.substr(line.find_first_not_of(' ', colon + 1));
        at = end;
    }
}

} // namespace

Answer exchange(int port, const std::string &request)
{
    Answer answer;
    Socket socket(port);
    if (socket.fd() < 0)
        return answer;
    // MSG_NOSIGNAL turns a closed connection into an error return instead of SIGPIPE.
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n
            = ::send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break; // the service may answer before it has taken everything
        sent += static_cast<std::size_t>(n);
    }
    std::string raw;
    std::size_t headEnd = std::string::npos, length = std::string::npos;
    char buffer[65536];
    // Reads until the head is in and, once a Content-Length is known, until head, blank line and
    // that many body bytes have arrived, or until recv fails.
    while (headEnd == std::string::npos || raw.size() < headEnd + 4 + length) {
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        raw.append(buffer, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos && (headEnd = raw.find("\r\n\r\n")) != std::string::npos) {
            parseHead(raw.substr(0, headEnd), answer);
            const std::string contentLength = answer.header("content-length");
            length = contentLength.empty() ? std::string::npos : std::stoul(contentLength);
        }
    }
    if (headEnd != std::string::npos)
        answer.body = raw.substr(headEnd + 4, length);
    return answer;
}

std::string programUpload(const std::string &clientPath, const std::string &fileBytes)
{
    const std::string boundary = "--------121626001530123";
    const std::string body = "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"fichero\"; filename=\"" + clientPath
        + "\"\r\nContent-Type: file\r\nContent-Transfer-Encoding: binary\r\n\r\n" + fileBytes
        + "\r\n--" + boundary + "--\r\n";
    // The Content-Length counts the multipart body only, boundaries included.
    return "POST /prebabel_e.asp HTTP/1.0\r\nConnection: keep-alive\r\n"
           "Content-Type: multipart/form-data; boundary="
        + boundary + "\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nHost: 127.0.0.1:8642\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
          "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n"
        + body;
}

std::string programGet(const std::string &path, const std::string &cookie)
{
    std::string request = "GET " + path
        + " HTTP/1.0\r\nConnection: keep-alive\r\nHost: 127.0.0.1:8642\r\n"
          "Accept: text/html, */*\r\nAccept-Encoding: identity\r\n"
          "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    if (!cookie.empty())
        request += "Cookie: " + cookie + "\r\n";
    return request + "\r\n";
}

std::string sessionCookie(const Answer &answer)
{
    const std::string header = answer.header("set-cookie");
    // Keeps only name=value before the first ';'; with no ';' the whole header is kept, and with
    // no Set-Cookie the result is empty.
    return header.substr(0, header.find(';'));
}

std::string hillGpx(int points, const std::string &name)
{
    std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"torvel bench\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>"
        + name + "</name><trkseg>\n";
    char line[200];
    for (int i = 0; i < points; ++i) {
        // t runs from 0 at the first point to 1 at the last; max keeps a single point from
        // dividing by zero.
        const double t = static_cast<double>(i) / std::max(1, points - 1);
        // One hump from 600 m up to 1000 m at the middle point and back.
        const double elevation = 600 + 400 * std::sin(t * 3.14159265358979);
        const int seconds = i * 10;
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%.1f</ele>"
                      "<time>2024-05-01T%02d:%02d:%02dZ</time></trkpt>\n",
                      42.0 + 0.09 * t, -1.0 + 0.05 * t, elevation, 8 + seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
        gpx += line;
    }
    return gpx + "</trkseg></trk>\n</gpx>\n";
}

} // namespace bench
