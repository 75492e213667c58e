// SPDX-License-Identifier: MIT
// torvel-server with few descriptors (a limit set on the child, as a unit without
// LimitNOFILE= had it) against a few hundred connections, all from this one address: idle
// ones and dripping uploads never keep a new client from being answered, and running out of
// descriptors anyway is logged once and survived.
#include "eventually.h"
#include "local_service.h"
#include "tracks.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace torvel {
namespace {

using test::HttpAnswer;
using test::LocalService;
using test::ServiceLog;

constexpr long kDescriptors = 256;
// Far more than the descriptors of the service allow, from one address: no bound per client
// does it here.
constexpr int kAttackers = 300;
const std::vector<std::string> kOneAddressOnly {"--uploads-per-client", "0"};

std::vector<std::unique_ptr<test::Connection>> connections(int port, int count)
{
    std::vector<std::unique_ptr<test::Connection>> opened;
    opened.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        opened.push_back(std::make_unique<test::Connection>(port));
    return opened;
}

// An upload of about 400 KB whose body stops short of its end and never goes on.
std::string heldUpload()
{
    static const std::string request
        = test::programUpload("C:\\rutas\\goteo.gpx", test::hillGpx(4000, "Goteo"));
    return request.substr(0, request.size() - 1000);
}

long count(const std::string &text, const std::string &part)
{
    long n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

void expectAnswered(int port)
{
    const HttpAnswer home = test::roundTrip(port, test::programGet("/"));
    EXPECT_EQ(home.status, 200);
    const HttpAnswer upload
        = test::roundTrip(port, test::programUpload("C:\\rutas\\a.gpx", test::hillGpx(300)));
    EXPECT_EQ(upload.status, 302) << upload.raw.substr(0, 200);
}

class Descriptors : public testing::Test
{
protected:
    // The test's own connections need descriptors too.
    static void SetUpTestSuite()
    {
        rlimit limit {};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
};

TEST_F(Descriptors, IdleConnectionsAndHeldUploadsNeverShutOutANewClient)
{
    LocalService service(kOneAddressOnly, {}, ServiceLog::Kept, kDescriptors);
    ASSERT_GT(service.port(), 0) << service.firstLine();
    {
        const auto idle = connections(service.port(), kAttackers);
        expectAnswered(service.port());
    }
    {
        auto held = connections(service.port(), kAttackers);
        for (auto &connection : held)
            connection->send(heldUpload());
        expectAnswered(service.port());
    }
    EXPECT_EQ(count(service.log(), "out of file descriptors"), 0) << service.log();
}

// Its limit lowered while it runs, below what its bound on connections took from the limit
// it started with: accepting runs out, says so once for the whole episode, and the service
// goes on; once it has room again for a while, it says that too.
TEST_F(Descriptors, RunningOutIsLoggedOncePerEpisodeAndSurvived)
{
    LocalService service({}, {}, ServiceLog::Kept);
    ASSERT_GT(service.port(), 0) << service.firstLine();
    // Serving: its bound on connections is taken from the limit it started with.
    ASSERT_EQ(test::roundTrip(service.port(), test::programGet("/")).status, 200);
    const auto open = std::distance(
        std::filesystem::directory_iterator("/proc/" + std::to_string(service.pid()) + "/fd"),
        std::filesystem::directory_iterator());
    const rlimit lowered {rlim_t(open + 32), rlim_t(open + 32)};
    ASSERT_EQ(prlimit(service.pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
    {
        const auto idle = connections(service.port(), 100);
        for (int i = 0; i < 3; ++i)
            expectAnswered(service.port());
    }
    EXPECT_TRUE(test::eventually([&] {
        return test::roundTrip(service.port(), test::programGet("/")).status == 200
            && count(service.log(), "file descriptors available again") == 1;
    })) << service.log();
    EXPECT_EQ(count(service.log(), "out of file descriptors"), 1) << service.log();
}

} // namespace
} // namespace torvel
