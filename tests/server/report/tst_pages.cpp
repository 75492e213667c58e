// SPDX-License-Identifier: MIT
// The service's pages as the program's client and a browser read them.

#include "pages.h"
#include "sample_analyses.h"
#include "xml_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace torvel {
namespace {

using testing::flatRouteWithoutElevation;
using testing::kHostileName;
using testing::mountainRoute;

// A 32-character hex id, the shape the pages put into their links.
const std::string kId = "3f2a9c0d5e6b7a8190a1b2c3d4e5f607";

// The program's reading rule: what follows the first occurrence of prefix up to the first `">`.
std::optional<std::string> valueAfter(const std::string &page, const std::string &prefix)
{
    // Only the first occurrence counts, so a name that copies the prefix must not appear raw
    // before the real link. For example, prefix "href=\"../analizado_pdf.asp?" on
    // "…href=\"../analizado_pdf.asp?id=X\">" gives "id=X".
    const auto at = page.find(prefix);
    if (at == std::string::npos)
        return std::nullopt;
    const auto start = at + prefix.size();
    const auto end = page.find("\">", start);
    if (end == std::string::npos)
        return std::nullopt;
    return page.substr(start, end - start);
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The inline SVG elements of a page.
std::vector<std::string> svgsOf(const std::string &page)
{
    // Takes each span from "<svg" through its "</svg>", the 6 added characters. Scanning stops at
    // an "<svg" with no closing tag after it.
    std::vector<std::string> svgs;
    for (auto start = page.find("<svg"); start != std::string::npos;
         start = page.find("<svg", start + 1)) {
        const auto end = page.find("</svg>", start);
        if (end == std::string::npos)
            break;
        svgs.push_back(page.substr(start, end + 6 - start));
    }
    return svgs;
}

// A page's text as a reader gets it: the markup left out.
std::string textOf(const std::string &html)
{
    // Drops everything from "<" to ">", so text split by tags reads as one piece. Entities are not
    // decoded, so "&amp;" stays as written.
    std::string text;
    bool inTag = false;
    for (char c : html) {
        if (c == '<' || c == '>')
            inTag = c == '<';
        else if (!inTag)
            text += c;
    }
    return text;
}

class AnswerPageNames : public ::testing::TestWithParam<std::string>
{
};

TEST_P(AnswerPageNames, CarriesTheReferencesAndAnchorsTheClientReads)
{
    // Each name below, hostile ones included, must leave both links and the summary's index
    // exactly where the client looks for them.
    const std::string page = answerPage(kId, mountainRoute(GetParam()));
    EXPECT_EQ(valueAfter(page, "href=\"../analizado_pdf.asp?"), "id=" + kId);
    EXPECT_EQ(valueAfter(page, "<a href=\"../analizado_ifr.asp?"), "id=" + kId);
    for (const char *reference : {"href=\"../iestilos.css\"", "src=\"pixel.gif\"",
                                  "src=\"ico_oo.gif\"", "src=\"icono-pdf.gif\""})
        EXPECT_TRUE(contains(page, reference)) << reference;
    EXPECT_FALSE(contains(page, "ico_ko.gif"));
    EXPECT_TRUE(contains(page, "<meta charset=\"utf-8\">"));
    EXPECT_TRUE(contains(page, "23.5")) << "the summary's index";
}

// The last two names copy the very prefixes the client searches for, so the test fails if they
// reach the page raw ahead of the real links.
INSTANTIATE_TEST_SUITE_P(Names, AnswerPageNames,
                         ::testing::Values("Subida al Montcau", "", kHostileName,
                                           "href=\"../analizado_pdf.asp?id=otro\">",
                                           "<a href=\"../analizado_ifr.asp?id=otro\">"));

struct ErrorCase
{
    ReadError error;
    // Whether the page should add its own sentence naming the file's line.
    bool showsLine;
};

class AnswerErrorPages : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(AnswerErrorPages, ShowTheFaultAndNoResultAnchors)
{
    const ErrorCase &c = GetParam();
    const std::string page = answerErrorPage(c.error);
    EXPECT_TRUE(contains(page, "src=\"ico_ko.gif\""));
    EXPECT_TRUE(contains(page, "href=\"../iestilos.css\""));
    EXPECT_FALSE(contains(page, "ico_oo.gif"));
    EXPECT_FALSE(contains(page, "analizado_ifr.asp"));
    EXPECT_FALSE(contains(page, "analizado_pdf.asp"));
    // An empty message cannot be searched for, so only non-empty messages are checked.
    if (!c.error.message.empty()) {
        EXPECT_TRUE(contains(page, c.error.message));
    }
    const std::string line = "línea " + std::to_string(c.error.line);
    EXPECT_EQ(contains(page, "En la " + line + " del fichero"), c.showsLine);
    if (c.error.line > 0) {
        EXPECT_EQ(page.find(line), page.rfind(line)) << "the line is named once";
        EXPECT_TRUE(contains(page, line));
    }
    // Every error page names these five formats in bold, whatever the fault.
    for (const char *format : {"GPX", "TCX", "CRS", "PLT", "TRK"})
        EXPECT_TRUE(contains(page, std::string("<strong>") + format + "</strong>")) << format;
}

using K = ReadError::Kind;
INSTANTIATE_TEST_SUITE_P(
    Kinds, AnswerErrorPages,
    ::testing::Values(
        ErrorCase {{K::UnknownFormat, "El fichero no está en ningún formato conocido.", 0}, false},
        ErrorCase {{K::MalformedXml, "El XML del fichero está mal formado.", 17}, true},
        ErrorCase {{K::NoPoints, "El fichero no tiene ningún punto.", 0}, false},
        ErrorCase {{K::OtherDatum, "El track usa otro datum.", 3}, true},
        ErrorCase {{K::MalformedXml, "El XML está mal formado en la línea 9 (etiqueta).", 9},
                   false},
        ErrorCase {{K::Io, "", 0}, false}));

// Every page that shows a text from outside, built with a hostile text.
struct HostilePage
{
    const char *name;
    // Builds the page each time the case runs, with the hostile text in one place.
    std::function<std::string()> build;
};

class EscapedPages : public ::testing::TestWithParam<HostilePage>
{
};

TEST_P(EscapedPages, NeverCarryTheTextRaw)
{
    const std::string page = GetParam().build();
    // Each piece of the hostile name must be missing in raw form, and its fully escaped form must
    // appear, apostrophes written as &#39;.
    EXPECT_FALSE(contains(page, "<script>")) << page;
    EXPECT_FALSE(contains(page, "alert(\"x\")"));
    EXPECT_FALSE(contains(page, "'Ñandú'"));
    EXPECT_TRUE(contains(page,
                         "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; "
                         "&#39;Ñandú&#39; &quot;&gt;"));
}

// The lambda at the end names each case after its name field, which holds only letters, as test
// names require.
INSTANTIATE_TEST_SUITE_P(
    AllPages, EscapedPages,
    ::testing::Values(
        HostilePage {"answer", [] { return answerPage(kId, mountainRoute(kHostileName)); }},
        HostilePage {"result", [] { return resultPage(kId, mountainRoute(kHostileName)); }},
        HostilePage {"resultWithoutElevation",
                     [] { return resultPage(kId, flatRouteWithoutElevation(kHostileName)); }},
        HostilePage {"answerId", [] { return answerPage(kHostileName, mountainRoute()); }},
        HostilePage {"resultId", [] { return resultPage(kHostileName, mountainRoute()); }},
        HostilePage {"error",
                     [] {
                         // The error page's message carries the hostile text; the line given is 2.
                         return answerErrorPage({K::Io, kHostileName, 2});
                     }},
        HostilePage {"messageTitle", [] { return messagePage(kHostileName, "texto"); }},
        HostilePage {"messageText", [] { return messagePage("Título", kHostileName); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ResultPage, ShowsEveryFigureOfATrackWithElevationAndTimes)
{
    // Figures traced from mountainRoute: 12400 m gives "12.40 km", 812.4 gives "812 m" and 1187.6
    // gives "1188 m". Each percent sign stays with its number inside a sin-corte span.
    const std::string page = resultPage(kId, mountainRoute());
    for (const char *text :
         {"<meta charset=\"utf-8\">", "Subida al Montcau", "Formato GPX", "23.5", "Difícil",
          "12.40 km", "812 m", "790 m", "402 m", "1188 m", "4 h 12 min 07 s", "3 h 40 min 00 s",
          "Llano (menos del <span class=\"sin-corte\">2 %</span>)",
          "Subida del 5 al <span class=\"sin-corte\">10 %</span>",
          "Subida del <span class=\"sin-corte\">20 %</span> o más",
          "Bajada del 10 al <span class=\"sin-corte\">20 %</span>", "12.0 %",
          ("<title>Perfil de altitud: altitud (m) frente a distancia (km). Índice Torvel: "
           "23.5</title>"),
          "@media print"})
        EXPECT_TRUE(contains(page, text)) << text;
    // On the result page the PDF link has no "../", unlike the answer page.
    EXPECT_EQ(valueAfter(page, "<a href=\"analizado_pdf.asp?"), "id=" + kId);
    EXPECT_FALSE(contains(page, "cota inferior"));
}

TEST(ResultPage, SaysTheIndexIsALowerBoundWithoutElevation)
{
    // The lower bounds read "al menos": 9000 s is 2 h 30 min, and each 900 s split is 15 min 00 s.
    // The 3–4 km row has a dash where gain is unknown.
    const std::string page = resultPage(kId, flatRouteWithoutElevation());
    EXPECT_TRUE(contains(page, "cota inferior"));
    EXPECT_TRUE(contains(page, "10.0"));
    EXPECT_TRUE(contains(page, "sin datos de altitud"));
    EXPECT_TRUE(contains(page, "Formato PLT"));
    EXPECT_FALSE(contains(page, "Tiempo total")) << "a track without times shows no times";
    EXPECT_FALSE(contains(page, "Tu ritmo"));
    EXPECT_FALSE(svgsOf(page).empty()) << "the chart's frame and index are drawn all the same";
    EXPECT_TRUE(contains(page, "al menos 2 h 30 min"));
    EXPECT_TRUE(contains(page, "Sin altitudes el tiempo cuenta solo la distancia"));
    EXPECT_TRUE(contains(page, "Sin altitudes no se pueden buscar las subidas."));
    EXPECT_TRUE(contains(page, "Donde el track no tiene altitudes, el parcial cuenta solo"));
    EXPECT_TRUE(contains(page, "<th scope=\"row\">3–4</th><td class=\"num\">—</td>"))
        << "splits from the distance alone";
    EXPECT_TRUE(contains(page, "al menos 15 min 00 s"));
    EXPECT_TRUE(contains(page, "<figure id=\"mapa\">")) << "the map is drawn all the same";
}

class ResultPageCharts : public ::testing::TestWithParam<Analysis>
{
};

TEST_P(ResultPageCharts, InlineTheProfileAndTheMapAsWellFormedSvgWithNothingFromOutside)
{
    // Each route must yield exactly six drawings, one profile and one map for each of the three
    // layouts.
    const std::string page = resultPage(kId, GetParam());
    const std::vector<std::string> svgs = svgsOf(page);
    // The profile and the map, each drawn at the width of the page's three layouts.
    ASSERT_EQ(svgs.size(), 6u);
    for (const char *layout : {"angosto", "medio", "ancho"}) {
        EXPECT_TRUE(contains(page, std::string("<svg id=\"perfil-") + layout)) << layout;
        EXPECT_TRUE(contains(page, std::string("<svg id=\"mapa-") + layout)) << layout;
    }
    EXPECT_FALSE(contains(page, "<?xml"));
    // Namespaces name no resource; every other reference stays inside the page or the
    // service: its own script, and none from elsewhere.
    for (const char *outside : {"src=\"http", "href=\"http", "url(http", "url(//", "@import",
                                "@font-face", "<script>", "leaflet"})
        EXPECT_FALSE(contains(page, outside)) << outside;
    EXPECT_TRUE(contains(page, "<script src=\"resultado.js\"></script>"));
    // Both drawings name their glyphs alike: every id of the page must be its own, or the
    // map's words would be drawn in the profile's glyphs.
    std::set<std::string> ids;
    const std::regex id("id=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), id); it != std::sregex_iterator();
         ++it)
        EXPECT_TRUE(ids.insert((*it)[1]).second) << "id used twice: " << (*it)[1];
    for (const std::string &svg : svgs) {
        EXPECT_EQ(testing::xmlWellFormedError(svg), "");
        EXPECT_TRUE(contains(svg, "viewBox=")) << "the drawing scales to the page's width";
        // Also catches xlink:href. The character right after `href="` must be "#", so a drawing
        // can point only inside the page.
        for (auto at = svg.find("href=\""); at != std::string::npos;
             at = svg.find("href=\"", at + 1))
            EXPECT_EQ(svg[at + 6], '#') << svg.substr(at, 40);
    }
}

// Each route is built once, when the cases are created.
INSTANTIATE_TEST_SUITE_P(Routes, ResultPageCharts,
                         ::testing::Values(mountainRoute(), flatRouteWithoutElevation()));

TEST(ResultPage, ShowsFiguresThatAreNotNumbersAsADash)
{
    // A NaN index is shown as a dash. A NaN share draws its bar at 0.0 % width, and "nan" appears
    // nowhere.
    Analysis a = mountainRoute();
    a.index = std::numeric_limits<double>::quiet_NaN();
    a.gradeBands[0].sharePct = std::numeric_limits<double>::quiet_NaN();
    const std::string page = resultPage(kId, a);
    EXPECT_TRUE(contains(page, "<p class=\"valor\">—</p>"));
    EXPECT_FALSE(contains(page, "nan"));
    EXPECT_TRUE(contains(page, "<span style=\"width:0.0%;background:#4e8a3a\">"));
}

TEST(ResultPage, ShowsWhatAWalkerAsks)
{
    const std::string page = resultPage(kId, mountainRoute());
    // The 12 % comes from paceVsEstimate 0.88, and the second climb's row carries the steepest
    // mark. Font del Bou at 3150 m is shown as 3.1 km with 1201 m for its 1201.4 m elevation.
    for (const char *text :
         {"<section class=\"tiempo\">",
          "Tiempo estimado (DIN 33466)",
          "5 h 35 min",
          "Esfuerzo: 3 de 5",
          "(de 3 a 6 h de marcha)",
          ("Tu ritmo: <strong>un <span class=\"sin-corte\">12 %</span> más rápido que el tiempo "
           "estimado</strong>"),
          "<h2>En sentido contrario</h2>",
          "5 h 10 min",
          "<figure id=\"mapa\">",
          "<h2>Subidas</h2>",
          "<tr class=\"mas-empinada\"><th scope=\"row\">2 <span class=\"marca-empinada\">",
          "<td class=\"num\"><span class=\"sin-corte\">15.1 %</span></td>",
          "<h2>Parciales por kilómetro</h2>",
          "<th class=\"num\">Tiempo transcurrido</th>",
          "<th class=\"num\">Acumulado</th>",
          ("<th scope=\"row\">12–12.4</th><td class=\"num\">8 m</td><td class=\"num\">120 m</td>"
           "<td class=\"num\">27 min 00 s</td><td class=\"num\">18 min 20 s</td>"
           "<td class=\"num\">3 h 58 min 20 s</td>"),
          "<h2>Puntos de la ruta</h2>",
          ("<th scope=\"row\"><span class=\"letra\">A</span> Font del Bou</th>"
           "<td class=\"num\">3.1</td><td class=\"num\">1201 m</td>"),
          "<div class=\"tabla\" tabindex=\"0\" role=\"region\" aria-label=\"Subidas\">",
          "DIN 33466 de los clubes alpinos"})
        EXPECT_TRUE(contains(page, text)) << text;
    // The time beside the index; the profile, the map and the climbs (on a wide screen the
    // climbs under the profile, the map beside them); the places; then the other tables.
    EXPECT_LT(page.find("class=\"indice\""), page.find("class=\"tiempo\""));
    EXPECT_LT(page.find("class=\"tiempo\""), page.find("class=\"graficos\""));
    EXPECT_LT(page.find("class=\"graficos\""), page.find("class=\"perfil\""));
    EXPECT_LT(page.find("class=\"perfil\""), page.find("id=\"mapa\""));
    EXPECT_LT(page.find("id=\"mapa\""), page.find("class=\"subidas\""));
    EXPECT_LT(page.find("class=\"subidas\""), page.find("class=\"puntos\""));
    EXPECT_LT(page.find("class=\"puntos\""), page.find("class=\"cifras\""));
    EXPECT_LT(page.find("class=\"cifras\""), page.find("class=\"parciales\""));
}

TEST(ResultPage, SaysItsTextsByteForByteWithEachFigureKeptBesideItsPercentSign)
{
    const std::string page = resultPage(kId, mountainRoute());
    // Read without tags, "12 %" is whole even though its span splits it in the markup. The figure
    // must also be kept together without a no-break space entity.
    const std::string text = textOf(page);
    for (const char *said : {"Tu ritmo: un 12 % más rápido que el tiempo estimado",
                             "Llano (menos del 2 %)", "Subida del 20 % o más", "15.1 %"})
        EXPECT_TRUE(contains(text, said)) << said;
    EXPECT_FALSE(contains(page, "&#160;")) << "a no-break space is not the text's own space";
    EXPECT_TRUE(contains(page, "un <span class=\"sin-corte\">12 %</span> más rápido"));
}

TEST(ResultPage, SaysWhyATrackOfOnePlaceHasNoMap)
{
    Analysis a = mountainRoute();
    // Moving every vertex to one point leaves a map with no extent, so the page explains why
    // instead of drawing it.
    for (auto &line : a.details->map.segments)
        for (MapVertex &v : line) {
            v.latitude = 41.6;
            v.longitude = 2.0;
        }
    const std::string page = resultPage(kId, a);
    EXPECT_FALSE(contains(page, "id=\"mapa\""));
    EXPECT_TRUE(contains(page, "Todos los puntos de la ruta están en el mismo sitio"));
}

TEST(ResultPage, ShowsAnAnalysisKeptBeforeTheWalkersFiguresAsItWas)
{
    Analysis a = mountainRoute();
    // An analysis without details keeps its index but shows none of the sections that need them,
    // and asks for the file again.
    a.details.reset();
    const std::string page = resultPage(kId, a);
    EXPECT_TRUE(contains(page, "envíe el fichero de nuevo"));
    EXPECT_TRUE(contains(page, "<p class=\"valor\">23.5</p>"));
    for (const char *absent : {"class=\"tiempo\"", "id=\"mapa\"", "class=\"subidas\"",
                               "class=\"parciales\"", "En sentido contrario"})
        EXPECT_FALSE(contains(page, absent)) << absent;
}

TEST(ResultPage, PrintsWithoutCuttingATableOrAChartAcrossASheet)
{
    const std::string page = resultPage(kId, mountainRoute());
    // Checked only from the print rules onward, so the same text elsewhere does not count.
    const std::string print = page.substr(page.find("@media print"));
    for (const char *rule :
         {"size: A4;", "break-inside: avoid", "break-after: avoid",
          ".graficos .subidas { break-before: page;", "thead { display: table-header-group; }",
          "@bottom-right { content: \"Página \" counter(page) \" de \" counter(pages);",
          "@page { @top-left { content: \"Subida al Montcau\"; } }"})
        EXPECT_TRUE(contains(print, rule)) << rule;
    // A name in the margin is a CSS string: nothing in it may end the string or the style.
    const std::string hostile = resultPage(kId, mountainRoute(kHostileName));
    // In the margin CSS string, "<", "(" and the quote become hex escapes, each ended by a space.
    // This keeps "</script" out of the head.
    EXPECT_TRUE(contains(hostile, "@top-left { content: \"\\3c script\\3e alert\\28 \\22 x\\22 "));
    EXPECT_FALSE(contains(hostile.substr(0, hostile.find("</head>")), "</script"));
}

TEST(HomePage, OffersTheUploadFormAndExplainsTheIndex)
{
    const std::string page = homePage();
    // The form posts the file as multipart under the field name "fichero", and the accept list
    // names each extension, gzip included.
    for (const char *text :
         {"<meta charset=\"utf-8\">",
          ("<form class=\"subida\" method=\"post\" action=\"prebabel_e.asp\" "
           "enctype=\"multipart/form-data\">"),
          "name=\"fichero\"",
          "accept=\".gpx,.plt,.trk,.crs,.tcx,.fit,.kml,.kmz,.geojson,.json,.gz\"", "type=\"file\"",
          "Naismith", "100 m", "cota inferior", "Categorías", "<td>Fácil</td>", "<td>Extrema</td>"})
        EXPECT_TRUE(contains(page, text)) << text;
}

TEST(MessagePage, IsAShortSpanishPageWithItsTitleAndText)
{
    // A message page has no links to the analysis pages.
    const std::string page = messagePage("Página no encontrada", "No existe ese análisis.");
    EXPECT_TRUE(contains(page, "<html lang=\"es\">"));
    EXPECT_TRUE(contains(page, "<h1>Página no encontrada</h1>"));
    EXPECT_TRUE(contains(page, "No existe ese análisis."));
    EXPECT_FALSE(contains(page, "analizado_"));
}

} // namespace
} // namespace torvel
