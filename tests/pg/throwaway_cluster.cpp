// SPDX-License-Identifier: MIT
#include "throwaway_cluster.h"

#include "pg_connection.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace torvel::test {
namespace {

ThrowawayCluster *theCluster = nullptr;

struct Finished
{
    int status = -1;
    std::string output;
};

// Runs `args` (no shell), its standard output collected, standard error passed through.
Finished runProgram(const std::vector<std::string> &args)
{
    // Made before fork: the child of a threaded program may only exec.
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    Finished finished;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        finished.output.append(buffer, std::size_t(got));
    }
    close(pipeFds[0]);
    while (waitpid(pid, &finished.status, 0) < 0 && errno == EINTR) { }
    return finished;
}

int boundPort(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

int loopbackSocket()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        throw std::runtime_error(std::string("bind 127.0.0.1: ") + std::strerror(errno));
    return fd;
}

} // namespace

ThrowawayCluster::ThrowawayCluster()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "torvel-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
    m_dir = pattern; // the helper removes it, also after a failed start
    theCluster = this;
    try {
        m_uri = helper({"start", m_dir.string(), std::to_string(getpid())});
    } catch (...) {
        try {
            helper({"stop", m_dir.string()});
        } catch (const std::exception &) { }
        std::error_code ignored;
        std::filesystem::remove(m_dir, ignored); // left when the helper made nothing in it
        theCluster = nullptr;
        throw;
    }
}

ThrowawayCluster::~ThrowawayCluster()
{
    try {
        helper({"stop", m_dir.string()});
    } catch (const std::exception &) {
        // The watchdog removes it once this program has ended.
    }
    theCluster = nullptr;
}

std::string ThrowawayCluster::uri() const
{
    return m_uri + "?passfile=" + (m_dir / "pgpass").string();
}

std::string ThrowawayCluster::uriWithPassword(const std::string &password) const
{
    const std::string user = "torvel@";
    std::string out = m_uri;
    out.replace(out.find(user), user.size(), "torvel:" + password + "@");
    return out;
}

std::string ThrowawayCluster::createDatabase(const std::string &name) const
{
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            throw std::logic_error("not a plain database name: " + name);
    PgSettings settings;
    settings.uri = uri();
    PgConnection(settings).execute({"create_database", "CREATE DATABASE " + name, {}});
    std::string made = uri();
    const std::string database = "/torvel?";
    made.replace(made.find(database), database.size(), "/" + name + "?");
    return made;
}

void ThrowawayCluster::halt()
{
    helper({"halt", m_dir.string()});
}

void ThrowawayCluster::start()
{
    helper({"start", m_dir.string()});
}

std::string ThrowawayCluster::helper(const std::vector<std::string> &args) const
{
    std::vector<std::string> command {TORVEL_PG_THROWAWAY};
    command.insert(command.end(), args.begin(), args.end());
    Finished finished = runProgram(command);
    if (!WIFEXITED(finished.status) || WEXITSTATUS(finished.status) != 0)
        throw std::runtime_error("pg-throwaway " + args.front() + " failed");
    while (!finished.output.empty() && finished.output.back() == '\n')
        finished.output.pop_back();
    return finished.output;
}

ThrowawayCluster &cluster()
{
    if (!theCluster)
        throw std::logic_error("no throwaway cluster: the test program's main starts one");
    return *theCluster;
}

SilentListener::SilentListener() : m_fd(loopbackSocket()), m_port(boundPort(m_fd))
{
    if (listen(m_fd, 16) != 0)
        throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
}

SilentListener::~SilentListener()
{
    close(m_fd);
}

int closedPort()
{
    const int fd = loopbackSocket();
    const int port = boundPort(fd);
    close(fd);
    return port;
}

} // namespace torvel::test
