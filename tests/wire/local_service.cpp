// SPDX-License-Identifier: MIT
#include "local_service.h"

#include "eventually.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace torvel::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Generous: a loaded machine, a sanitized build. Stopping outlasts --drain's default (10 s).
constexpr seconds kStartUp {30};
constexpr seconds kStopping {30};

// The first line that comes on `fd` (without its end), or what came before the stream ended
// or `limit` passed.
std::string firstLineOf(int fd, seconds limit)
{
    // The deadline is fixed once, so retries after EINTR and the bytes read one by one all share
    // the same budget.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    while (true) {
        const auto left
            = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready {fd, POLLIN, 0};
        // When no time is left, poll is skipped and polled 0 returns what has come so far.
        const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        char c;
        // One byte is read per poll, so the newline is found without buffering. Reading stops on
        // timeout, a poll error, end of stream, or '\n'.
        if (polled <= 0 || ::read(fd, &c, 1) != 1 || c == '\n')
            return line;
        line.push_back(c);
    }
}

} // namespace

const char *serverExecutable()
{
    // The path comes from the TORVEL_SERVER_EXE macro, which the build must define.
    return TORVEL_SERVER_EXE;
}

LocalService::LocalService(const std::vector<std::string> &args,
                           const std::filesystem::path &dataDir, ServiceLog log,
                           long maxDescriptors)
{
    // With an empty dataDir, the scratch folder is owned through m_scratch and removed when this
    // object goes.
    if (dataDir.empty()) {
        m_scratch = std::make_unique<ScratchDir>();
        m_dataDir = m_scratch->path();
    } else {
        m_dataDir = dataDir;
    }
    // Everything the child needs is made before fork(): after it, only calls that are safe in
    // the copy of a process with threads.
    std::vector<std::string> words {serverExecutable(), "--listen", "127.0.0.1:0", "--data",
                                    m_dataDir.string()};
    // The caller's arguments follow the fixed ones.
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    // argv points into the buffers of words, which stay alive up to execv because the child execs
    // within this scope.
    for (auto &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2];
    // Both ends close on exec. dup2 gives the child's STDOUT_FILENO a copy without that flag, so
    // that copy is the only one of the write end the server keeps.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    // discard stays -1 for ServiceLog::Shown, so the child inherits this process's standard error.
    // With Kept, it goes to the file that log() reads.
    int discard = -1;
    if (log == ServiceLog::Discarded)
        discard = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    else if (log == ServiceLog::Kept)
        discard = ::open((m_logDir.path() / "stderr").c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // maxDescriptors is applied only when it is above 0, as the child's soft and hard limits
    // alike.
    const rlimit descriptors {rlim_t(maxDescriptors), rlim_t(maxDescriptors)};
    m_pid = ::fork();
    // The child calls only dup2, setrlimit and execv. If execv fails, _exit(127) ends it without
    // running this process's destructors or atexit handlers.
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives its owner's process
        ::dup2(out[1], STDOUT_FILENO);
        if (discard >= 0)
            ::dup2(discard, STDERR_FILENO);
        if (maxDescriptors > 0)
            ::setrlimit(RLIMIT_NOFILE, &descriptors);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent's write end is closed just above, so firstLineOf sees end of stream as soon as a
    // failed child exits, instead of waiting the full 30 s.
    if (discard >= 0)
        ::close(discard);
    // A failed fork has already had out[1] and discard closed, so only the read end is left to
    // close.
    if (m_pid < 0) {
        ::close(out[0]);
        throw std::runtime_error("fork");
    }
    m_firstLine = firstLineOf(out[0], kStartUp);
    ::close(out[0]);
    std::smatch m;
    if (std::regex_match(m_firstLine, m,
                         std::regex("listening on http://127\\.0\\.0\\.1:([0-9]+)/")))
        m_port = std::stoi(m[1]);
}

LocalService::~LocalService()
{
    // After stopWith has reaped the child, its pid may belong to another process, so it is not
    // signalled again.
    if (m_pid <= 0 || m_reaped)
        return;
    ::kill(m_pid, SIGTERM);
    // eventually calls waitpid with WNOHANG every 10 ms. A negative result, for example when there
    // is no such child, also counts as ended.
    const bool ended = eventually(
        [this] {
            const pid_t waited = ::waitpid(m_pid, nullptr, WNOHANG);
            return waited == m_pid || waited < 0;
        },
        kStopping);
    // SIGKILL followed by a blocking waitpid reaps the child, so no zombie is left.
    if (!ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void LocalService::signal(int signal) const
{
    ::kill(m_pid, signal);
}

int LocalService::stopWith(int signal)
{
    // With signal 0, this only waits, for example after signal() has already asked the child to
    // end.
    if (signal)
        ::kill(m_pid, signal);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // Marks the child as reaped, so the destructor neither signals nor waits.
    m_reaped = true;
    // -1 covers a child ended by a signal, where WIFEXITED is false.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string LocalService::log() const
{
    // With Shown or Discarded, the file does not exist, so the stream is empty and the result is
    // "".
    std::ifstream in(m_logDir.path() / "stderr", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

long LocalService::peakMemoryKiB() const
{
    // Once the child has been reaped, /proc/PID/status is gone and the result is -1.
    FILE *status = std::fopen(("/proc/" + std::to_string(m_pid) + "/status").c_str(), "r");
    if (!status)
        return -1;
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        // The space in the format matches any run of whitespace. For example, "VmHWM:     12345
        // kB" gives 12345.
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    }
    std::fclose(status);
    return kib;
}

} // namespace torvel::test
