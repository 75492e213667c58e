// SPDX-License-Identifier: MIT
// The service on a disk that fills up: a real one, a small tmpfs mounted in a mount namespace
// of this test process's own (it needs root, as the tests run), filled to its last byte.
#include "random_token.h"
#include "running_service.h"
#include "scratch_dir.h"
#include "sqlite_store.h"
#include "tracks.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace torvel {
namespace {

using test::HttpAnswer;
using test::programGet;
using test::programUpload;
using test::roundTrip;

// Empty when this process has a mount namespace of its own, else why not.
std::string &namespaceProblem()
{
    static std::string problem = "not set up";
    return problem;
}

// A tmpfs of `size` at a new folder, unmounted at the end; fill() takes every free byte.
class SmallDisk
{
public:
    explicit SmallDisk(const char *size)
    {
        m_path = m_parent.path() / "disco";
        std::filesystem::create_directories(m_path);
        const std::string options = std::string("size=") + size;
        m_mounted = mount("tmpfs", m_path.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!m_mounted)
            m_problem = std::string("mount tmpfs: ") + std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            umount2(m_path.c_str(), MNT_DETACH);
    }
    const std::filesystem::path &path() const { return m_path; }
    const std::string &problem() const { return m_problem; }

    // Writes a file until the disk refuses with ENOSPC; true when it did.
    bool fill()
    {
        const auto filler = m_path / "relleno";
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        const std::string block(65536, 'r');
        int error = 0;
        for (std::size_t size = block.size(); size > 0 && error == 0;) {
            if (write(fd, block.data(), size) < 0) {
                error = errno;
                if (error == ENOSPC && size > 1) {
                    size /= 2; // the last pages, down to the last byte
                    error = 0;
                }
            }
        }
        close(fd);
        return error == ENOSPC;
    }
    void makeRoom() { std::filesystem::remove(m_path / "relleno"); }

private:
    test::ScratchDir m_parent;
    std::filesystem::path m_path;
    bool m_mounted = false;
    std::string m_problem;
};

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

TEST(DiskFull, UploadsAreAnswered507AndReadsGoOn)
{
    if (!namespaceProblem().empty())
        GTEST_SKIP() << namespaceProblem();
    SmallDisk disk("4m");
    ASSERT_TRUE(disk.problem().empty()) << disk.problem();
    test::RunningService service({}, disk.path() / "datos");

    const HttpAnswer before
        = roundTrip(service.port(), programUpload("C:\\rutas\\a.gpx", test::hillGpx(300)));
    ASSERT_EQ(before.status, 302);
    const std::string id = before.header("location").substr(25);
    const std::string cookie = test::sessionCookie(before);

    ASSERT_TRUE(disk.fill());
    const HttpAnswer full
        = roundTrip(service.port(), programUpload("C:\\rutas\\b.gpx", test::hillGpx(300)));
    EXPECT_EQ(full.status, 507);
    EXPECT_TRUE(contains(full.header("content-type"), "text/html"));
    EXPECT_TRUE(contains(full.body, "espacio")) << full.body;
    EXPECT_TRUE(std::filesystem::is_empty(service.dataDir() / "uploads"));

    // What is stored is still served.
    for (const std::string &path :
         {"/analizado_ifr.asp?id=" + id, "/analizado_pdf.asp?id=" + id, "/analizado.json?id=" + id,
          std::string("/"), std::string("/iestilos.css")})
        EXPECT_EQ(roundTrip(service.port(), programGet(path)).status, 200) << path;
    EXPECT_EQ(roundTrip(service.port(), programGet("/" + before.header("location"), cookie)).status,
              200);

    // With room again, uploads are taken again.
    disk.makeRoom();
    EXPECT_EQ(
        roundTrip(service.port(), programUpload("C:\\rutas\\c.gpx", test::hillGpx(300))).status,
        302);
}

// The store itself: a write that finds no room throws its own type (the service answers 507
// from it), and what is stored is still found.
TEST(DiskFull, StoreSaysItIsFull)
{
    if (!namespaceProblem().empty())
        GTEST_SKIP() << namespaceProblem();
    SmallDisk disk("2m");
    ASSERT_TRUE(disk.problem().empty()) << disk.problem();
    SqliteStore store(disk.path() / "a.sqlite3");
    store.putError("e1", "s1", {ReadError::Kind::Io, "x", 0});
    ASSERT_TRUE(disk.fill());
    const std::string big(std::size_t {64} * 1024, 'm'); // more pages than any slack the files keep
    EXPECT_THROW(store.putError("e2", "s1", {ReadError::Kind::Io, big, 0}), StoreFull);
    EXPECT_THROW(store.putSession(newToken() + big), StoreFull);
    EXPECT_TRUE(store.find("e1"));
    disk.makeRoom();
    store.putError("e3", "s1", {ReadError::Kind::Io, big, 0});
    EXPECT_TRUE(store.find("e3"));
}

} // namespace
} // namespace torvel

int main(int argc, char **argv)
{
    // Before any thread exists: the namespace is this process's alone, and nothing mounted in
    // it is seen outside or outlives the test.
    if (unshare(CLONE_NEWNS) != 0)
        torvel::namespaceProblem() = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        torvel::namespaceProblem() = std::string("private mounts: ") + std::strerror(errno);
    else
        torvel::namespaceProblem().clear();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
