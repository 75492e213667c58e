// SPDX-License-Identifier: MIT
#include "upload_space.h"

#include "random_token.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace torvel {
namespace {

constexpr const char *kFileStart = "upload-";
constexpr const char *kLockEnd = ".lock";

// The instance id in an upload's file name, "" for the unnamed kind of older versions
// ("upload-XXXXXX").
std::string instanceOf(const std::string &fileName)
{
    const std::size_t start = std::strlen(kFileStart);
    const auto dash = fileName.find('-', start);
    return dash == std::string::npos ? std::string() : fileName.substr(start, dash - start);
}

// True while some process holds the lock of instance `id` (this one's included).
bool isRunning(const std::filesystem::path &instances, const std::string &id)
{
    const std::filesystem::path lock = instances / (id + kLockEnd);
    const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false; // no lock file: the instance ended
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // a lock taken here goes with the descriptor
    return held;
}

} // namespace

void makePrivateFolder(const std::filesystem::path &folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec)
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    if (ec)
        throw std::runtime_error("cannot create " + folder.string() + ": " + ec.message());
}

UploadSpace::UploadSpace(const std::filesystem::path &dataDir, std::size_t budgetBytes)
    : m_uploads(dataDir / "uploads"), m_instances(dataDir / "instances"), m_budget(budgetBytes)
{
    makePrivateFolder(m_uploads);
    makePrivateFolder(m_instances);
    const std::string id = randomHex(4);
    m_prefix = std::string(kFileStart) + id + "-";
    // Locked under a name no other instance looks at, then given its name: an instance that
    // starts meanwhile never takes a lock file that is not held yet for a dead one's.
    const std::filesystem::path taking = m_instances / (id + ".taking");
    m_lockFd = ::open(taking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
        throw std::runtime_error("cannot take the lock " + taking.string() + ": "
                                 + std::strerror(errno));
    m_lockFile = m_instances / (id + kLockEnd);
    std::error_code ec;
    std::filesystem::rename(taking, m_lockFile, ec);
    if (ec)
        throw std::runtime_error("cannot name the lock " + m_lockFile.string() + ": "
                                 + ec.message());
    removeWhatDeadInstancesLeft();
}

UploadSpace::~UploadSpace()
{
    std::error_code ignored;
    std::filesystem::remove(m_lockFile, ignored);
    ::close(m_lockFd);
}

void UploadSpace::removeWhatDeadInstancesLeft() const
{
    std::error_code ec;
    const auto dayAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto &entry : std::filesystem::directory_iterator(m_uploads, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kFileStart, 0) != 0)
            continue;
        const std::string id = instanceOf(name);
        std::error_code entryError;
        // The unnamed kind: another instance of an older version may be writing it now.
        const bool dead = id.empty() ? entry.last_write_time(entryError) < dayAgo && !entryError
                                     : !isRunning(m_instances, id);
        if (dead)
            std::filesystem::remove(entry.path(), entryError);
    }
    for (const auto &entry : std::filesystem::directory_iterator(m_instances, ec)) {
        const std::filesystem::path &path = entry.path();
        std::error_code entryError;
        if (path.extension() == kLockEnd && !isRunning(m_instances, path.stem().string()))
            std::filesystem::remove(path, entryError);
    }
}

bool UploadSpace::reserve(std::size_t bytes)
{
    std::size_t held = m_held.load();
    do {
        if (held + bytes > m_budget)
            return false;
    } while (!m_held.compare_exchange_weak(held, held + bytes));
    return true;
}

void UploadSpace::release(std::size_t bytes)
{
    m_held -= bytes;
}

bool UploadSpace::hasRoomFor(std::size_t bytes) const
{
    return m_held.load() + bytes <= m_budget;
}

std::optional<std::string> UploadSpace::problem()
{
    std::error_code ec;
    if (!std::filesystem::is_directory(m_uploads, ec)) {
        try {
            makePrivateFolder(m_uploads); // removed by hand, say: made again
        } catch (const std::runtime_error &e) {
            return std::string("uploads: ") + e.what();
        }
    }
    // A file without a name, gone with its descriptor: what an upload needs, and no more.
    // Where the file system cannot make one, a named one made and removed at once.
    int fd = ::open(m_uploads.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        std::string name = (m_uploads / (m_prefix + "check-XXXXXX")).string();
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd < 0)
        return "uploads: cannot make a file in " + m_uploads.string() + ": " + std::strerror(errno);
    ::close(fd);
    return std::nullopt;
}

} // namespace torvel
