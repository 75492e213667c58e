// SPDX-License-Identifier: MIT
// The service with a terrain model: an upload without heights over the tiles is rated with
// the model's and says so on the result page, in the PDF and in the JSON; the program's
// upload follows the service's policy, the home page's choice asks for the model's heights.
#include "running_service.h"
#include "scratch_dir.h"
#include "test_tiles.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>

namespace torvel {
namespace {

using test::HttpAnswer;
using test::programGet;
using test::programUpload;
using test::roundTrip;
using test::RunningService;

constexpr const char *kModelText = "Altitud del modelo del terreno (SRTM, 90 m)";

// 10 km due north from 45° N 7° E, a point every 10 m: the worked example's route, without
// heights or with a GPS's that wobble by 8 m and stand 100 m below the model's.
std::string northwardGpx(bool ownHeights)
{
    std::string gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>Al norte</name>"
                      "<trkseg>\n";
    for (int i = 0; i <= 1000; ++i) {
        char point[160];
        const double s = i * 10.0;
        std::snprintf(point, sizeof point, "<trkpt lat=\"%.9f\" lon=\"7\">",
                      45 + s / test::metresPerDegree());
        gpx += point;
        if (ownHeights)
            gpx += "<ele>" + std::to_string(1100 + 0.05 * s + (i % 2 ? 8 : -8)) + "</ele>";
        gpx += "</trkpt>\n";
    }
    return gpx + "</trkseg></trk></gpx>\n";
}

// What an upload became: its JSON, result page and PDF as text.
struct Rated
{
    std::string json, page, pdfText;
};

std::string pdfToText(const std::string &pdf, const std::filesystem::path &dir)
{
    const auto file = dir / "report.pdf";
    std::ofstream(file, std::ios::binary) << pdf;
    std::string text;
    if (FILE *pipe = popen(("pdftotext -q '" + file.string() + "' -").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    // A line of the report may wrap anywhere: one space for each run of blanks.
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

Rated ratedAt(int port, const HttpAnswer &upload, const std::filesystem::path &dir)
{
    Rated r;
    EXPECT_EQ(upload.status, 302);
    const std::string id = upload.header("location").substr(25); // jom_e/resultado_e.asp?id=
    r.json = roundTrip(port, programGet("/analizado.json?id=" + id)).body;
    r.page = roundTrip(port, programGet("/analizado_ifr.asp?id=" + id)).body;
    r.pdfText = pdfToText(roundTrip(port, programGet("/analizado_pdf.asp?id=" + id)).body, dir);
    return r;
}

// The home page's form as a browser sends it, the choice ticked or not.
std::string browserUpload(const std::string &gpx, bool ticked)
{
    const std::string boundary = "----WebKitFormBoundaryTerreno01";
    std::string body = "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"fichero\"; filename=\"norte.gpx\"\r\n"
          "Content-Type: application/gpx+xml\r\n\r\n"
        + gpx + "\r\n";
    if (ticked)
        body += "--" + boundary
            + "\r\nContent-Disposition: form-data; name=\"altitud_terreno\"\r\n\r\n1\r\n";
    body += "--" + boundary + "--\r\n";
    return "POST /prebabel_e.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "Content-Type: multipart/form-data; boundary="
        + boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string field(const std::string &json, const std::string &key)
{
    std::smatch m;
    if (!std::regex_search(json, m,
                           std::regex("\"" + key + "\":(\"[a-z_]*\"|[-0-9.eE+]+|null|true|false)")))
        return "";
    return m[1];
}

class TerrainService : public ::testing::Test
{
protected:
    TerrainService()
    {
        test::writeTile(m_tiles.path(), {45, 7}, 1201, test::northwardPlane(0.05, 1200));
    }
    std::unique_ptr<RunningService> start(TerrainUse use, bool withModel = true)
    {
        ServiceConfig config;
        if (withModel)
            config.terrainDir = m_tiles.path();
        config.terrainUse = use;
        return std::make_unique<RunningService>(config);
    }
    test::ScratchDir m_tiles, m_scratch;
};

TEST_F(TerrainService, RatesARouteWithoutHeightsFromTheTilesAndSaysSo)
{
    const auto service = start(TerrainUse::Missing);
    const Rated r = ratedAt(
        service->port(),
        roundTrip(service->port(), programUpload("C:\\r\\norte.gpx", northwardGpx(false))),
        m_scratch.path());
    EXPECT_EQ(field(r.json, "elevation_source"), "\"terrain_model\"");
    EXPECT_EQ(field(r.json, "terrain_arc_seconds"), "3");
    EXPECT_EQ(field(r.json, "index_is_lower_bound"), "false");
    EXPECT_NEAR(std::stod(field(r.json, "ascent_m")), 498.5, 0.5);
    EXPECT_NEAR(std::stod(field(r.json, "index")), 14.61, 0.005);
    EXPECT_NE(r.page.find(kModelText), std::string::npos);
    EXPECT_NE(r.pdfText.find(kModelText), std::string::npos) << r.pdfText;
    const HttpAnswer home = roundTrip(service->port(), programGet("/"));
    EXPECT_NE(
        home.body.find("name=\"altitud_terreno\" value=\"1\"> Altitud del modelo del terreno"),
        std::string::npos);
    bool listed = false;
    for (const std::string &line : service->logLines())
        listed = listed || line.find("terrain model: 1 tiles in") != std::string::npos;
    EXPECT_TRUE(listed);
}

struct UploadCase
{
    const char *label;
    TerrainUse use;
    bool program; // the program's upload, else the home page's form
    bool ticked;
    const char *source;
};

std::ostream &operator<<(std::ostream &out, const UploadCase &c)
{
    return out << c.label;
}

// A track with heights of its own keeps them, unless the service's policy or the person's
// choice asks for the model's.
const UploadCase kUploads[] = {
    {"program, missing", TerrainUse::Missing, true, false, "\"track\""},
    {"program, always", TerrainUse::Always, true, false, "\"terrain_model\""},
    {"form unticked, missing", TerrainUse::Missing, false, false, "\"track\""},
    {"form ticked, missing", TerrainUse::Missing, false, true, "\"terrain_model\""},
};

class Uploads : public TerrainService, public ::testing::WithParamInterface<UploadCase>
{
};

TEST_P(Uploads, FollowThePolicyOrTheFormsChoice)
{
    const UploadCase &c = GetParam();
    const auto service = start(c.use);
    const std::string gpx = northwardGpx(true);
    const HttpAnswer upload = roundTrip(service->port(),
                                        c.program ? programUpload("C:\\r\\norte.gpx", gpx)
                                                  : browserUpload(gpx, c.ticked));
    const Rated r = ratedAt(service->port(), upload, m_scratch.path());
    EXPECT_EQ(field(r.json, "elevation_source"), c.source);
    const bool fromModel = std::string(c.source) == "\"terrain_model\"";
    EXPECT_NEAR(std::stod(field(r.json, "min_elevation_m")), fromModel ? 1200 : 1100, 10);
    EXPECT_EQ(r.page.find(kModelText) != std::string::npos, fromModel);
}

INSTANTIATE_TEST_SUITE_P(Terrain, Uploads, ::testing::ValuesIn(kUploads));

TEST_F(TerrainService, WithoutAModelOffersNoChoiceAndLeavesTheTrackAsItIs)
{
    const auto service = start(TerrainUse::Always, false);
    const HttpAnswer home = roundTrip(service->port(), programGet("/"));
    EXPECT_EQ(home.body.find("altitud_terreno"), std::string::npos);
    const Rated r = ratedAt(service->port(),
                            roundTrip(service->port(), browserUpload(northwardGpx(false), true)),
                            m_scratch.path());
    EXPECT_EQ(field(r.json, "elevation_source"), "\"none\"");
    EXPECT_EQ(field(r.json, "terrain_arc_seconds"), "null");
    EXPECT_EQ(field(r.json, "index_is_lower_bound"), "true");
}

// A damaged tile is a log line; the upload over it is answered as a route without heights.
TEST_F(TerrainService, LeavesOutADamagedTile)
{
    std::filesystem::resize_file(m_tiles.path() / "N45E007.hgt", 1000);
    const auto service = start(TerrainUse::Missing);
    const Rated r = ratedAt(
        service->port(),
        roundTrip(service->port(), programUpload("C:\\r\\norte.gpx", northwardGpx(false))),
        m_scratch.path());
    EXPECT_EQ(field(r.json, "elevation_source"), "\"none\"");
    bool logged = false;
    for (const std::string &line : service->logLines())
        logged
            = logged || line.find("N45E007.hgt left out: it holds 1000 bytes") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(TerrainServiceStart, FailsOnAFolderItCannotList)
{
    test::ScratchDir dir;
    ServiceConfig config;
    config.terrainDir = dir.path() / "none";
    EXPECT_THROW(RunningService {config}, std::runtime_error);
}

} // namespace
} // namespace torvel
