// SPDX-License-Identifier: MIT
#include "pages.h"

#include "assets.h"
#include "category.h"
#include "figures.h"
#include "grade_band_colours.h"
#include "grade_bands.h"
#include "html_escape.h"
#include "report_view.h"
#include "result_drawings.h"
#include "service_paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace torvel {

namespace {

// The style sheet inlined, for the pages a person may save or print on their own; the upload's
// answer pages link it instead, as the program's client expects.
std::string inlineStyle()
{
    // Looks the style sheet up among the built-in assets; when it is not found, the page gets no
    // style element at all and is still served.
    const auto css = findAsset("/iestilos.css");
    return css ? "<style>\n" + std::string(css->bytes) + "</style>\n" : std::string();
}

// The title is escaped here, but styleOrLink goes in as it is, so callers pass only markup they
// built themselves: an inlined style, a link, or the print margins.
std::string head(const std::string &title, const std::string &styleOrLink)
{
    return "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
        + htmlEscape(title) + "</title>\n" + styleOrLink + "</head>\n";
}

// Shared by the home page and the reading-error page, so both always list the same formats.
const char *const formatsList
    = "<ul class=\"formatos\">\n"
      "<li><strong>GPX</strong> (GPS Exchange Format 1.0 y 1.1): tracks, o rutas si no hay "
      "tracks</li>\n"
      "<li><strong>TCX</strong> (Garmin Training Center: actividades)</li>\n"
      "<li><strong>CRS</strong> (Garmin Training Center: recorridos)</li>\n"
      "<li><strong>PLT</strong> (track de OziExplorer)</li>\n"
      "<li><strong>TRK</strong> (track de CompeGPS, en grados o en UTM, datum WGS 84)</li>\n"
      "<li><strong>FIT</strong> (actividades y recorridos de relojes y ciclocomputadores Garmin, "
      "Wahoo, Coros…)</li>\n"
      "<li><strong>KML</strong> y <strong>KMZ</strong> (Google Earth y programas de mapas: líneas "
      "y tracks)</li>\n"
      "<li><strong>GeoJSON</strong> (líneas, con sus tiempos si los trae)</li>\n"
      "</ul>\n"
      "<p>Cualquiera de ellos puede llegar comprimido con gzip (.gpx.gz, "
      ".fit.gz…), como en las exportaciones masivas.</p>\n";

// Off unless ticked: the service's own policy then says which segments take the model's heights.
std::string terrainChoice()
{
    // The id and the name are both the terrain field. A browser sends value 1 only when the box is
    // ticked; an unticked box sends nothing.
    const std::string field(paths::kTerrainField);
    return "<label class=\"terreno\"><input type=\"checkbox\" id=\"" + field + "\" name=\"" + field
        + "\" value=\"1\"> Altitud del modelo del terreno</label>\n";
}

// The field names and the action come from the paths constants, so the form and the address table
// cannot drift apart. The multipart encoding is what lets a file input send the file's bytes. The
// accept list only filters the browser's file picker; it limits nothing the server receives.
std::string uploadForm(bool offersTerrainModel)
{
    const std::string field(paths::kUploadField);
    return "<form class=\"subida\" method=\"post\" action=\"" + std::string(paths::kUpload)
        + "\" enctype=\"multipart/form-data\">\n<label for=\"" + field
        + "\">Fichero de la ruta:</label>\n<input type=\"file\" id=\"" + field + "\" name=\""
        + field
        + "\" accept=\".gpx,.plt,.trk,.crs,.tcx,.fit,.kml,.kmz,.geojson,.json,.gz\" required>\n"
        + (offersTerrainModel ? terrainChoice() : std::string())
        + "<button type=\"submit\">Calcular el índice</button>\n"
          "</form>\n";
}

// A narrow screen must not break a line between a figure and its "%": the two are kept
// together by markup (iestilos.css, .sin-corte), so that the text itself, spaces included,
// stays as it is said.
std::string keepPercentSign(const std::string &html)
{
    // Wraps each figure and its " %" in a span, copying everything else unchanged. For example, in
    // "sube 12.5 %" the " %" is found at 9. The last space, "(" or ">" before it is at 4, so the
    // figure starts at 5, and "12.5 %" (substr(5, 6)) is wrapped. Then copied becomes 11.
    std::string out;
    std::size_t copied = 0;
    // The next search starts just past the " %" already wrapped, so no sign is wrapped twice.
    for (auto at = html.find(" %"); at != std::string::npos; at = html.find(" %", at + 2)) {
        // When the sign is at the very start there is nothing before it, and this avoids at - 1
        // wrapping around to a huge index.
        const auto before = at == 0 ? std::string::npos : html.find_last_of(" (>", at - 1);
        // Taking the max with copied keeps the span from reaching back into text already appended.
        // Without it, two signs close together ("5 % %") would copy their shared text twice.
        const std::size_t figure = std::max(before == std::string::npos ? 0 : before + 1, copied);
        out.append(html, copied, figure - copied);
        out += "<span class=\"sin-corte\">" + html.substr(figure, at + 2 - figure) + "</span>";
        copied = at + 2;
    }
    return out.append(html, copied);
}

// One row per figure, with the label as the row's header. Both label and value are escaped.
std::string figureRows(const std::vector<Figure> &figures)
{
    std::string rows;
    for (const Figure &f : figures)
        rows += "<tr><th scope=\"row\">" + htmlEscape(f.label) + "</th><td>" + htmlEscape(f.value)
            + "</td></tr>\n";
    return rows;
}

// A paragraph of plain text, nothing when it is empty.
std::string paragraph(const std::string &cssClass, const std::string &text)
{
    // Empty text gives no element, so callers can pass optional notes without checking them first.
    if (text.empty())
        return {};
    // The class name is written unescaped; every caller passes a literal.
    const std::string open = cssClass.empty() ? "<p>" : "<p class=\"" + cssClass + "\">";
    // The text is escaped before the spans are added, so the span markup itself is not escaped.
    return open + keepPercentSign(htmlEscape(text)) + "</p>\n";
}

std::string gradeBandRows(const Analysis &a)
{
    std::string rows;
    for (const GradeBand &band : a.gradeBands) {
        // Any direction other than Up or Down is drawn as flat ("llano"). The word becomes the
        // row's class, for styling.
        const char *kind = band.direction == GradeBand::Direction::Up ? "sube"
            : band.direction == GradeBand::Direction::Down            ? "baja"
                                                                      : "llano";
        // The bar's width is barShare written with one decimal, while the figure shown is
        // sharePct. For example, a sharePct of 23.4 reads "23.4 %".
        const double share = barShare(band);
        // The bar takes the band's colour, the one the route map draws the band in.
        rows += std::string("<tr class=\"") + kind + "\"><th scope=\"row\">"
            + keepPercentSign(htmlEscape(gradeBandLabel(band))) + "</th><td class=\"num\">"
            + fixed(band.sharePct, 1)
            + " %</td><td class=\"barra\"><span style=\"width:" + fixed(share, 1)
            + "%;background:" + gradeBandCssColour(gradeBandIndex(band)) + "\"></span></td></tr>\n";
    }
    return rows;
}

// The same paragraph closes both the home page and the result page.
std::string categoryParagraph()
{
    return "<p>" + htmlEscape(categoryExplanation()) + "</p>\n";
}

// The category scale as a table, filled in by the rule itself so that it cannot disagree. It
// leaves the walking time aside (the highest effort level caps nothing); the paragraph above
// it says how the effort caps the category.
constexpr int kNoEffortCap = 5;

// Each cell is the category that categoryFor gives for a typical route of that row and column. For
// example, "de 15 a 30 km" by "de 1.2 a 1.5" is worked out as an index of 1.3 × 20 = 26 over 20000
// m, with kNoEffortCap as its effort.
std::string categoryTable()
{
    struct Column
    {
        const char *heading;
        double perKm; // a typical index per kilometre of the column
    };
    // Each perKm lies inside the range its heading names, so the cell shows that range's category.
    const Column columns[]
        = {{"menos de 1.2", 1.1}, {"de 1.2 a 1.5", 1.3}, {"de 1.5 a 2.0", 1.7}, {"2.0 o más", 2.5}};
    struct Row
    {
        const char *heading;
        double km;
    };
    // Each km lies inside the length range its heading names. The last row uses 40 km to stand for
    // 30 km or more.
    const Row rows[] = {{"menos de 15 km", 10}, {"de 15 a 30 km", 20}, {"30 km o más", 40}};
    // Wider than a phone: it scrolls in its own region rather than widen the page.
    std::string table = "<div class=\"tabla\" tabindex=\"0\" role=\"region\" "
                        "aria-label=\"Categorías\"><table class=\"categorias\">\n<thead><tr>"
                        "<th>Longitud \\ índice por km</th>";
    for (const Column &c : columns)
        table += std::string("<th>") + c.heading + "</th>";
    table += "</tr></thead>\n<tbody>\n";
    for (const Row &r : rows) {
        table += std::string("<tr><th scope=\"row\">") + r.heading + "</th>";
        for (const Column &c : columns)
            table += "<td>" + htmlEscape(categoryFor(c.perKm * r.km, r.km * 1000, kNoEffortCap))
                + "</td>";
        table += "</tr>\n";
    }
    return table + "</tbody>\n</table></div>\n";
}

// A time that may wrap after "al menos" on a narrow screen, but never inside the time itself.
std::string timeValueHtml(const std::string &value)
{
    // rfind at position 0 tests for a prefix only. "al menos 5 h 30 min" becomes two spans, "al
    // menos" and "5 h 30 min", so the one space between them is the only place a line may break.
    const std::string atLeast = "al menos ";
    if (value.rfind(atLeast, 0) != 0)
        return "<span class=\"sin-corte\">" + htmlEscape(value) + "</span>";
    return "<span class=\"sin-corte\">al menos</span> <span class=\"sin-corte\">"
        + htmlEscape(value.substr(atLeast.size())) + "</span>";
}

// Beside the index: the walking time, the effort and the walker's own pace.
std::string timeSection(const ReportView &v)
{
    // Without a walking time, the whole section is left out, effort and pace included.
    if (v.timeValue.empty())
        return {};
    std::string pace;
    // The pace line appears only when the track had times to compare.
    if (!v.pace.empty())
        pace = "<p class=\"ritmo\">" + htmlEscape(v.paceLabel) + ": <strong>"
            + keepPercentSign(htmlEscape(v.pace)) + "</strong></p>\n";
    // The effort level is appended to the "nivel" class (for example, "nivel3") so the style sheet
    // can colour each level.
    return "<section class=\"tiempo\">\n<p class=\"etiqueta\">" + htmlEscape(v.timeLabel)
        + "</p>\n<p class=\"valor\">" + timeValueHtml(v.timeValue)
        + "</p>\n<p class=\"esfuerzo nivel" + std::to_string(v.effortLevel) + "\"><strong>"
        + htmlEscape(v.effort) + "</strong> <span>(" + htmlEscape(v.effortWords) + ")</span></p>\n"
        + paragraph("aviso", v.timeNote) + pace + "</section>\n";
}

// Without figures for the reverse direction, no section is written.
std::string reverseSection(const ReportView &v)
{
    if (v.reverse.empty())
        return {};
    return "<section class=\"contrario\">\n<h2>" + htmlEscape(v.reverseTitle) + "</h2>\n<table>\n"
        + figureRows(v.reverse) + "</table>\n</section>\n";
}

// A table of the view's rows, each cell given by cell(row, column); numbers right-aligned. A
// table wider than the screen scrolls in its own region, which the keyboard reaches and a
// screen reader names by the table's title.
template<typename Row, typename Cell>
std::string table(const std::vector<std::string> &headings, const std::vector<Row> &rows, Cell cell,
                  const char *rowClass(const Row &), const std::string &title)
{
    // The title is both the caption a screen reader announces and the label of the scrolling
    // region. It is escaped like every heading.
    std::string html = "<div class=\"tabla\" tabindex=\"0\" role=\"region\" aria-label=\""
        + htmlEscape(title) + "\"><table>\n<thead><tr>";
    for (std::size_t c = 0; c < headings.size(); ++c)
        html += std::string(c == 0 ? "<th>" : "<th class=\"num\">") + htmlEscape(headings[c])
            + "</th>";
    html += "</tr></thead>\n<tbody>\n";
    for (const Row &row : rows) {
        // An empty class name (the empty C string) gives a bare <tr>, not an empty class
        // attribute.
        const char *cls = rowClass(row);
        html += *cls ? std::string("<tr class=\"") + cls + "\">" : std::string("<tr>");
        // Only as many cells as there are headings are read, so the number of headings decides how
        // many of a row's fields appear. Cells come from cell() unescaped, so each cell function
        // must escape its own text.
        for (std::size_t c = 0; c < headings.size(); ++c)
            html += std::string(c == 0 ? "<th scope=\"row\">" : "<td class=\"num\">") + cell(row, c)
                + (c == 0 ? "</th>" : "</td>");
        html += "</tr>\n";
    }
    return html + "</tbody>\n</table></div>\n";
}

// Marks the steepest climb's row for its own styling, alongside the text marker the cell adds.
const char *climbClass(const ClimbRow &row)
{
    return row.steepest ? "mas-empinada" : "";
}

// Fits the table's rowClass parameter for split rows, which have no class.
const char *noClass(const SplitRow &)
{
    return "";
}

std::string climbsSection(const ReportView &v)
{
    // An analysis without the route's details gets no climbs section; the page shows the
    // details-missing note instead.
    if (!v.detailsMissingNote.empty())
        return {};
    std::string body;
    // With no climbs, only the heading and the note are written.
    if (!v.climbs.empty()) {
        std::vector<std::string> headings;
        for (std::size_t c = 0; c < kClimbColumns; ++c)
            headings.push_back(climbsHeading(c));
        body = table(
            headings, v.climbs,
            [](const ClimbRow &row, std::size_t c) {
                // The order of these pointers must follow climbsHeading's column order; c is
                // bounded by the heading count.
                const std::string *cells[] = {&row.number, &row.startKm,   &row.lengthKm,
                                              &row.gain,   &row.meanGrade, &row.maxGrade};
                std::string text = keepPercentSign(htmlEscape(*cells[c]));
                // The "la más empinada" marker goes only in the first (number) cell.
                if (c == 0 && row.steepest)
                    text += " <span class=\"marca-empinada\">la más empinada</span>";
                return text;
            },
            climbClass, v.climbsTitle);
    }
    return "<section class=\"subidas\">\n<h2>" + htmlEscape(v.climbsTitle) + "</h2>\n" + body
        + paragraph("nota", v.climbsNote) + "</section>\n";
}

std::string splitsSection(const ReportView &v)
{
    if (!v.detailsMissingNote.empty())
        return {};
    std::string body;
    if (!v.splits.empty()) {
        std::vector<std::string> headings;
        // Without elapsed times, fewer headings are made, and the table then never reads the cells
        // past that count.
        const std::size_t columns = v.splitsHaveElapsed ? kSplitColumns : kSplitColumnsWithoutTimes;
        for (std::size_t c = 0; c < columns; ++c)
            headings.push_back(splitsHeading(c));
        body = table(
            headings, v.splits,
            [](const SplitRow &row, std::size_t c) {
                const std::string *cells[] = {&row.stretch,   &row.gain,    &row.loss,
                                              &row.estimated, &row.elapsed, &row.total};
                // Split cells are escaped but do not get the percent-sign spans that climb cells
                // get.
                return htmlEscape(*cells[c]);
            },
            noClass, v.splitsTitle);
    }
    return "<section class=\"parciales\">\n<h2>" + htmlEscape(v.splitsTitle) + "</h2>\n" + body
        + paragraph("nota", v.splitsNote) + "</section>\n";
}

// Fits the table's rowClass parameter for place rows, which have no class.
const char *noPlaceClass(const PlaceRow &)
{
    return "";
}

// The places along the way, lettered as the map marks them; nothing without any.
std::string placesSection(const ReportView &v)
{
    // A route with no places gets no section at all, not even a heading.
    if (v.places.empty())
        return {};
    std::vector<std::string> headings;
    for (std::size_t c = 0; c < kPlaceColumns; ++c)
        headings.push_back(placesHeading(c));
    return "<section class=\"puntos\">\n<h2>" + htmlEscape(v.placesTitle) + "</h2>\n"
        + table(
               headings, v.places,
               [](const PlaceRow &row, std::size_t c) {
                   // The first column holds the map's letter in its own span, then the place name.
                   if (c == 0)
                       return "<span class=\"letra\">" + htmlEscape(row.letter) + "</span> "
                           + htmlEscape(row.name);
                   // Column 1 is the kilometre; any later column shows the elevation.
                   return htmlEscape(c == 1 ? row.km : row.elevation);
               },
               noPlaceClass, v.placesTitle)
        + "</section>\n";
}

// The route's name for the margins of a printed sheet: a CSS string with every character that
// could end it, or the style element, written as an escape.
std::string cssString(const std::string &text)
{
    // Letters, digits, bytes of 0x80 and above (so UTF-8 names pass whole), spaces and "-.," are
    // kept as they are; every other byte becomes a hex escape. For example, '"' becomes "\22 ".
    // The trailing space ends the escape, so a following hex digit is not read as part of it.
    std::string out = "\"";
    for (const char c : text) {
        // The cast to unsigned char keeps std::isalnum defined for bytes above 0x7f.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || std::isalnum(u) || c == ' ' || c == '-' || c == '.' || c == ',') {
            out += c;
        } else {
            // The buffer holds at most a backslash, two hex digits, a space and the terminator.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%x ", u);
            out += escape;
        }
    }
    return out + "\"";
}

// The route's name and the sheet's number in the margins of each printed sheet.
std::string printMargins(const std::string &name)
{
    // The @page rule applies only when printing, putting the escaped route name in each sheet's
    // top-left margin box.
    return "<style>\n@media print {\n  @page { @top-left { content: " + cssString(name)
        + "; } }\n}\n</style>\n";
}

} // namespace

// The page inlines its style so that it still looks right when saved on its own. The terrain
// checkbox appears only when offersTerrainModel is true.
std::string homePage(bool offersTerrainModel)
{
    return head("Torvel: índice de dificultad de una ruta", inlineStyle())
        + "<body>\n<main class=\"pagina\">\n"
          "<header class=\"cabecera\"><p class=\"marca\">Torvel</p>\n"
          "<h1>Índice de dificultad de una ruta</h1></header>\n"
          "<p>Este servicio lee el track de una ruta grabada con un GPS y calcula su "
          "<strong>índice Torvel</strong>: cuánto cuesta recorrerla. Muestra además el "
          "tiempo estimado de marcha (DIN 33466) y el esfuerzo, la distancia, los desniveles, "
          "el perfil de altitudes con las subidas, el mapa, los parciales por kilómetro y la "
          "parte de la ruta que va en cada tramo de pendiente; cómo sería la ruta en sentido "
          "contrario y, si el track tiene horas, tu ritmo frente al estimado. Prepara además "
          "un informe en PDF.</p>\n"
          "<section>\n<h2>Analizar una ruta</h2>\n"
        + uploadForm(offersTerrainModel)
        + "<p>Formatos que lee (los reconoce por su contenido; el nombre del fichero solo "
          "distingue TCX de CRS, que comparten esquema):</p>\n"
        + formatsList
        + "</section>\n"
          "<section>\n<h2>Qué mide el índice</h2>\n"
          "<p>El índice expresa el esfuerzo de la ruta como los kilómetros de un paseo "
          "llano que costaría lo mismo. Una ruta llana de 10 km vale 10.0; cada metro de "
          "subida suma, y una pendiente fuerte suma más por metro que una suave. El tiempo "
          "no cuenta: quitar las horas del track no cambia el resultado.</p>\n"
          "<p>Se basa en piezas publicadas: la regla de Naismith (subir un metro cuesta "
          "como andar unos ocho en llano), la puntuación de puertos FIETS (altura por "
          "pendiente) y el estudio de Minetti y colaboradores (J Appl Physiol 93:1039, "
          "2002), según el cual por encima del 20 % el coste de cada metro de subida deja "
          "de crecer.</p>\n"
          "<h3>Cómo se calcula</h3>\n<ol>\n"
          "<li>Se mide la distancia entre puntos sobre la esfera terrestre; los saltos "
          "entre segmentos no cuentan.</li>\n"
          "<li>Si el track tiene altitudes, se rellenan los huecos, se toma una muestra "
          "cada 10 m, se eliminan los picos sueltos de más de 10 m, se suaviza en ±40 m y "
          "se ignoran las oscilaciones de menos de 3 m.</li>\n"
          "<li>La ruta se corta en tramos de 100 m. Un tramo que sube <var>u</var> metros "
          "en <var>L</var> metros cuesta <var>L</var> + 8<var>u</var> + "
          "25<var>u</var>²/<var>L</var> hasta el 20 % de pendiente, y 18<var>u</var> por "
          "encima. Un tramo que baja cuesta lo que el llano, más un recargo cuando la "
          "bajada pasa del 10 %.</li>\n"
          "<li>El índice es la suma de los costes en metros dividida entre 1000, con un "
          "decimal.</li>\n</ol>\n"
          "<p>Sin altitudes el índice es solo la distancia en kilómetros, y el resultado "
          "avisa de que es una cota inferior. El índice nunca es menor que la distancia "
          "en kilómetros, y a igual distancia y desnivel, una subida más empinada puntúa "
          "más.</p>\n"
          "<h3>Categorías</h3>\n"
        + categoryParagraph() + categoryTable() + "</section>\n</main>\n</body>\n</html>\n";
}

// The links start with "../" because this page sits one directory down; the id is escaped before
// it goes into each href. The category, in parentheses, appears only when the analysis has one.
std::string answerPage(const std::string &id, const Analysis &a)
{
    const std::string category
        = a.category.empty() ? std::string() : " (" + htmlEscape(a.category) + ")";
    return head("Torvel: ruta analizada", "<link rel=\"stylesheet\" href=\"../iestilos.css\">\n")
        + "<body>\n<main class=\"pagina\">\n"
          "<header class=\"cabecera\"><p class=\"marca\">Torvel<img src=\"pixel.gif\" "
          "width=\"1\" height=\"1\" alt=\"\"></p>\n<h1>Ruta analizada</h1></header>\n"
          "<p class=\"estado\"><img src=\"ico_oo.gif\" width=\"16\" height=\"16\" "
          "alt=\"Correcto\"> "
        + htmlEscape(displayName(a)) + " (" + htmlEscape(formatLabel(a.format))
        + ")</p>\n<p class=\"indice-breve\">" + htmlEscape(indexLabel(a)) + ": <strong>"
        + indexText(a) + "</strong>" + category + "</p>\n<ul class=\"enlaces\">\n<li><a href=\"../"
        + paths::withId(paths::kResult, htmlEscape(id))
        + "\">Ver el resultado completo</a></li>\n<li><a href=\"../"
        + paths::withId(paths::kPdf, htmlEscape(id))
        + "\"><img src=\"icono-pdf.gif\" width=\"16\" height=\"16\" alt=\"\"> Informe en "
          "PDF</a></li>\n</ul>\n"
          "<p><a href=\"../\">Analizar otra ruta</a></p>\n</main>\n</body>\n</html>\n";
}

// An empty reader message is replaced by a generic one.
std::string answerErrorPage(const ReadError &e)
{
    std::string message = e.message.empty() ? "No se ha podido leer el fichero." : e.message;
    // The readers' messages often name the line already; say it once.
    std::string where;
    // The line paragraph is added only for a positive line number, and only when the message does
    // not already contain "línea N". For example, "Etiqueta sin cerrar en la línea 12" gets no
    // second mention.
    const std::string lineText = "línea " + std::to_string(e.line);
    if (e.line > 0 && message.find(lineText) == std::string::npos)
        where = "<p class=\"linea\">En la " + lineText + " del fichero.</p>\n";
    return head("Torvel: no se ha podido analizar la ruta",
                "<link rel=\"stylesheet\" href=\"../iestilos.css\">\n")
        + "<body>\n<main class=\"pagina\">\n"
          "<header class=\"cabecera\"><p class=\"marca\">Torvel<img src=\"pixel.gif\" "
          "width=\"1\" height=\"1\" alt=\"\"></p>\n"
          "<h1>No se ha podido analizar la ruta</h1></header>\n"
          "<p class=\"estado error\"><img src=\"ico_ko.gif\" width=\"16\" height=\"16\" "
          "alt=\"Error\"> "
        + htmlEscape(message) + "</p>\n" + where + "<p>El servicio lee estos formatos:</p>\n"
        + formatsList
        + "<p><a href=\"../\">Probar con otro fichero</a></p>\n</main>\n</body>\n</html>\n";
}

// The view is built once and feeds every section below. The grade-band table is written only when
// the analysis has bands.
std::string resultPage(const std::string &id, const Analysis &a, const MapTiles &tiles)
{
    const ReportView v = reportView(a);
    std::string category;
    if (!v.category.empty())
        category = "<p class=\"categoria\">Categoría: <strong>" + htmlEscape(v.category)
            + "</strong></p>\n";
    std::string bands;
    if (!a.gradeBands.empty())
        bands = "<section class=\"pendientes\">\n<h2>Pendientes</h2>\n"
                "<table>\n<thead><tr><th>Tramo</th><th class=\"num\">Distancia</th>"
                "<th class=\"barra\"><span class=\"oculto\">Proporción</span></th></tr>"
                "</thead>\n<tbody>\n"
            + gradeBandRows(a) + "</tbody>\n</table>\n</section>\n";
    // head escapes the name for the title, while printMargins escapes it separately as a CSS
    // string for the print margins.
    return head("Torvel: " + v.name, inlineStyle() + printMargins(v.name) + resultStyleLinks(tiles))
        + "<body>\n<main class=\"pagina resultado\">\n"
          "<header class=\"cabecera\"><p class=\"marca\">Torvel · resultado del "
          "análisis</p>\n<h1>"
        + htmlEscape(v.name) + "</h1>\n<p class=\"formato\">Formato " + htmlEscape(v.format)
        + "</p></header>\n"
          "<div class=\"resumen\">\n<section class=\"indice\">\n<p class=\"etiqueta\">"
        + htmlEscape(v.indexLabel) + "</p>\n<p class=\"valor\">" + v.indexValue + "</p>\n"
        + category + paragraph("equivale", v.equivalence)
        + paragraph("origen-altitud", v.elevationSource) + paragraph("aviso", v.lowerBoundNote)
        + "</section>\n" + timeSection(v) + reverseSection(v) + "</div>\n"
        + paragraph("aviso", v.detailsMissingNote)
        // The profile with the climbs under it, and the map beside them where the page is
        // wide enough, below where it is not.
        + drawingsSection(a, v, climbsSection(v), tiles) + placesSection(v)
        + "<section class=\"cifras\">\n<h2>Datos de la ruta</h2>\n<table>\n" + figureRows(v.figures)
        + "</table>\n</section>\n" + splitsSection(v) + bands
        + "<section class=\"explicacion\">\n<h2>Cómo leer el resultado</h2>\n<p>"
        + htmlEscape(indexExplanation()) + "</p>\n" + paragraph("", timeExplanation())
        + categoryParagraph() + "</section>\n" + "<p class=\"enlaces\"><a href=\""
        + paths::withId(paths::kPdf, htmlEscape(id))
        + "\"><img src=\"jom_e/icono-pdf.gif\" width=\"16\" height=\"16\" alt=\"\"> "
          "Descargar el informe en PDF</a> · <a href=\"./\">Analizar otra ruta</a></p>\n"
          "</main>\n"
        + routeDataScript(a) + resultScripts(tiles) + "</body>\n</html>\n";
}

// Both title and text are escaped; the home link is absolute, so it works from any address the
// message is served at.
std::string messagePage(const std::string &title, const std::string &text)
{
    return head("Torvel: " + title, inlineStyle())
        + "<body>\n<main class=\"pagina\">\n<header class=\"cabecera\"><p "
          "class=\"marca\">Torvel</p>\n<h1>"
        + htmlEscape(title) + "</h1></header>\n<p>" + htmlEscape(text)
        + "</p>\n<p><a href=\"/\">Volver al inicio</a></p>\n</main>\n</body>\n</html>\n";
}

} // namespace torvel
