// SPDX-License-Identifier: MIT
// The service on PostgreSQL: two instances sharing one database, and the database going away
// and coming back, over real sockets, on a throwaway cluster of this test program's own.
#include "eventually.h"
#include "random_token.h"
#include "running_service.h"
#include "scratch_dir.h"
#include "throwaway_cluster.h"
#include "tracks.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

namespace torvel {
namespace {

using test::HttpAnswer;
using test::programGet;
using test::programUpload;
using test::roundTrip;
using test::RunningService;

constexpr const char *kClientPath = "C:\\rutas\\subida.gpx";

// A database of its own for each test.
StoreLocation freshDatabase()
{
    const std::string name = "service_" + newToken().substr(0, 16);
    return {StoreLocation::Engine::Postgresql, test::cluster().createDatabase(name)};
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Everything an upload answered by one instance leads to, served alike by the other: the
// answer page with the session cookie, the result page, the PDF and the JSON, and the session
// that the first instance issued is known to the second.
TEST(PgService, AnUploadToOneInstanceIsServedByAnother)
{
    const StoreLocation db = freshDatabase();
    RunningService a({}, {}, db), b({}, {}, db);
    const HttpAnswer upload
        = roundTrip(a.port(), programUpload(kClientPath, test::hillGpx(300, "Compartida")));
    ASSERT_EQ(upload.status, 302) << upload.raw;
    const std::string location = "/" + upload.header("location");
    const std::string id = location.substr(location.find("id=") + 3);
    const std::string cookie = test::sessionCookie(upload);

    const HttpAnswer answerA = roundTrip(a.port(), programGet(location, cookie));
    const HttpAnswer answerB = roundTrip(b.port(), programGet(location, cookie));
    ASSERT_EQ(answerB.status, 200) << answerB.body;
    EXPECT_EQ(answerB.body, answerA.body);
    EXPECT_TRUE(contains(answerB.body, "Compartida"));
    EXPECT_EQ(roundTrip(b.port(), programGet(location)).status, 403);
    // The figures byte for byte; the pages' drawings number their parts afresh each time.
    EXPECT_EQ(roundTrip(b.port(), programGet("/analizado.json?id=" + id)).body,
              roundTrip(a.port(), programGet("/analizado.json?id=" + id)).body);
    const HttpAnswer result = roundTrip(b.port(), programGet("/analizado_ifr.asp?id=" + id));
    EXPECT_EQ(result.status, 200);
    EXPECT_TRUE(contains(result.body, "<h1>Compartida</h1>"));
    const HttpAnswer pdf = roundTrip(b.port(), programGet("/analizado_pdf.asp?id=" + id));
    EXPECT_EQ(pdf.status, 200);
    EXPECT_EQ(pdf.header("content-type"), "application/pdf");
    EXPECT_EQ(pdf.body.rfind("%PDF-", 0), 0u);

    std::string again = programUpload(kClientPath, test::hillGpx(40));
    again.insert(again.find("\r\n") + 2, "Cookie: " + cookie + "\r\n");
    EXPECT_EQ(test::sessionCookie(roundTrip(b.port(), again)), cookie);
}

// The database stopped: the pages and uploads that need it answer 503 with a short Spanish
// page, the health check says 503, the rest is served; started again, the same instance
// serves everything again, nothing lost. Each change of state is one log line.
TEST(PgService, AnswersUnavailableWhileTheDatabaseIsDown)
{
    RunningService service({}, {}, freshDatabase());
    const HttpAnswer upload
        = roundTrip(service.port(), programUpload(kClientPath, test::hillGpx()));
    ASSERT_EQ(upload.status, 302);
    const std::string location = "/" + upload.header("location");
    const std::string id = location.substr(location.find("id=") + 3);
    const std::string cookie = test::sessionCookie(upload);
    const std::string json = roundTrip(service.port(), programGet("/analizado.json?id=" + id)).body;

    test::cluster().halt();
    const HttpAnswer health = roundTrip(service.port(), programGet("/healthz"));
    EXPECT_EQ(health.status, 503);
    const HttpAnswer refused
        = roundTrip(service.port(), programUpload(kClientPath, test::hillGpx()));
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(contains(refused.header("content-type"), "text/html"));
    EXPECT_TRUE(contains(refused.body, "Servicio no disponible")) << refused.body;
    EXPECT_FALSE(refused.header("retry-after").empty());
    EXPECT_TRUE(std::filesystem::is_empty(service.dataDir() / "uploads"));
    EXPECT_EQ(roundTrip(service.port(), programGet(location, cookie)).status, 503);
    for (const std::string &path :
         {"/analizado_ifr.asp?id=" + id, "/analizado_pdf.asp?id=" + id, "/analizado.json?id=" + id})
        EXPECT_EQ(roundTrip(service.port(), programGet(path)).status, 503) << path;
    EXPECT_EQ(roundTrip(service.port(), programGet("/")).status, 200);
    EXPECT_EQ(roundTrip(service.port(), programGet("/iestilos.css")).status, 200);

    test::cluster().start();
    // A restarting server on a loaded machine: up to a minute.
    ASSERT_TRUE(test::eventually(
        [&] { return roundTrip(service.port(), programGet("/healthz")).status == 200; },
        std::chrono::seconds(60)));
    EXPECT_EQ(roundTrip(service.port(), programGet("/analizado.json?id=" + id)).body, json);
    EXPECT_EQ(roundTrip(service.port(), programGet(location, cookie)).status, 200);
    EXPECT_EQ(roundTrip(service.port(), programUpload(kClientPath, test::hillGpx())).status, 302);

    const auto lines = service.logLines();
    const auto count = [&lines](const std::string &start) {
        return std::count_if(lines.begin(), lines.end(),
                             [&start](const std::string &l) { return l.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(count("store unavailable: "), 1);
    EXPECT_EQ(count("store answers again"), 1);
    EXPECT_EQ(count("GET /healthz 503"), 1);
    EXPECT_EQ(count("GET /healthz 200"), 0);
}

} // namespace
} // namespace torvel
