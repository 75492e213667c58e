// SPDX-License-Identifier: MIT
#pragma once

// What the concurrency benchmark needs of the local service: the real torvel-server as a
// child process, and HTTP/1.0 exchanges with it in the program's own bytes.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace bench {

// torvel-server (exe) on 127.0.0.1, any free port, a fresh data folder; stopped with SIGTERM
// and its folder removed when the owner goes away. Its request log goes nowhere.
class LocalService
{
public:
    // extraArgs go after --listen and --data.
    explicit LocalService(const std::string &exe, const std::vector<std::string> &extraArgs = {});
    ~LocalService();
    LocalService(const LocalService &) = delete;
    LocalService &operator=(const LocalService &) = delete;
    int port() const { return m_port; } // -1 when it did not start
    pid_t pid() const { return m_pid; }
    // The child's peak resident memory so far (VmHWM), in KiB; -1 when unknown.
    long peakMemoryKiB() const;

private:
    std::filesystem::path m_dataDir;
    pid_t m_pid = -1;
    int m_port = -1;
};

struct Answer
{
    int status = 0; // 0 when no answer came
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string header(const std::string &lowerName) const;
};

// One request on a fresh connection to 127.0.0.1:port; the answer as far as its
// Content-Length says. A read that stalls for 60 s ends the exchange.
Answer exchange(int port, const std::string &request);

// The program's exact upload of fileBytes, named by the client path.
std::string programUpload(const std::string &clientPath, const std::string &fileBytes);
// A GET as the program's client sends it, with the session cookie when given.
std::string programGet(const std::string &path, const std::string &cookie = {});
// "torvel_session=..." of an answer's Set-Cookie.
std::string sessionCookie(const Answer &answer);

// A GPX track of `points` points over a hill, with elevations and times (about 100 bytes
// a point).
std::string hillGpx(int points, const std::string &name);

} // namespace bench
