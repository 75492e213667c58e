// SPDX-License-Identifier: MIT
// The program's own analysis (the upload worker's body) against the real service: both
// addresses come back, and both serve what the program then fetches.
#include "UAnalysis.h"
#include "running_service.h"
#include "scratch_dir.h"
#include "tracks.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

namespace torvel {
namespace {

struct WorkerResult
{
    std::string pagina, resultado, pdf, error;
};

// The path part of an address under base, for a request of our own.
std::string pathUnder(const std::string &base, const std::string &url)
{
    return url.rfind(base, 0) == 0 ? "/" + url.substr(base.size()) : std::string();
}

class WebThreadAgainstService : public testing::Test
{
protected:
    void SetUp() override { m_base = "http://127.0.0.1:" + std::to_string(m_service.port()) + "/"; }

    WorkerResult analyse(const std::string &path)
    {
        const auto folder = m_files.path() / "tmp";
        std::filesystem::create_directories(folder);
        const TAnalysisResult r = Analyze(path, m_base, folder.string() + "/");
        return {r.FPagina, r.FUrlResultado, r.FUrlPDF, r.ErrorMessage()};
    }

    std::string trackFile(const std::string &name, const std::string &bytes)
    {
        const auto folder = m_files.path() / "Mis rutas";
        std::filesystem::create_directories(folder);
        const auto file = folder / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }

    test::RunningService m_service;
    test::ScratchDir m_files;
    std::string m_base;
};

TEST_F(WebThreadAgainstService, GetsBothAddressesForAGoodTrack)
{
    const WorkerResult r = analyse("  " + trackFile("subida larga.gpx", test::hillGpx(300)) + "\n");
    ASSERT_TRUE(r.error.empty()) << r.error;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.resultado, m,
                                 std::regex(m_base + "analizado_ifr\\.asp\\?id=([0-9a-f]{32})")))
        << r.resultado;
    const std::string analysisId = m[1];
    EXPECT_EQ(r.pdf, m_base + "analizado_pdf.asp?id=" + analysisId);
    EXPECT_NE(r.pagina.find("src=\"ico_oo.gif\""), std::string::npos);

    // What the web view and the PDF download then fetch.
    const auto page
        = test::roundTrip(m_service.port(), test::programGet(pathUnder(m_base, r.resultado)));
    EXPECT_EQ(page.status, 200);
    const auto pdf = test::roundTrip(m_service.port(), test::programGet(pathUnder(m_base, r.pdf)));
    EXPECT_EQ(pdf.status, 200);
    EXPECT_EQ(pdf.body.rfind("%PDF", 0), 0u);
}

TEST_F(WebThreadAgainstService, GetsNoAddressForAFileTheServiceCannotRead)
{
    const WorkerResult r = analyse(trackFile("notas.gpx", "esto no es un track\n"));
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.resultado.empty());
    EXPECT_TRUE(r.pdf.empty());
    EXPECT_NE(r.pagina.find("src=\"ico_ko.gif\""), std::string::npos);
}

// What watches and map apps write, handed to the program (dropped, or named on its command
// line) and uploaded unchanged: the service reads each and labels it by what it is.
struct DeviceFile
{
    const char *fixture;
    const char *label;
};

class DeviceFiles : public WebThreadAgainstService, public testing::WithParamInterface<DeviceFile>
{
};

TEST_P(DeviceFiles, AreReadByTheService)
{
    std::ifstream in(std::string(TORVEL_READING_FIXTURES) + "/" + GetParam().fixture,
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    const WorkerResult r = analyse(trackFile(GetParam().fixture, bytes));
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_FALSE(r.resultado.empty()) << r.pagina;
    const auto page
        = test::roundTrip(m_service.port(), test::programGet(pathUnder(m_base, r.resultado)));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find(GetParam().label), std::string::npos) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(Formats, DeviceFiles,
                         testing::Values(DeviceFile {"fit_activity.fit", "FIT (Garmin)"},
                                         DeviceFile {"same_route.fit.gz", "FIT (Garmin)"},
                                         DeviceFile {"kml_gx_track.kml", "KML"},
                                         DeviceFile {"same_route.kmz", "KMZ"},
                                         DeviceFile {"geojson_multiline.geojson.gz", "GeoJSON"}),
                         [](const auto &info) { return std::to_string(info.index); });

} // namespace
} // namespace torvel
