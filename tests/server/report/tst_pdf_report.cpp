// SPDX-License-Identifier: MIT
// The PDF report as a PDF reader sees it: poppler's pdfinfo and pdftotext read the bytes.

#include "pdf_report.h"
#include "profile_chart.h"
#include "route_map.h"
#include "sample_analyses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cairo-pdf.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <set>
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
    // Writes the bytes unchanged, in binary mode, to a new file in the system's temporary
    // directory, so the poppler tools read exactly what pdfReport returned.
    explicit PdfFile(const std::string &bytes)
    {
        // A random number in the name keeps the files of separate PdfFile objects, or of test runs
        // going at once, from sharing a path, unless two random values happen to collide.
        std::random_device random;
        m_path = std::filesystem::temp_directory_path()
            / ("torvel-report-" + std::to_string(random()) + ".pdf");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before any tool is run on it.
        std::ofstream(m_path, std::ios::binary) << bytes;
    }
    // Tying removal to the destructor deletes the file on every way out of a test; copying is
    // disabled so two objects never remove the same path.
    ~PdfFile() { std::filesystem::remove(m_path); }
    PdfFile(const PdfFile &) = delete;
    PdfFile &operator=(const PdfFile &) = delete;

    // The standard output of a poppler tool run on the file.
    std::string run(const std::string &tool) const
    {
        // The path goes in single quotes for the shell. A command starting with pdftotext gets a
        // trailing '-' so it writes to standard output and not to a .txt file beside the PDF. 2>&1
        // folds the tool's error messages into the result so a failing assertion shows them.
        const std::string command = tool + " '" + m_path.string() + "' "
            + (tool.rfind("pdftotext", 0) == 0 ? "-" : "") + " 2>&1";
        // pclose is the deleter, so the pipe is closed and the child waited for on every return
        // path; if popen fails the pointer is null, the loop never reads and the result is empty.
        std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), &pclose);
        std::string out;
        char buffer[4096];
        // Reads in 4096-byte chunks until fread returns 0, at the end of the output or on a read
        // error.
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
        // Leading blanks are dropped and each later run keeps only its first blank; for example
        // "Subida\n  al Montcau\n" becomes "Subida al Montcau ", with one trailing blank left.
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

// One parameter of the PdfReports suite; its name field names the test instance and is what
// PrintTo shows.
struct ReportCase
{
    const char *name;
    Analysis analysis;
    std::vector<std::string> texts; // what the report's text must hold
};

// A route of 1234 km: splits by 20 km stretches, the greatest 100 of its 250 climbs, a table
// that runs over several sheets.
Analysis longRoute()
{
    // Starts from the mountain route so every other part of the report has data, then replaces
    // only the splits, the climbs and the distance.
    Analysis a = mountainRoute("Travesía larga");
    RouteDetails &d = *a.details;
    d.splits.clear();
    d.climbs.clear();
    // 1234 splits of 1 km each; grouped by 20 km, the last row runs from 1220 to 1234 km, which
    // the longRoute case expects to read.
    for (int k = 0; k < 1234; ++k)
        d.splits.push_back(
            {1000.0 * k, 1000.0 * (k + 1), 10.0, 5.0, 900, 1000.0, 1000.0 * (k + 1)});
    // Climbs start 4900 m apart, and the third field cycles from 30 to 36 through c % 7.
    for (int c = 0; c < 250; ++c)
        d.climbs.push_back({4900.0 * c, 1000, 30.0 + c % 7, 0.04, 0.06});
    a.distanceM = 1'234'000;
    return a;
}

// An analysis kept before the walker's figures were computed.
Analysis keptBefore()
{
    Analysis a = mountainRoute();
    // With the details gone, the keptBefore case expects the report to still show the index and to
    // ask for the file again.
    a.details.reset();
    return a;
}

// Figures a damaged store or a strange file could hand over; the report must still come out.
Analysis oddFigures()
{
    Analysis a = mountainRoute();
    // NaN, infinity, a huge negative ascent and grade shares that are NaN, negative or far above
    // 100 reach the places figures are formatted; the case asks only for the name and the index
    // heading.
    a.index = std::numeric_limits<double>::quiet_NaN();
    a.distanceM = std::numeric_limits<double>::infinity();
    a.ascentM = -1e300;
    a.elapsedS = std::numeric_limits<double>::quiet_NaN();
    a.gradeBands[0].sharePct = std::numeric_limits<double>::quiet_NaN();
    a.gradeBands[1].sharePct = -50;
    a.gradeBands[2].sharePct = 1e9;
    return a;
}

// gtest calls this to print a failing parameter, so the log shows the case's name and not the
// struct's raw bytes.
void PrintTo(const ReportCase &c, std::ostream *os)
{
    *os << c.name;
}

class PdfReports : public ::testing::TestWithParam<ReportCase>
{
};

// The words of each sheet as pdftotext -bbox gives them: text and box.
struct Word
{
    std::string text;
    double xMin, yMin, xMax, yMax;
};

// Scans the -bbox output at each '<'. A "<page " tag opens a new sheet, and each "<word " tag adds
// its text and box to the latest sheet. Words before any page tag are skipped.
std::vector<std::vector<Word>> wordsBySheet(const PdfFile &file)
{
    std::vector<std::vector<Word>> sheets;
    const std::string boxes = file.run("pdftotext -enc UTF-8 -bbox");
    for (auto at = boxes.find('<'); at != std::string::npos; at = boxes.find('<', at + 1)) {
        if (boxes.compare(at, 6, "<page ") == 0) {
            sheets.emplace_back();
            continue;
        }
        if (boxes.compare(at, 6, "<word ") != 0 || sheets.empty())
            continue;
        // Finds the attribute after the current tag and lets stod stop at the closing quote, so
        // xMin="56.7" yields 56.7.
        auto number = [&](const char *key) {
            return std::stod(boxes.substr(boxes.find(key, at) + std::strlen(key)));
        };
        // The word's text lies between the tag's closing '>' and the next '<'.
        const auto textStart = boxes.find('>', at) + 1;
        sheets.back().push_back({boxes.substr(textStart, boxes.find('<', textStart) - textStart),
                                 number("xMin=\""), number("yMin=\""), number("xMax=\""),
                                 number("yMax=\"")});
    }
    return sheets;
}

TEST_P(PdfReports, AreA4SheetsHoldingTheFiguresWithNothingOutsideThem)
{
    const std::string pdf = pdfReport(GetParam().analysis);
    // Checked before the file is written, so a result that is not a PDF fails here and not inside
    // the tools.
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    const PdfFile file(pdf);
    const std::string info = file.run("pdfinfo");
    // pdfinfo's size for an A4 portrait sheet in points.
    EXPECT_TRUE(contains(info, "595 x 842 pts")) << info;
    const std::string text = flattened(file.run("pdftotext -enc UTF-8"));
    for (const std::string &part : GetParam().texts)
        EXPECT_TRUE(contains(text, part)) << part << "\nin: " << text;
    const auto sheets = wordsBySheet(file);
    ASSERT_GE(sheets.size(), 1u);
    // The sheet count found in the boxes must equal pdfinfo's page count. Flattening makes
    // pdfinfo's padded column a single blank. The trailing blank stops, for example, "Pages: 1"
    // from matching 12 pages.
    EXPECT_TRUE(contains(flattened(info), "Pages: " + std::to_string(sheets.size()) + " "));
    // Nothing runs into the footer, whose rule lies 44 pt above the sheet's bottom edge, nor
    // off the sheet; the footer holds its line and the sheet's number alone.
    const double footerRule = 842 - 44;
    // With y growing downward, a word starting at or below y = 798 counts as footer, and every
    // other word must end at or above that line; all words must stay within x 0 to 595 and below y
    // 0.
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        std::string footer;
        for (const Word &w : sheets[s]) {
            EXPECT_GE(w.xMin, 0) << w.text;
            EXPECT_LE(w.xMax, 595) << w.text;
            EXPECT_GE(w.yMin, 0) << w.text;
            if (w.yMin >= footerRule)
                footer += w.text + " ";
            else
                EXPECT_LE(w.yMax, footerRule) << "sheet " << s + 1 << ": " << w.text;
        }
        // Each footer word was added with a blank after it, hence the blank at the end; sheet 2 of
        // 3 must end "Página 2 de 3 ".
        EXPECT_EQ(footer,
                  "Servicio Torvel · índice de dificultad de rutas Página " + std::to_string(s + 1)
                      + " de " + std::to_string(sheets.size()) + " ");
    }
}

// The lambda names each instance by the case's name field, so those names must stay valid
// test-name characters.
INSTANTIATE_TEST_SUITE_P(
    Routes, PdfReports,
    ::testing::Values(
        ReportCase {"mountain",
                    mountainRoute(),
                    {"Subida al Montcau",
                     "23.5",
                     "Difícil",
                     "12.40 km",
                     "812 m",
                     "1188 m",
                     "4 h 12 min 07 s",
                     "Subida del 20 % o más",
                     "Distancia (km)",
                     "Altitud (m)",
                     "Índice Torvel: 23.5",
                     "Tiempo estimado (DIN 33466)",
                     "5 h 35 min",
                     "Esfuerzo: 3 de 5 (de 3 a 6 h de marcha)",
                     "Tu ritmo: un 12 % más rápido que el tiempo estimado",
                     "En sentido contrario",
                     "5 h 10 min",
                     "Mapa",
                     "Subidas",
                     "2 (la más empinada)",
                     "15.1 %",
                     "Parciales por kilómetro",
                     "12–12.4",
                     "3 h 58 min 20 s"}},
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
                     "Sin datos de altitud: no hay perfil", "al menos 2 h 30 min", "Mapa",
                     "Sin altitudes no se pueden buscar las subidas."}},
        ReportCase {"longRoute",
                    longRoute(),
                    {"Parciales cada 20 km", "1220–1234", "Se listan las 100 mayores de las 250",
                     "Pendiente máxima"}},
        ReportCase {"keptBefore", keptBefore(), {"23.5", "envíe el fichero de nuevo"}}),
    [](const auto &info) { return std::string(info.param.name); });

// longRoute lists 100 climbs, and the test expects them to spread over at least two sheets. A
// sheet counts as holding climb rows when any word reads 4.0. Each such sheet must also hold the
// header word "máxima".
TEST(PdfReport, RepeatsATablesHeaderOnEachSheetItRunsOnto)
{
    const PdfFile file(pdfReport(longRoute()));
    const auto sheets = wordsBySheet(file);
    ASSERT_GE(sheets.size(), 3u);
    int sheetsWithClimbRows = 0, sheetsWithHeader = 0;
    for (const auto &sheet : sheets) {
        bool rows = false, header = false;
        for (const Word &w : sheet) {
            rows = rows || w.text == "4.0"; // every climb's mean grade, 4.0 %
            header = header || w.text == "máxima";
        }
        sheetsWithClimbRows += rows;
        // Only sheets holding both are counted, so a header on a sheet without rows cannot make up
        // for one missing where rows are.
        sheetsWithHeader += header && rows;
    }
    EXPECT_GE(sheetsWithClimbRows, 2);
    EXPECT_EQ(sheetsWithHeader, sheetsWithClimbRows);
}

// A drawing alone on a PDF page of its size, drawn by the function the page's SVG uses too.
std::string pdfOfDrawing(double width, double height, const std::function<void(cairo_t *)> &draw)
{
    std::string pdf;
    // cairo's write callback: each chunk of PDF bytes is appended to the string passed as closure,
    // and returning success lets cairo keep writing.
    auto append = [](void *closure, const unsigned char *data, unsigned length) {
        static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(append, &pdf, width, height), &cairo_surface_destroy);
    {
        // The context lives in its own scope, so its status is checked and it is destroyed before
        // the surface is.
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                              &cairo_destroy);
        draw(cr.get());
        EXPECT_EQ(cairo_status(cr.get()), CAIRO_STATUS_SUCCESS);
    }
    surface.reset(); // finishes the document
    return pdf;
}

// Draws the chart alone on a 500 by 250 page and reads the text back. Labels found as text show
// they were written as glyphs, not as a picture. The text must also include 1200.
TEST(ProfileChart, DrawsTheAxesAndTheIndexAsVectors)
{
    const std::string pdf = pdfOfDrawing(
        500, 250, [](cairo_t *cr) { drawProfileChart(cr, mountainRoute(), 500, 250); });
    const std::string text = flattened(PdfFile(pdf).run("pdftotext -enc UTF-8"));
    for (const char *part : {"Distancia (km)", "Altitud (m)", "Índice Torvel: 23.5", "1200"})
        EXPECT_TRUE(contains(text, part)) << part << "\nin: " << text;
}

TEST(RouteMap, InAPdfWritesItsMarksTheNorthAndTheScaleAsText)
{
    const Analysis a = mountainRoute();
    // routeMapHeight gives the height for a map 495 units wide, so the page takes the map's own
    // proportions.
    const double width = 495, height = routeMapHeight(a, width);
    const PdfFile file(
        pdfOfDrawing(width, height, [&](cairo_t *cr) { drawRouteMap(cr, a, width, height); }));
    const auto sheets = wordsBySheet(file);
    ASSERT_EQ(sheets.size(), 1u);
    std::set<std::string> words;
    for (const Word &w : sheets[0])
        words.insert(w.text);
    EXPECT_TRUE(words.count("N")) << "the north arrow";
    // 12.4 km: a mark at every kilometre short of the finish.
    for (int km = 1; km <= 12; ++km)
        EXPECT_TRUE(words.count(std::to_string(km))) << km;
    // No mark at 13 km, since the route ends at 12.4 km.
    EXPECT_FALSE(words.count("13"));
    // The test recomputes the bar from the same frame with a quarter of the width as the second
    // argument, and expects that label among the page's text.
    const ScaleBar bar
        = scaleBarFor(MapFrame(a.details->map, width, height).metresPerUnit(), width / 4);
    EXPECT_TRUE(contains(flattened(file.run("pdftotext -enc UTF-8")), bar.label)) << bar.label;
}

TEST(PdfReport, DrawsTheMapAndTheProfileAsVectorsWithNoPicture)
{
    for (const Analysis &a : {mountainRoute(), flatRouteWithoutElevation(), longRoute()}) {
        const std::string images = PdfFile(pdfReport(a)).run("pdfimages -list");
        // The listing's heading and its rule, and no line for an image.
        EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;
        // pdfimages prints its heading even with no images, so finding it shows the tool ran and
        // the empty list is not a failed run.
        EXPECT_TRUE(contains(images, "page   num  type")) << images;
    }
}

TEST(PdfReport, IsBuiltSafelyFromSeveralThreadsAtOnce)
{
    // The service answers requests on several threads; pango keeps a font map per thread.
    std::vector<std::future<std::string>> reports;
    // Four reports are built at once, each on its own thread through std::launch::async.
    reports.reserve(4);
    for (int i = 0; i < 4; ++i)
        reports.push_back(
            std::async(std::launch::async, [] { return pdfReport(mountainRoute()); }));
    // Only the sizes are compared with the first report, and the first must begin as a PDF.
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
    // Only the name is set; every other field keeps its default.
    Analysis a;
    a.name = GetParam().trackName;
    EXPECT_EQ(pdfFileName(a), GetParam().fileName);
}

// The cases expect accented letters reduced to plain ASCII, dots and hyphens kept, each run of
// other characters made one underscore with none at either end, torvel.pdf when no usable
// character is left, and long names cut to 64 characters before ".pdf".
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
