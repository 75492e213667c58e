// SPDX-License-Identifier: MIT
// The service over real sockets, fed the exact bytes TorvelCalc sends.
#include "command_output.h"
#include "eventually.h"
#include "random_token.h"
#include "running_service.h"
#include "scratch_dir.h"
#include "tracks.h"
#include "wire.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "compressed_bodies.h"

#include <cstdio>
#include <fstream>
#include <future>
#include <regex>
#include <vector>

namespace torvel {
namespace {

using test::HttpAnswer;
using test::programGet;
using test::programUpload;
using test::roundTrip;
using namespace std::string_literals;
using test::RunningService;

// Every upload made as the program does sends this full Windows client path as its file name, with
// backslashes and spaces, so the service sees the kind of name that program sends.
const std::string kClientPath = "C:\\Documents and Settings\\Ana\\Mis rutas\\subida.gpx";

// What one upload made as the program does leaves behind: the upload's own answer, the analysis id
// cut from its Location, the session cookie it set, and the answer page fetched by following the
// redirect with that cookie.
struct Uploaded
{
    HttpAnswer upload;
    // Empty when the Location does not start with the answer page's path, so the isToken checks on
    // it fail.
    std::string id;
    std::string cookie; // "torvel_session=..."
    HttpAnswer answerPage;
};

// Upload as the program does and follow the 302 as its client does.
Uploaded uploadAndFollow(int port, const std::string &fileBytes,
                         const std::string &clientPath = kClientPath)
{
    // The upload goes on its own connection; the answer page is a second roundTrip, as the
    // program's client follows the 302.
    Uploaded u;
    u.upload = roundTrip(port, programUpload(clientPath, fileBytes));
    const std::string location = u.upload.header("location");
    const std::string prefix = "jom_e/resultado_e.asp?id=";
    // rfind with position 0 only matches at the start, so this is a starts-with test; a redirect
    // anywhere else leaves the id empty.
    if (location.rfind(prefix, 0) == 0)
        u.id = location.substr(prefix.size());
    // Read from the upload's Set-Cookie; it is needed below because the answer page is refused
    // without it (see AnswerPageNeedsTheUploadsSessionCookie).
    u.cookie = test::sessionCookie(u.upload);
    // The Location is relative ("jom_e/resultado_e.asp?id=..."), so a slash is put in front to
    // make a request path; the page is fetched even when the id came out empty, so a failed upload
    // still yields an answer page to check.
    u.answerPage = roundTrip(port, programGet("/" + location, u.cookie));
    return u;
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The program's upload of a small track with `cookie` ("torvel_session=...").
HttpAnswer uploadWithCookie(int port, const std::string &cookie)
{
    // Small 30-point track; only the session handling matters to the callers.
    std::string request = programUpload(kClientPath, test::hillGpx(30));
    // Inserting at the blank line that ends the head makes the cookie the last header: "...Host:
    // x\r\n\r\n" becomes "...Host: x\r\nCookie: torvel_session=...\r\n\r\n", and the body after it
    // is left as it was.
    request.insert(request.find("\r\n\r\n"), "\r\nCookie: " + cookie);
    return roundTrip(port, request);
}

std::string pdfText(const std::string &pdf, const std::filesystem::path &dir)
{
    // The PDF is written to a file in `dir` because pdftotext is run on a file; the single quotes
    // keep a folder with spaces in one argument.
    const auto file = dir / "report.pdf";
    std::ofstream(file, std::ios::binary) << pdf;
    // The trailing "-" sends the text to standard output, which commandOutput returns as it comes,
    // blanks and line breaks included.
    return test::commandOutput("pdftotext -q '" + file.string() + "' -");
}

double jsonNumberField(const std::string &json, const std::string &key)
{
    // Only digits, signs, points and exponents follow the colon, so a string or null value does
    // not match.
    std::smatch m;
    const std::regex pattern("\"" + key + "\":(-?[0-9.eE+-]+)");
    // -1 stands for "absent or not a number"; callers that expect a positive value, as in
    // EXPECT_GT(..., 0), then fail on a missing key as well. For "\"index\":14.61," the result is
    // 14.61.
    if (!std::regex_search(json, m, pattern))
        return -1;
    return std::stod(m[1]);
}

TEST(WebService, AnswersTheProgramsUploadAsItExpects)
{
    RunningService service;
    const Uploaded u = uploadAndFollow(service.port(), test::hillGpx());

    // ASSERT rather than EXPECT: with nothing received, the header and body checks below would
    // only pile up meaningless failures.
    ASSERT_TRUE(u.upload.received);
    EXPECT_EQ(u.upload.status, 302);
    EXPECT_TRUE(isToken(u.id)) << u.upload.header("location");
    const std::string setCookie = u.upload.header("set-cookie");
    // regex_match must cover the whole header, so the cookie is exactly 32 lowercase hex
    // characters with these attributes in this order and no others.
    EXPECT_TRUE(std::regex_match(setCookie,
                                 std::regex("torvel_session=[0-9a-f]{32}; Path=/; "
                                            "HttpOnly; SameSite=Lax")))
        << setCookie;
    // HTTP/1.0 with "keep-alive" in lower case: the connection is kept, and the answer says
    // so in one header and nothing else.
    EXPECT_EQ(u.upload.header("connection"), "keep-alive");
    // The header is checked by count too, so a second Connection header or a separate Keep-Alive
    // header fails even when the first value is right.
    EXPECT_EQ(u.upload.count("connection"), 1u);
    EXPECT_EQ(u.upload.count("keep-alive"), 0u);

    ASSERT_EQ(u.answerPage.status, 200);
    const std::string &page = u.answerPage.body;
    // The links are relative with "../" because the answer page is served under /jom_e/; the
    // images are plain names resolved in that same folder.
    for (const std::string &part :
         {"<a href=\"../analizado_ifr.asp?id=" + u.id + "\">",
          "<a href=\"../analizado_pdf.asp?id=" + u.id + "\">",
          std::string("href=\"../iestilos.css\""), std::string("src=\"pixel.gif\""),
          std::string("src=\"ico_oo.gif\""), std::string("src=\"icono-pdf.gif\"")})
        EXPECT_TRUE(contains(page, part)) << part;
    // ico_ko.gif is the mark of a failed analysis (see BadUploads), so a good upload must not show
    // it.
    EXPECT_FALSE(contains(page, "ico_ko.gif"));
    // As the program reads it: the first href="../analizado_pdf.asp? up to the first ">.
    const auto pdfAt = page.find("href=\"../analizado_pdf.asp?");
    ASSERT_NE(pdfAt, std::string::npos);
    // 27 is the length of href="../analizado_pdf.asp? up to and including the question mark, so
    // the substring runs from just after "?" to the first closing quote and bracket, e.g. "id="
    // followed by the 32-character token.
    const std::string pdfQuery = page.substr(pdfAt + 27, page.find("\">", pdfAt) - pdfAt - 27);
    EXPECT_EQ(pdfQuery, "id=" + u.id);

    const HttpAnswer result
        = roundTrip(service.port(), programGet("/analizado_ifr.asp?id=" + u.id));
    EXPECT_EQ(result.status, 200);
    EXPECT_TRUE(contains(result.header("content-type"), "text/html"));
    // "Subida de prueba" is the track name that test::hillGpx() writes when given no name, and the
    // result page must show it.
    EXPECT_TRUE(contains(result.body, "Subida de prueba"));

    const HttpAnswer json = roundTrip(service.port(), programGet("/analizado.json?id=" + u.id));
    ASSERT_EQ(json.status, 200);
    EXPECT_TRUE(contains(json.header("content-type"), "application/json"));
    // Each key is looked for as "key": so a key named only inside another value or string does not
    // count.
    for (const char *key :
         {"name", "format", "points", "segments", "distance_m", "ascent_m", "descent_m",
          "min_elevation_m", "max_elevation_m", "index", "index_is_lower_bound", "category",
          "elapsed_s", "moving_s", "grade_bands", "profile"})
        EXPECT_TRUE(contains(json.body, "\"" + std::string(key) + "\":")) << key;
    EXPECT_TRUE(contains(json.body, "\"format\":\"gpx\""));
    // The default hill track is expected to have 200 points; a parser that drops or doubles points
    // changes this count.
    EXPECT_TRUE(contains(json.body, "\"points\":200"));
    EXPECT_TRUE(contains(json.body, "\"name\":\"Subida de prueba\""));
    // The route's details beside them, kept by the store and read back: none left null.
    for (const char *part : {"\"estimated_time_is_lower_bound\":false", "\"climbs\":[{",
                             "\"splits\":[{", "\"bbox\":[", "\"reverse\":{\"index\":"})
        EXPECT_TRUE(contains(json.body, part)) << part;
    // jsonNumberField gives -1 for a missing or non-numeric value, so a positive result proves
    // each is present and numeric, not null.
    for (const char *key : {"estimated_time_s", "effort_level", "pace_vs_estimate"})
        EXPECT_GT(jsonNumberField(json.body, key), 0) << key;

    const HttpAnswer pdf = roundTrip(service.port(), programGet("/analizado_pdf.asp?id=" + u.id));
    ASSERT_EQ(pdf.status, 200);
    EXPECT_EQ(pdf.header("content-type"), "application/pdf");
    // The file name may hold only letters, digits, dots, underscores and hyphens, which keeps the
    // header free of quotes or path characters from the track.
    EXPECT_TRUE(std::regex_match(pdf.header("content-disposition"),
                                 std::regex("inline; filename=\"[A-Za-z0-9._-]+\\.pdf\"")))
        << pdf.header("content-disposition");
    // Position 0 of rfind means the body begins with the PDF signature.
    ASSERT_EQ(pdf.body.rfind("%PDF", 0), 0u);
    char index[32];
    // The index is printed with one decimal, as the report is expected to show it: an index of
    // 14.61 is looked for as "14.6" in the PDF's text.
    std::snprintf(index, sizeof index, "%.1f", jsonNumberField(json.body, "index"));
    // The PDF is written into the service's own data folder, which lives as long as the test.
    EXPECT_TRUE(contains(pdfText(pdf.body, service.dataDir()), index)) << index;
}

TEST(WebService, AnswerPageNeedsTheUploadsSessionCookie)
{
    RunningService service;
    const Uploaded u = uploadAndFollow(service.port(), test::hillGpx(50));
    ASSERT_TRUE(isToken(u.id));
    const std::string path = "/jom_e/resultado_e.asp?id=" + u.id;
    // One request to the answer page: the Cookie header it sends and the status it must get.
    struct Case
    {
        std::string cookie;
        int status;
    };
    // Refused: no cookie, a well-formed token the service never issued, and an empty value;
    // accepted: the upload's cookie after or before an unrelated one, so the cookie is found
    // wherever it stands in the header.
    for (const Case &c :
         {Case {"", 403}, Case {"torvel_session=" + newToken(), 403}, Case {"torvel_session=", 403},
          Case {"otro=1; " + u.cookie, 200}, Case {u.cookie + "; otro=1", 200}}) {
        const HttpAnswer a = roundTrip(service.port(), programGet(path, c.cookie));
        EXPECT_EQ(a.status, c.status) << c.cookie;
        // A refused page must not leak the link to the result, since the link carries the id.
        if (c.status == 403) {
            EXPECT_FALSE(contains(a.body, "analizado_ifr.asp"));
            EXPECT_TRUE(contains(a.header("content-type"), "text/html"));
        }
    }
    // A later upload that brings the cookie stays in the same session.
    const HttpAnswer again = uploadWithCookie(service.port(), u.cookie);
    EXPECT_EQ(again.status, 302);
    // The upload's answer sets the same cookie it was sent, so the session goes on rather than
    // being replaced.
    EXPECT_EQ(test::sessionCookie(again), u.cookie);
}

// Only tokens the service issued are taken back: a client-chosen one (session fixation), in
// the right form or not, gets a new token of the service's own.
TEST(WebService, IssuesItsOwnSessionTokens)
{
    RunningService service;
    // The chosen values: 32 'f's and a fresh newToken(), both in the right form, plus one too
    // short and one too long; each must be replaced.
    for (const std::string &chosen :
         {std::string(32, 'f'), newToken(), std::string("abc"), std::string(33, 'a')}) {
        std::string request = programUpload(kClientPath, test::hillGpx(30));
        // The same header insertion as in uploadWithCookie, with the client's chosen value.
        request.insert(request.find("\r\n\r\n"), "\r\nCookie: torvel_session=" + chosen);
        const HttpAnswer upload = roundTrip(service.port(), request);
        ASSERT_EQ(upload.status, 302);
        const std::string cookie = test::sessionCookie(upload);
        EXPECT_NE(cookie, "torvel_session=" + chosen);
        // The issued cookie's value, after the "=", must itself be a token of the service's form.
        EXPECT_TRUE(isToken(cookie.substr(cookie.find('=') + 1))) << cookie;
        // The answer page goes with the issued token, not with the chosen one.
        const std::string page = "/" + upload.header("location");
        // The answer page opens only with the issued token; the chosen one gets 403 even when it
        // was well formed.
        EXPECT_EQ(roundTrip(service.port(), programGet(page, cookie)).status, 200);
        EXPECT_EQ(roundTrip(service.port(), programGet(page, "torvel_session=" + chosen)).status,
                  403);
    }
}

std::filesystem::perms modeOf(const std::filesystem::path &path)
{
    // The mask keeps only the permission bits, dropping set-uid, set-gid and sticky bits, so the
    // comparison is with owner_all or owner read/write alone.
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

// Analyses and session tokens are for the service's own user only: the folder 0700 (also one
// that was there before, wider), the database and its journal files 0600.
TEST(WebService, KeepsItsDataToItsOwnUser)
{
    using std::filesystem::perms;
    test::ScratchDir dir;
    // The data folder and its uploads folder are made before the service starts, so the service
    // must narrow modes on folders it finds rather than only on ones it makes.
    const auto data = dir.path() / "datos";
    std::filesystem::create_directories(data / "uploads");
    // An empty file is taken by SQLite as a new database, so the service still creates its tables
    // in it.
    std::ofstream(data / "analyses.sqlite3").close(); // an empty file: a new database
    // Both folders start as 0755 and the database as 0644, readable by everyone.
    for (const auto &p : {data, data / "uploads"})
        std::filesystem::permissions(p,
                                     perms::owner_all | perms::group_read | perms::group_exec
                                         | perms::others_read | perms::others_exec);
    std::filesystem::permissions(data / "analyses.sqlite3",
                                 perms::owner_read | perms::owner_write | perms::group_read
                                     | perms::others_read);
    {
        // A default configuration with this data folder.
        RunningService service({}, data);
        // An upload makes the store write, so the write-ahead log files checked below exist by
        // then.
        const Uploaded u = uploadAndFollow(service.port(), test::hillGpx(40));
        ASSERT_EQ(u.answerPage.status, 200);
        EXPECT_EQ(modeOf(data), perms::owner_all);
        EXPECT_EQ(modeOf(data / "uploads"), perms::owner_all);
        // The journal files are made while the service runs, and they too must be 0600.
        for (const char *file :
             {"analyses.sqlite3", "analyses.sqlite3-wal", "analyses.sqlite3-shm"})
            EXPECT_EQ(modeOf(data / file), perms::owner_read | perms::owner_write) << file;
    }
    // A folder the service makes itself.
    const auto fresh = dir.path() / "nuevo" / "datos";
    // Neither "nuevo" nor "datos" exists; the service makes both, and the mode of the innermost
    // one is checked.
    RunningService service({}, fresh);
    EXPECT_EQ(modeOf(fresh), perms::owner_all);
    EXPECT_EQ(modeOf(fresh / "analyses.sqlite3"), perms::owner_read | perms::owner_write);
}

TEST(WebService, UnknownIdsAndPathsGive404Pages)
{
    RunningService service;
    // A token of the right form that no upload produced.
    const std::string unknown = newToken();
    // Unknown ids at each endpoint, an id with path traversal, a missing id, unknown pages, an
    // asset in the wrong folder, a path below a file, a minified name the service does not serve,
    // and the result script under /jom_e/ though it is served at the root.
    for (const std::string &path :
         {"/analizado_ifr.asp?id=" + unknown, "/analizado_pdf.asp?id=" + unknown,
          "/analizado.json?id=" + unknown, "/jom_e/resultado_e.asp?id=" + unknown,
          std::string("/analizado_ifr.asp?id=../../etc/passwd"), std::string("/analizado_ifr.asp"),
          std::string("/nada.html"), std::string("/jom_e/otro.gif"), std::string("/iestilos.css/x"),
          std::string("/leaflet/leaflet.min.js"), std::string("/jom_e/resultado.js")}) {
        const HttpAnswer a = roundTrip(service.port(), programGet(path));
        EXPECT_EQ(a.status, 404) << path;
        EXPECT_TRUE(contains(a.header("content-type"), "text/html")) << path;
        // Each 404 is an HTML page with some body, never an empty answer.
        EXPECT_FALSE(a.body.empty()) << path;
    }
}

TEST(WebService, ServesHomePageAndAssets)
{
    RunningService service;
    const HttpAnswer home = roundTrip(service.port(), programGet("/"));
    EXPECT_EQ(home.status, 200);
    // The home page holds the form the browser uploads with: its action and the "fichero" file
    // field that the service reads.
    EXPECT_TRUE(contains(home.body, "prebabel_e.asp"));
    EXPECT_TRUE(contains(home.body, "fichero"));
    for (const std::string path :
         {"/iestilos.css", "/jom_e/pixel.gif", "/jom_e/ico_oo.gif", "/jom_e/ico_ko.gif",
          "/jom_e/icono-pdf.gif", "/resultado.js", "/leaflet/leaflet.js", "/leaflet/leaflet.css"}) {
        const HttpAnswer a = roundTrip(service.port(), programGet(path));
        EXPECT_EQ(a.status, 200) << path;
        EXPECT_FALSE(a.body.empty()) << path;
        // Only GIF files get their signature checked; "GIF8" is the prefix shared by GIF87a and
        // GIF89a.
        if (path.size() > 4 && path.substr(path.size() - 4) == ".gif") {
            EXPECT_EQ(a.body.rfind("GIF8", 0), 0u) << path;
        }
    }
}

// Requests refused from their head alone, before any body byte is read.
struct RefusedCase
{
    // The test's name suffix, as the instantiation names cases by label.
    const char *label;
    std::string head;
    int status;
};

class RefusedHeads : public testing::TestWithParam<RefusedCase>
{
};

TEST_P(RefusedHeads, AreAnsweredWithoutReadingTheBody)
{
    // A 1 MiB upload limit, so a Content-Length just above it can be sent in a short head.
    RunningService service(test::uploadsUpTo(1u << 20));
    // Only the head is sent: an answer proves the service did not wait for the body.
    const HttpAnswer a = roundTrip(service.port(), GetParam().head, true);
    ASSERT_TRUE(a.received);
    EXPECT_EQ(a.status, GetParam().status);
    EXPECT_TRUE(contains(a.header("content-type"), "text/html"));
    EXPECT_FALSE(a.body.empty());
    // The unread body must not be taken for further requests: the client is told to close.
    EXPECT_EQ(a.header("connection"), "close");
    // Exactly one Connection header, so a "keep-alive" left from the request cannot sit beside the
    // "close".
    EXPECT_EQ(a.count("connection"), 1u);
    // A new connection afterwards shows the service still answers after refusing a head.
    EXPECT_EQ(roundTrip(service.port(), programGet("/")).status, 200);
}

// Every refused head is an upload form, so only its length or encoding headers decide the refusal.
const std::string kFormType = "Content-Type: multipart/form-data; boundary=xyz\r\n";

// 1048577 is the 1 MiB limit plus one byte, refused even when an HTTP/1.0 client asks to keep the
// connection; 10737418240 is ten GiB, more than 32 bits hold; with Expect: 100-continue the answer
// is 413 instead of a 100; chunked bodies and bodies of no stated length get 411; two
// Content-Length headers are 400 even when they agree.
INSTANTIATE_TEST_SUITE_P(
    Heads, RefusedHeads,
    testing::Values(RefusedCase {"over_limit_http10",
                                 "POST /prebabel_e.asp HTTP/1.0\r\nConnection: keep-alive\r\n"
                                     + kFormType + "Content-Length: 1048577\r\nHost: x\r\n\r\n",
                                 413},
                    RefusedCase {"ten_gigabytes",
                                 "POST /prebabel_e.asp HTTP/1.1\r\nHost: x\r\n" + kFormType
                                     + "Content-Length: 10737418240\r\n\r\n",
                                 413},
                    RefusedCase {"over_limit_expecting_continue",
                                 "POST /prebabel_e.asp HTTP/1.1\r\nHost: x\r\n" + kFormType
                                     + "Content-Length: 5000000\r\nExpect: 100-continue\r\n\r\n",
                                 413},
                    RefusedCase {"chunked",
                                 "POST /prebabel_e.asp HTTP/1.1\r\nHost: x\r\n" + kFormType
                                     + "Transfer-Encoding: chunked\r\n\r\n",
                                 411},
                    RefusedCase {
                        "no_content_length",
                        "POST /prebabel_e.asp HTTP/1.0\r\n" + kFormType + "Host: x\r\n\r\n", 411},
                    RefusedCase {"two_content_lengths",
                                 "POST /prebabel_e.asp HTTP/1.1\r\nHost: x\r\n" + kFormType
                                     + "Content-Length: 10\r\nContent-Length: 5000\r\n\r\n",
                                 400},
                    RefusedCase {"two_equal_content_lengths",
                                 "POST /prebabel_e.asp HTTP/1.1\r\nHost: x\r\n" + kFormType
                                     + "Content-Length: 10\r\nContent-Length: 10\r\n\r\n",
                                 400}),
    [](const auto &info) { return std::string(info.param.label); });

// Uploads the service cannot use: each ends on the answer page with ico_ko and no result
// anchors, so the program reports a failed analysis; the service keeps serving.
struct BadUploadCase
{
    const char *label;
    // An empty request makes the test send the program's upload of `file`; otherwise the whole
    // request is sent as given and `file` is unused.
    std::string request; // whole request; "" = the program's upload of `file`
    // May be empty on purpose: the "empty_file" case uploads a file of zero bytes.
    std::string file;
};

class BadUploads : public testing::TestWithParam<BadUploadCase>
{
};

// An HTTP/1.0 upload request with the given Content-Type, its Content-Length counted from the
// body.
std::string formRequest(const std::string &contentType, const std::string &body)
{
    return "POST /prebabel_e.asp HTTP/1.0\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nHost: x\r\n\r\n" + body;
}

// 1 000 points with elevations spread over some 19 000 km: 55 KB that would cost as a route
// of two million samples.
std::string pointsAcrossTheGlobe()
{
    // No name and no namespace: only the points matter.
    std::string gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><trkseg>\n";
    char point[120];
    // The latitude climbs 0.17° a point: point 0 is at 85.0000 S and point 999 at 84.8300 N.
    for (int i = 0; i < 1000; ++i) {
        // The longitude alternates between 0 and 0.01 and the elevation cycles through 100 to 149
        // m, so only the north-south spread is large.
        std::snprintf(point, sizeof point,
                      "<trkpt lat=\"%.4f\" lon=\"%.4f\"><ele>%d</ele></trkpt>\n", -85.0 + 0.17 * i,
                      (i % 2) * 0.01, 100 + i % 50);
        gpx += point;
    }
    return gpx + "</trkseg></trk></gpx>\n";
}

std::string entityBomb()
{
    // e0 is a short run of 'a's; each following entity is ten references to the one before.
    std::string dtd = "<!ENTITY e0 \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    // Nine levels of tenfold growth: e9 stands for 10^9 copies of e0, placed in the track's name.
    for (int i = 1; i < 10; ++i) {
        std::string ref;
        for (int k = 0; k < 10; ++k)
            ref += "&e" + std::to_string(i - 1) + ";";
        dtd += "<!ENTITY e" + std::to_string(i) + " \"" + ref + "\">";
    }
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [" + dtd
        + "]>\n<gpx version=\"1.1\"><trk><name>&e9;</name><trkseg>"
          "<trkpt lat=\"42\" lon=\"1\"/><trkpt lat=\"42.01\" lon=\"1\"/></trkseg></trk></gpx>\n";
}

TEST_P(BadUploads, EndOnTheErrorAnswerPage)
{
    RunningService service;
    const BadUploadCase &c = GetParam();
    // The program's upload of `file`, or the raw request when one is given.
    const std::string request = c.request.empty() ? programUpload(kClientPath, c.file) : c.request;
    const HttpAnswer upload = roundTrip(service.port(), request);
    // Unusable uploads are still redirected to the answer page, which then shows the failure; the
    // first 300 bytes of the raw answer are printed on a failure.
    ASSERT_EQ(upload.status, 302) << upload.raw.substr(0, 300);
    const HttpAnswer page = roundTrip(
        service.port(), programGet("/" + upload.header("location"), test::sessionCookie(upload)));
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(contains(page.body, "src=\"ico_ko.gif\""));
    EXPECT_FALSE(contains(page.body, "analizado_ifr.asp"));
    EXPECT_FALSE(contains(page.body, "analizado_pdf.asp"));
    // A run of 'a's longer than e0's own would show that an entity was expanded into the name.
    EXPECT_FALSE(contains(page.body, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    // The id of a failed analysis has no result, report or JSON.
    const std::string id = upload.header("location").substr(25);
    // The failed analysis has an id for its answer page but no result page behind it.
    EXPECT_EQ(roundTrip(service.port(), programGet("/analizado_ifr.asp?id=" + id)).status, 404);
    // The home page still answers, so the bad upload did not stop the service.
    EXPECT_EQ(roundTrip(service.port(), programGet("/")).status, 200);
}

// Each upload either is not a track, cannot be read as one (broken XML or multipart, no points,
// entities, a datum other than the expected one), or lacks the "fichero" field; the external
// entity case names a system file that must not be read into the track.
INSTANTIATE_TEST_SUITE_P(
    Files, BadUploads,
    testing::Values(
        BadUploadCase {"empty_file", "", ""},
        BadUploadCase {"binary_garbage", "", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe"s},
        BadUploadCase {"long_single_line", "", std::string(8u << 20, 'x')},
        BadUploadCase {"entity_bomb", "", entityBomb()},
        BadUploadCase {"points_across_the_globe", "", pointsAcrossTheGlobe()},
        BadUploadCase {"external_entity", "",
                       "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY x SYSTEM "
                       "\"file:///etc/passwd\">]><gpx version=\"1.1\"><trk><name>&x;</name>"
                       "<trkseg><trkpt lat=\"42\" lon=\"1\"/><trkpt lat=\"42.1\" lon=\"1\"/>"
                       "</trkseg></trk></gpx>"},
        BadUploadCase {"malformed_xml", "",
                       "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n<trk>"},
        BadUploadCase {"gpx_without_points", "",
                       "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk/></gpx>"},
        BadUploadCase {
            "trk_other_datum", "",
            "G  European 1950\r\nU  1\r\nT  A 42.6000000000\xbaN 0.5500000000\xba"
            "E 14-JUN-26 07:30:00 s 1200.0 0.0 0.0 0.0 0 -1000.0 -1.0 -1.0 -1.0 -1.0\r\n"
            "T  A 42.6100000000\xbaN 0.5500000000\xba"
            "E 14-JUN-26 07:40:00 s 1300.0 0.0 0.0 0.0 0 -1000.0 -1.0 -1.0 -1.0 -1.0\r\n"},
        BadUploadCase {"missing_fichero_field",
                       formRequest("multipart/form-data; boundary=xyz",
                                   "--xyz\r\nContent-Disposition: form-data; name=\"otro\"; "
                                   "filename=\"a.gpx\"\r\n\r\n"
                                       + test::hillGpx(10) + "\r\n--xyz--\r\n"),
                       ""},
        BadUploadCase {"malformed_multipart",
                       formRequest("multipart/form-data; boundary=xyz",
                                   "--xyz\r\nthis is no header\r\n\r\ndata\r\n--xyz--\r\n"),
                       ""},
        BadUploadCase {"truncated_multipart",
                       formRequest("multipart/form-data; boundary=xyz",
                                   "--xyz\r\nContent-Disposition: form-data; name=\"fichero\"; "
                                   "filename=\"a.gpx\"\r\n\r\n"
                                       + test::hillGpx(10)),
                       ""},
        BadUploadCase {"not_multipart", formRequest("application/x-www-form-urlencoded", "a=b"),
                       ""}),
    [](const auto &info) { return std::string(info.param.label); });

struct EncodingCase
{
    // Also the test's name, with the case index appended so the two "deflate" cases differ.
    const char *name; // as the Content-Encoding header says it
    // Turns the form body into the bytes sent under that Content-Encoding.
    std::string (*encode)(const std::string &);
};

class CompressedUploads : public testing::TestWithParam<EncodingCase>
{
protected:
    // An HTTP/1.0 upload whose Content-Length counts the encoded bytes; GetParam is static in
    // gtest's parameter interface, so a static helper can call it.
    static std::string post(const std::string &body)
    {
        return "POST /prebabel_e.asp HTTP/1.0\r\nContent-Type: multipart/form-data; "
               "boundary=xyz\r\nContent-Encoding: "
            + std::string(GetParam().name) + "\r\nContent-Length: " + std::to_string(body.size())
            + "\r\n\r\n" + body;
    }
    // A one-part form with the file in the "fichero" field under the name a.gpx, closed by the
    // final boundary.
    static std::string form(const std::string &file)
    {
        return "--xyz\r\nContent-Disposition: form-data; name=\"fichero\"; "
               "filename=\"a.gpx\"\r\n\r\n"
            + file + "\r\n--xyz--\r\n";
    }
};

// Decoded as it arrives, and what comes out is counted against the upload limit, not the
// Content-Length that the head announced.
TEST_P(CompressedUploads, AreDecodedUpToTheLimitOnly)
{
    RunningService service(test::uploadsUpTo(1u << 20));
    // 8 MiB of one repeated byte compresses to far under the limit, so the head's Content-Length
    // passes the check and only the decoded size can refuse it.
    const std::string body = GetParam().encode(form(std::string(8u << 20, 'x')));
    ASSERT_LT(body.size(), 1u << 20);
    const HttpAnswer refused = roundTrip(service.port(), post(body));
    EXPECT_EQ(refused.status, 413);
    // Refused while decoding, the upload leaves no file in the uploads folder.
    EXPECT_TRUE(std::filesystem::is_empty(service.dataDir() / "uploads"));

    // Within the limit: decoded and analysed like any upload.
    const HttpAnswer taken = roundTrip(
        service.port(), post(GetParam().encode(form(test::hillGpx(300, "Comprimida")))));
    ASSERT_EQ(taken.status, 302);
    // 25 characters of "jom_e/resultado_e.asp?id=" come before the id.
    const std::string id = taken.header("location").substr(25);
    const HttpAnswer json = roundTrip(service.port(), programGet("/analizado.json?id=" + id));
    EXPECT_TRUE(contains(json.body, "\"name\":\"Comprimida\"")) << json.body.substr(0, 200);
    EXPECT_TRUE(contains(json.body, "\"points\":300"));
}

std::string gzipped(const std::string &bytes)
{
    // Following zlib's window-bits convention, 31 asks for a gzip wrapper, 15 below for a zlib
    // wrapper and -15 for raw deflate.
    return test::deflated(bytes, 31);
}

// A gzip file (not a gzip body): read as what it holds, its decoded size bounded by the
// upload limit as the upload's own is.
TEST(WebService, ReadsAGzipFileDecodedWithinTheUploadLimit)
{
    RunningService service(test::uploadsUpTo(1u << 20));
    const std::string gpx = test::hillGpx(300, "Comprimida en gzip");
    // The client path ends in ".gpx.gz": the file is a gzip file of a GPX track, sent in a plain
    // upload body.
    const Uploaded taken = uploadAndFollow(service.port(), gzipped(gpx), "C:\\Rutas\\a.gpx.gz");
    ASSERT_EQ(taken.upload.status, 302);
    const HttpAnswer json = roundTrip(service.port(), programGet("/analizado.json?id=" + taken.id));
    // The format reported is that of what the gzip file holds.
    EXPECT_TRUE(contains(json.body, "\"format\":\"gpx\"")) << json.body.substr(0, 200);
    EXPECT_TRUE(contains(json.body, "\"name\":\"Comprimida en gzip\""));

    // Blanks after the root, 1 MiB past the limit once decoded, from a few kilobytes.
    const std::string bomb = gzipped(gpx + std::string(1u << 20, ' '));
    ASSERT_LT(bomb.size(), 64u * 1024);
    const Uploaded refused = uploadAndFollow(service.port(), bomb, "bomba.gpx.gz");
    // Unlike a compressed body, which is refused with 413, a compressed file that decodes too
    // large is a failed analysis: still 302, then the error answer page.
    ASSERT_EQ(refused.upload.status, 302);
    EXPECT_TRUE(contains(refused.answerPage.body, "src=\"ico_ko.gif\""));
    // The answer page tells the user why, naming the limit.
    EXPECT_TRUE(contains(refused.answerPage.body, "más de 1 MiB al descomprimirlo"))
        << refused.answerPage.body;
}
std::string zlibDeflated(const std::string &bytes)
{
    return test::deflated(bytes, 15);
}
std::string rawDeflated(const std::string &bytes)
{
    return test::deflated(bytes, -15);
}
std::string brotlied(const std::string &bytes)
{
    return test::brotli(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, CompressedUploads,
    testing::Values(EncodingCase {"gzip", gzipped}, EncodingCase {"deflate", zlibDeflated},
                    EncodingCase {"deflate", rawDeflated}, EncodingCase {"br", brotlied}),
    [](const auto &info) { return std::string(info.param.name) + std::to_string(info.index); });

// A walk north along 0.55° E, 1 km, with a place near its end, one near its middle and one
// far off, as KML Placemarks and as GeoJSON Features.
std::string walkWithPlacesKml()
{
    std::string tuples;
    // Eleven points, 0.0009° of latitude apart, about 100 m each, rising 10 m a step from 1200 to
    // 1300 m; KML writes longitude, latitude, altitude.
    for (int i = 0; i <= 10; ++i)
        tuples += "0.55," + std::to_string(42.6 + i * 0.0009) + "," + std::to_string(1200 + 10 * i)
            + " ";
    // A KML Placemark with a single Point.
    auto place = [](const std::string &name, const std::string &tuple) {
        return "<Placemark><name>" + name + "</name><Point><coordinates>" + tuple
            + "</coordinates></Point></Placemark>";
    };
    // Collado at 42.6089 is near the walk's end at 42.6090, Fuente del Pino at 42.6045 near its
    // middle, and Lejos about 11 km north and 4 km east; the places come before the line in the
    // file.
    return "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
        + place("Collado", "0.5502,42.6089") + place("Fuente del Pino", "0.5505,42.6045")
        + place("Lejos", "0.6,42.7") + "<Placemark><name>Paseo con fuente</name><LineString>"
        + "<altitudeMode>absolute</altitudeMode><coordinates>" + tuples
        + "</coordinates></LineString></Placemark></Document></kml>\n";
}

std::string walkWithPlacesGeoJson()
{
    std::string positions;
    // The same eleven positions as the KML walk, with a comma before each but the first.
    for (int i = 0; i <= 10; ++i)
        positions += std::string(i > 0 ? "," : "") + "[0.55," + std::to_string(42.6 + i * 0.0009)
            + "," + std::to_string(1200 + 10 * i) + "]";
    // Each place Feature ends with a comma, since the walk's Feature always follows it in the
    // array.
    auto place = [](const std::string &name, const std::string &position) {
        return R"({"type": "Feature", "properties": {"name": ")" + name
            + R"("}, "geometry": {"type": "Point", "coordinates": [)" + position + "]}},";
    };
    return R"({"type": "FeatureCollection", "features": [)" + place("Collado", "0.5502,42.6089")
        + place("Fuente del Pino", "0.5505,42.6045") + place("Lejos", "0.6,42.7")
        + R"({"type": "Feature", "properties": {"name": "Paseo con fuente"}, "geometry": )"
        + R"({"type": "LineString", "coordinates": [)" + positions + "]}}]}\n";
}

// The places of a KML or GeoJSON upload, kept by the store and read back, are listed on the
// result page in route order; the far one is not on the way.
TEST(WebService, ListsTheKmlAndGeoJsonPlacesAlongTheWay)
{
    RunningService service;
    // The same walk and places in both formats, so both must give the same page.
    for (const auto &[clientPath, file] :
         {std::pair {"C:\\Rutas\\paseo.kml", walkWithPlacesKml()},
          std::pair {"C:\\Rutas\\paseo.geojson", walkWithPlacesGeoJson()}}) {
        const Uploaded u = uploadAndFollow(service.port(), file, clientPath);
        ASSERT_EQ(u.upload.status, 302) << clientPath;
        const HttpAnswer result
            = roundTrip(service.port(), programGet("/analizado_ifr.asp?id=" + u.id));
        ASSERT_EQ(result.status, 200) << clientPath;
        const std::string &page = result.body;
        EXPECT_TRUE(contains(page, "Paseo con fuente")) << clientPath;
        EXPECT_TRUE(contains(page, "<h2>Puntos de la ruta</h2>")) << clientPath;
        // Letters follow the route, not the file: Fuente del Pino, mid-walk, is A, and Collado,
        // near the end, is B, though Collado comes first in both files.
        EXPECT_TRUE(contains(page, "<span class=\"letra\">A</span> Fuente del Pino</th>"))
            << clientPath;
        EXPECT_TRUE(contains(page, "<span class=\"letra\">B</span> Collado</th>")) << clientPath;
        // A place as far as Lejos is not along the way and is left off the page.
        EXPECT_FALSE(contains(page, "Lejos")) << clientPath;
    }
}

TEST(WebService, AcceptsWhatABrowserFormSends)
{
    RunningService service;
    const std::string boundary = "----WebKitFormBoundary7MA4YWxkTrZu0gW";
    // The boundary of a real browser's form, with a Content-Type on the file part.
    const std::string body = "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"fichero\"; filename=\"ruta.gpx\"\r\n"
          "Content-Type: application/gpx+xml\r\n\r\n"
        + test::hillGpx(40, "Ruta &lt;b&gt;&amp; &quot;citas&quot;&lt;/b&gt;") + "\r\n--" + boundary
        + "--\r\n";
    // HTTP/1.1 with Connection: close, as a browser may send it, unlike the program's HTTP/1.0
    // upload.
    const std::string request = "POST /prebabel_e.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Connection: close\r\nContent-Type: multipart/form-data; boundary="
        + boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const HttpAnswer upload = roundTrip(service.port(), request);
    ASSERT_EQ(upload.status, 302);
    const std::string id = upload.header("location").substr(25);
    const HttpAnswer json = roundTrip(service.port(), programGet("/analizado.json?id=" + id));
    // In the JSON the name keeps its markup and ampersand as they are; only the quotes are escaped
    // with backslashes.
    EXPECT_TRUE(contains(json.body, "\"name\":\"Ruta <b>& \\\"citas\\\"</b>\"")) << json.body;
    const HttpAnswer result = roundTrip(service.port(), programGet("/analizado_ifr.asp?id=" + id));
    // On the result page the same name must be HTML-escaped, so its raw "<b>&" never shows.
    EXPECT_FALSE(contains(result.body, "<b>&")); // the name is escaped on the page
}

// The connection is kept as the request asks (header values in any letter case), and the
// answer's one Connection header says what happens.
struct ConnectionCase
{
    const char *label;
    std::string head; // request line and headers, without the blank line
    // "" means the answer must carry no Connection header at all.
    std::string answered; // the answer's Connection header, "" for none
    // Whether the server keeps the connection after the first answer.
    bool keptOpen;
};

class ConnectionAsAsked : public testing::TestWithParam<ConnectionCase>
{
};

TEST_P(ConnectionAsAsked, IsKeptOrClosedAsTheAnswerSays)
{
    RunningService service;
    const ConnectionCase &c = GetParam();
    // A single connection for both requests, so keeping or closing can be seen.
    test::Connection connection(service.port());
    connection.send(c.head + "\r\n\r\n");
    const HttpAnswer first = connection.readAnswer();
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.header("connection"), c.answered);
    EXPECT_EQ(first.count("connection"), c.answered.empty() ? 0u : 1u);
    // The kept connection is announced only through the Connection header, never with a Keep-Alive
    // header.
    EXPECT_EQ(first.count("keep-alive"), 0u);
    if (!c.keptOpen) {
        // The server closed its side after the first answer, as it said.
        EXPECT_TRUE(connection.closedByServer());
        return;
    }
    // A plain HTTP/1.0 request with no Connection header, so the server must close after this one.
    connection.send("GET /iestilos.css HTTP/1.0\r\n\r\n");
    const HttpAnswer second = connection.readAnswer();
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.header("connection"), "close");
    EXPECT_TRUE(connection.closedByServer());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ConnectionAsAsked,
    testing::Values(
        ConnectionCase {"program_get", programGet("/").substr(0, programGet("/").size() - 4),
                        "keep-alive", true},
        ConnectionCase {"http10_keep_alive_capitals", "GET / HTTP/1.0\r\nConnection: Keep-Alive",
                        "keep-alive", true},
        ConnectionCase {"http10_keep_alive_blanks", "GET / HTTP/1.0\r\nConnection:  KEEP-ALIVE ",
                        "keep-alive", true},
        ConnectionCase {"http10_plain", "GET / HTTP/1.0", "close", false},
        ConnectionCase {"http10_close", "GET / HTTP/1.0\r\nConnection: close", "close", false},
        ConnectionCase {"http10_close_capital", "GET / HTTP/1.0\r\nConnection: Close", "close",
                        false},
        ConnectionCase {"http11_plain", "GET / HTTP/1.1\r\nHost: x", "", true},
        ConnectionCase {"http11_close", "GET / HTTP/1.1\r\nHost: x\r\nConnection: close", "close",
                        false},
        ConnectionCase {"http11_close_capitals", "GET / HTTP/1.1\r\nHost: x\r\nConnection: CLOSE",
                        "close", false}),
    [](const auto &info) { return std::string(info.param.label); });

// The program's upload and the GET that follows its 302 on one kept connection.
TEST(WebService, ServesTheProgramsRedirectOnTheKeptConnection)
{
    RunningService service;
    test::Connection connection(service.port());
    // The upload and the GET after it go over one connection, as the program sends them.
    connection.send(programUpload(kClientPath, test::hillGpx(60)));
    const HttpAnswer upload = connection.readAnswer();
    ASSERT_EQ(upload.status, 302);
    // The upload's answer keeps the connection open, so the GET below can follow on it.
    EXPECT_EQ(upload.header("connection"), "keep-alive");
    connection.send(programGet("/" + upload.header("location"), test::sessionCookie(upload)));
    const HttpAnswer page = connection.readAnswer();
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(contains(page.body, "analizado_ifr.asp"));
}

TEST(WebService, AnalysesSeveralUploadsAtOnce)
{
    HttpLimits limits;
    // The per-client limit is raised because every thread connects from the same address.
    limits.uploadsPerClient = 8; // all of them from this one address
    RunningService service(limits);
    std::vector<std::future<std::string>> uploads;
    uploads.reserve(8);
    for (int i = 0; i < 8; ++i) {
        // Each thread uploads a track of its own size and name, so an answer mixed up with another
        // upload's shows.
        uploads.push_back(std::async(std::launch::async, [&service, i] {
            const std::string name = "Ruta " + std::to_string(i);
            const Uploaded u = uploadAndFollow(service.port(), test::hillGpx(2000 + i, name));
            // A thread returns what went wrong, or "" when all is right, so the checks run in the
            // main thread.
            if (u.answerPage.status != 200 || !contains(u.answerPage.body, "analizado_ifr.asp"))
                return std::string("answer page");
            const HttpAnswer json
                = roundTrip(service.port(), programGet("/analizado.json?id=" + u.id));
            if (!contains(json.body, "\"name\":\"" + name + "\"")
                || !contains(json.body, "\"points\":" + std::to_string(2000 + i)))
                return "json " + json.body.substr(0, 80);
            return std::string();
        }));
    }
    // get() waits for each thread in turn, and each must report nothing wrong.
    for (auto &u : uploads)
        EXPECT_EQ(u.get(), "");
}

TEST(WebService, LogsOneLinePerRequestWithoutIdsOrCookies)
{
    RunningService service;
    const Uploaded u = uploadAndFollow(service.port(), test::hillGpx(20));
    roundTrip(service.port(), programGet("/analizado_ifr.asp?id=" + u.id));
    const auto lines = service.logLines();
    // One line each for the upload, its answer page and the result page.
    ASSERT_EQ(lines.size(), 3u);
    // A line is method, path without its query, status and duration in milliseconds with one
    // decimal.
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex("POST /prebabel_e.asp 302 [0-9]+\\.[0-9] ms")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("GET /jom_e/resultado_e.asp 200 .* ms")))
        << lines[1];
    // The session token alone, without "torvel_session=", to look for in the lines.
    const std::string session = u.cookie.substr(u.cookie.find('=') + 1);
    for (const auto &line : lines) {
        // Neither the analysis id nor the session token, both secret to their user, may show in a
        // log line.
        EXPECT_FALSE(contains(line, u.id)) << line;
        EXPECT_FALSE(contains(line, session)) << line;
    }
}

std::size_t storedRows(const std::filesystem::path &dataDir)
{
    sqlite3 *db = nullptr;
    // Read-only: the test only counts, beside the running service.
    sqlite3_open_v2((dataDir / "analyses.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM analyses", -1, &count, nullptr);
    // The row count, or -1 when the query yields no row; cast to size_t, -1 becomes the largest
    // value and fails any expected count.
    const auto rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return static_cast<std::size_t>(rows);
}

// An upload the service cannot keep (its uploads folder taken by a file: no file can be
// made for an upload too large for memory) is its own failure, not the user's: 503 with
// Retry-After, nothing stored, the health check says so until a file can be made again.
TEST(WebService, AnswersItsOwnFailure503AndStoresNothing)
{
    RunningService service;
    // 15 000 points is more than the upload receiver holds in memory, so this upload needs a file.
    const std::string large = programUpload(kClientPath, test::hillGpx(15'000, "Grande"));
    // Stored while the uploads folder is sound: one row.
    ASSERT_EQ(roundTrip(service.port(), large).status, 302);
    const auto uploads = service.dataDir() / "uploads";
    std::filesystem::remove_all(uploads);
    // A file now stands where the uploads folder was, so no upload file can be made in it.
    std::ofstream(uploads) << "no soy una carpeta";

    const HttpAnswer refused = roundTrip(service.port(), large);
    EXPECT_EQ(refused.status, 503);
    // The client is told to try again in 5 seconds.
    EXPECT_EQ(refused.header("retry-after"), "5");
    EXPECT_TRUE(contains(refused.body, "no pudo guardar el fichero")) << refused.body;
    // Still one row: the refused upload stored nothing.
    EXPECT_EQ(storedRows(service.dataDir()), 1u);
    // The health check reports the unusable uploads folder.
    EXPECT_EQ(roundTrip(service.port(), programGet("/healthz")).status, 503);

    // With the file gone, the service can make the folder again, so the health check and the
    // upload recover.
    std::filesystem::remove(uploads);
    EXPECT_EQ(roundTrip(service.port(), programGet("/healthz")).status, 200);
    EXPECT_EQ(roundTrip(service.port(), large).status, 302);
    EXPECT_EQ(storedRows(service.dataDir()), 2u);
}

// Sessions unused for sessionIdle and analyses older than keepAnalyses are removed in the
// background: a client then gets a new session, and the old result is gone.
TEST(WebService, RemovesExpiredSessionsAndOldAnalyses)
{
    ServiceConfig config;
    // Both lifetimes at one second and housekeeping every 50 ms, so the upload's session and
    // analysis expire within a few passes.
    config.sessionIdle = std::chrono::seconds(1);
    config.keepAnalyses = std::chrono::seconds(1);
    config.housekeepingEvery = std::chrono::milliseconds(50);
    RunningService service(config);
    const Uploaded u = uploadAndFollow(service.port(), test::hillGpx(30));
    ASSERT_EQ(u.answerPage.status, 200);
    // Polled until the housekeeping log line appears.
    const auto removed = [&] {
        for (const std::string &line : service.logLines()) {
            if (line == "removed 1 expired sessions and 1 old analyses")
                return true;
        }
        return false;
    };
    ASSERT_TRUE(test::eventually(removed)) << service.logLines().size();
    // The analysis is gone after the removal.
    EXPECT_EQ(roundTrip(service.port(), programGet("/analizado.json?id=" + u.id)).status, 404);
    const HttpAnswer upload = uploadWithCookie(service.port(), u.cookie);
    EXPECT_EQ(upload.status, 302);
    // The old session is gone too, so the same cookie gets a new session in return.
    EXPECT_NE(test::sessionCookie(upload), u.cookie);
}

// The health check, the home page and the assets need no work: they are answered off the
// work pool, also when it takes no job at all.
TEST(WebService, AnswersHealthAndStaticPagesOffTheWorkQueue)
{
    HttpLimits limits;
    // The work pool takes no job, so anything answered at all was answered outside it.
    limits.maxQueuedJobs = 0;
    RunningService service(limits);
    for (const char *path : {"/healthz", "/", "/iestilos.css", "/jom_e/pixel.gif"})
        EXPECT_EQ(roundTrip(service.port(), programGet(path)).status, 200) << path;
    const HttpAnswer busy
        = roundTrip(service.port(), programUpload(kClientPath, test::hillGpx(20)));
    // An upload needs the pool, so it is refused as the service's own failure, with a retry hint.
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.header("retry-after"), "5");
}

// What an operator watches, in Prometheus's text format, counted as it happens; never a
// client's path as a label.
TEST(WebService, ServesItsMetrics)
{
    RunningService service;
    // One upload and its answer page, then an unknown path, set the counters checked below.
    ASSERT_EQ(uploadAndFollow(service.port(), test::hillGpx(100)).answerPage.status, 200);
    roundTrip(service.port(), programGet("/no/hay/tal/cosa"));
    const HttpAnswer metrics = roundTrip(service.port(), programGet("/metrics"));
    ASSERT_EQ(metrics.status, 200);
    EXPECT_EQ(metrics.header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
    const std::string &text = metrics.body;
    for (const char *part :
         {"# TYPE torvel_http_requests_total counter\n",
          "torvel_http_requests_total{route=\"/prebabel_e.asp\",status=\"302\"} 1\n",
          "torvel_http_requests_total{route=\"/jom_e/resultado_e.asp\",status=\"200\"} 1\n",
          "torvel_http_requests_total{route=\"none\",status=\"404\"} 1\n",
          "# TYPE torvel_http_request_duration_seconds histogram\n",
          "torvel_http_request_duration_seconds_count{route=\"/prebabel_e.asp\"} 1\n",
          "torvel_analysis_duration_seconds_count 1\n", "\ntorvel_http_uploads_in_progress 0\n",
          "\ntorvel_work_queue_depth 0\n", "\ntorvel_http_connections_open 1\n",
          "\ntorvel_http_received_bytes_total ", "# TYPE torvel_store_errors_total counter\n"})
        EXPECT_TRUE(contains(text, part)) << part << "\n" << text;
    // The unknown path shows nowhere in the metrics.
    EXPECT_FALSE(contains(text, "no/hay"));
    // The upload, its answer page and the 404; a scrape is not worth a line.
    EXPECT_EQ(service.logLines().size(), 3u);
}

// The health check of a balancer: 200 "ok" while the store answers, never a log line then.
TEST(WebService, AnswersItsHealthCheckWithoutLoggingIt)
{
    RunningService service;
    // Three checks in a row, none of which may log.
    for (int i = 0; i < 3; ++i) {
        const HttpAnswer health = roundTrip(service.port(), programGet("/healthz"));
        EXPECT_EQ(health.status, 200);
        EXPECT_EQ(health.body, "ok");
        // "no-store" so no cache in between answers for the service.
        EXPECT_EQ(health.header("cache-control"), "no-store");
    }
    // The message reads front() only when the check fails, which is when there is a line to read.
    EXPECT_TRUE(service.logLines().empty()) << service.logLines().front();
}

} // namespace
} // namespace torvel
