// SPDX-License-Identifier: MIT
#include "kml_coordinates.h"

#include "text_fields.h"

#include <cmath>

namespace torvel {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// Only two or three fields make a point; any other count, or a first two fields that do not parse,
// returns the NaN position. For example, "0.55,42.6,1200" gives longitude 0.55, latitude 42.6 and
// elevation 1200.
TrackPoint kmlPoint(std::string_view tuple, char separator)
{
    TrackPoint point {NAN, NAN, std::nullopt, std::nullopt};
    const std::vector<std::string_view> fields
        = separator == ',' ? splitFields(tuple, ',') : splitBlanks(tuple);
    if (fields.size() < 2 || fields.size() > 3)
        return point;
    const auto longitude = parseCoordinate(trimmed(fields[0]));
    const auto latitude = parseCoordinate(trimmed(fields[1]));
    if (!longitude || !latitude)
        return point;
    point.longitude = *longitude;
    point.latitude = *latitude;
    if (fields.size() == 3)
        point.elevation = parseNumber(fields[2]);
    return point;
}

void KmlCoordinates::endTuple(std::vector<TrackPoint> &points)
{
    if (!m_tuple.empty())
        points.push_back(kmlPoint(m_tuple, ','));
    m_tuple.clear();
    m_blankSeen = false;
}

bool KmlCoordinates::feed(std::string_view text, std::vector<TrackPoint> &points)
{
    for (const char c : text) {
        if (isBlank(c)) {
            // Blanks before a tuple has begun leave m_blankSeen false, so leading blanks never end
            // an empty tuple.
            m_blankSeen = !m_tuple.empty();
            continue;
        }
        // A run of blanks ends the tuple only when there is no comma on either side of it, so
        // "0.55, 42.6" stays one tuple while "0.55,42.6 0.56,42.7" gives two. m_blankSeen implies
        // m_tuple is non-empty, so back() is valid.
        if (m_blankSeen && c != ',' && m_tuple.back() != ',')
            endTuple(points);
        m_blankSeen = false;
        // The length is checked before appending, so the tuple never grows past kMaxTupleBytes.
        if (m_tuple.size() >= kMaxTupleBytes)
            return false;
        m_tuple += c;
    }
    return true;
}

void KmlCoordinates::finish(std::vector<TrackPoint> &points)
{
    endTuple(points);
}

} // namespace torvel
