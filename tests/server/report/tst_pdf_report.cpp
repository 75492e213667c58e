// SPDX-License-Identifier: MIT
// The PDF report as a PDF reader sees it: poppler's pdfinfo and pdftotext read the bytes.

#include "pdf_report.h"
#include "profile_chart.h"
#include "sample_analyses.h"

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace torvel {
namespace {

using testing::flatRouteWithoutElevation;
using testing::kHostileName;
using testing::mountainRoute;

// A PDF written to a file of its own, removed again at the end of the test.
class PdfFile
{
public:
    explicit PdfFile(const std::string &bytes)
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path()
            / ("torvel-report-" + std::to_string(random()) + ".pdf");
        std::ofstream(m_path, std::ios::binary) << bytes;
    }
    ~PdfFile() { std::filesystem::remove(m_path); }
    PdfFile(const PdfFile &) = delete;
    PdfFile &operator=(const PdfFile &) = delete;

    // The standard output of a poppler tool run on the file.
    std::string run(const std::string &tool) const
    {
        const std::string command
            = tool + " '" + m_path.string() + "' " + (tool == "pdfinfo" ? "" : "-") + " 2>&1";
        std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), &pclose);
        std::string out;
        char buffer[4096];
        for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
            out.append(buffer, n);
        return out;
    }

private:
    std::filesystem::path m_path;
};

// Text with every run of blanks and line breaks made one blank, as a wrapped line reads.
std::string flattened(const std::string &text)
{
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : c;
    }
    return out;
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

struct ReportCase
{
    const char *name;
    Analysis analysis;
    std::vector<std::string> texts; // what the report's text must hold
};

// Figures a damaged store or a strange file could hand over; the report must still come out.
Analysis oddFigures()
{
    Analysis a = mountainRoute();
    a.index = std::numeric_limits<double>::quiet_NaN();
    a.distanceM = std::numeric_limits<double>::infinity();
    a.ascentM = -1e300;
    a.elapsedS = std::numeric_limits<double>::quiet_NaN();
    a.gradeBands[0].sharePct = std::numeric_limits<double>::quiet_NaN();
    a.gradeBands[1].sharePct = -50;
    a.gradeBands[2].sharePct = 1e9;
    return a;
}

void PrintTo(const ReportCase &c, std::ostream *os)
{
    *os << c.name;
}

class PdfReports : public ::testing::TestWithParam<ReportCase>
{
};

TEST_P(PdfReports, AreOneA4PageHoldingTheFigures)
{
    const std::string pdf = pdfReport(GetParam().analysis);
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    const PdfFile file(pdf);
    const std::string info = file.run("pdfinfo");
    EXPECT_TRUE(contains(info, "595 x 842 pts")) << info;
    EXPECT_TRUE(contains(flattened(info), "Pages: 1 ")) << info;
    const std::string text = flattened(file.run("pdftotext -enc UTF-8"));
    for (const std::string &part : GetParam().texts)
        EXPECT_TRUE(contains(text, part)) << part << "\nin: " << text;
    // Nothing runs into the footer, whose rule lies 44 pt above the sheet's bottom edge.
    const double footerRule = 842 - 44;
    int footerWords = 0;
    const std::string boxes = file.run("pdftotext -enc UTF-8 -bbox");
    for (auto at = boxes.find("<word "); at != std::string::npos;
         at = boxes.find("<word ", at + 1)) {
        const double yMin = std::stod(boxes.substr(boxes.find("yMin=\"", at) + 6));
        const double yMax = std::stod(boxes.substr(boxes.find("yMax=\"", at) + 6));
        if (yMin >= footerRule)
            ++footerWords;
        else
            EXPECT_LE(yMax, footerRule) << boxes.substr(at, 120);
    }
    EXPECT_EQ(footerWords, 8) << "the footer line alone lies below the rule";
}

INSTANTIATE_TEST_SUITE_P(
    Routes, PdfReports,
    ::testing::Values(
        ReportCase {"mountain",
                    mountainRoute(),
                    {"Subida al Montcau", "23.5", "Difícil", "12.40 km", "812 m", "1188 m",
                     "4 h 12 min 07 s", "Subida del 20 % o más", "Distancia (km)", "Altitud (m)",
                     "Índice Torvel: 23.5"}},
        ReportCase {"hostileName", mountainRoute(kHostileName), {kHostileName, "23.5"}},
        ReportCase {"nameNotUtf8",
                    mountainRoute("Ruta \xff\xfe\xc3 mal codificada"),
                    {"Ruta", "mal codificada", "23.5"}},
        ReportCase {"oddFigures", oddFigures(), {"Subida al Montcau", "Índice Torvel"}},
        ReportCase {"longName",
                    mountainRoute(std::string(3000, 'W')),
                    {"WWWWWWWWWW", "23.5", "Servicio Torvel · índice de dificultad de rutas"}},
        ReportCase {"withoutElevation",
                    flatRouteWithoutElevation(),
                    {"10.0", "cota inferior", "sin datos de altitud",
                     "Sin datos de altitud: no hay perfil"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProfileChart, DrawsTheAxesAndTheIndexAsVectors)
{
    // The chart alone, through the same function the page's SVG uses.
    std::string pdf;
    {
        auto append = [](void *closure, const unsigned char *data, unsigned length) {
            static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data),
                                                        length);
            return CAIRO_STATUS_SUCCESS;
        };
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
            cairo_pdf_surface_create_for_stream(append, &pdf, 500, 250), &cairo_surface_destroy);
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                              &cairo_destroy);
        drawProfileChart(cr.get(), mountainRoute(), 500, 250);
        EXPECT_EQ(cairo_status(cr.get()), CAIRO_STATUS_SUCCESS);
    }
    const std::string text = flattened(PdfFile(pdf).run("pdftotext -enc UTF-8"));
    for (const char *part : {"Distancia (km)", "Altitud (m)", "Índice Torvel: 23.5", "1200"})
        EXPECT_TRUE(contains(text, part)) << part << "\nin: " << text;
}

TEST(PdfReport, IsBuiltSafelyFromSeveralThreadsAtOnce)
{
    // The service answers requests on several threads; pango keeps a font map per thread.
    std::vector<std::future<std::string>> reports;
    for (int i = 0; i < 4; ++i)
        reports.push_back(
            std::async(std::launch::async, [] { return pdfReport(mountainRoute()); }));
    const std::string first = reports.front().get();
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_EQ(reports[i].get().size(), first.size());
    EXPECT_EQ(first.substr(0, 5), "%PDF-");
}

struct FileNameCase
{
    std::string trackName;
    std::string fileName;
};

class PdfFileNames : public ::testing::TestWithParam<FileNameCase>
{
};

TEST_P(PdfFileNames, AreAsciiSafeAndEndInPdf)
{
    Analysis a;
    a.name = GetParam().trackName;
    EXPECT_EQ(pdfFileName(a), GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PdfFileNames,
    ::testing::Values(FileNameCase {"Subida al Montcau", "Subida_al_Montcau.pdf"},
                      FileNameCase {"", "torvel.pdf"},
                      FileNameCase {"Ruta 1/2 — versión final", "Ruta_1_2_version_final.pdf"},
                      FileNameCase {"Peñalara y Cañón", "Penalara_y_Canon.pdf"},
                      FileNameCase {"../../etc/passwd", "etc_passwd.pdf"},
                      FileNameCase {"a\r\nSet-Cookie: x=1", "a_Set-Cookie_x_1.pdf"},
                      FileNameCase {"\"quoted\"; filename=evil.exe",
                                    "quoted_filename_evil.exe.pdf"},
                      FileNameCase {"日本語", "torvel.pdf"},
                      FileNameCase {kHostileName, "script_alert_x_script_Nandu.pdf"},
                      FileNameCase {std::string(200, 'a'), std::string(64, 'a') + ".pdf"}));

} // namespace
} // namespace torvel
