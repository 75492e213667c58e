// SPDX-License-Identifier: MIT
#include "kml_reader.h"

#include "kml_coordinates.h"
#include "read_errors.h"
#include "read_track.h"
#include "text_fields.h"
#include "time_parse.h"
#include "track_builder.h"
#include "waypoint_list.h"
#include "xml_stream.h"
#include "xml_text.h"

#include <vector>

namespace torvel {

namespace {

// A tuple "0.5500000,42.6000000,1200.0 " takes some 28 bytes.
constexpr std::uintmax_t kReservedBytesPerPoint = 24;

// The elements the handler tracks. Any other element, or a known one under a parent where it does
// not fit, is pushed as Other.
enum class Element : unsigned char {
    Other,
    Kml,
    Document,
    Folder,
    Placemark,
    Name,
    MultiGeometry,
    LineString,
    Coordinates,
    AltitudeMode,
    MultiTrack,
    Track, // gx:Track
    When,
    Coord, // gx:coord
    Point,
    Polygon
};

Element classify(std::string_view name)
{
    struct Entry
    {
        std::string_view name;
        Element element;
    };
    // Names are distinct, so the order of entries does not change the result. The comparison is
    // exact and case-sensitive.
    static constexpr Entry kNames[] = {{"coord", Element::Coord},
                                       {"when", Element::When},
                                       {"coordinates", Element::Coordinates},
                                       {"LineString", Element::LineString},
                                       {"Track", Element::Track},
                                       {"Placemark", Element::Placemark},
                                       {"name", Element::Name},
                                       {"altitudeMode", Element::AltitudeMode},
                                       {"MultiGeometry", Element::MultiGeometry},
                                       {"MultiTrack", Element::MultiTrack},
                                       {"Folder", Element::Folder},
                                       {"Document", Element::Document},
                                       {"Point", Element::Point},
                                       {"Polygon", Element::Polygon},
                                       {"kml", Element::Kml}};
    for (const Entry &e : kNames)
        if (e.name == name)
            return e.element;
    return Element::Other;
}

bool isContainer(Element e)
{
    return e == Element::Kml || e == Element::Document || e == Element::Folder;
}

bool isGeometryParent(Element e)
{
    return e == Element::Placemark || e == Element::MultiGeometry;
}

// Every child of Other is Other as well, since no case accepts Other as a parent. For example, a
// Polygon's coordinates sit under elements that classify as Other, so its outline never becomes a
// line. A Folder's name is Other too.
bool fitsIn(Element e, Element parent)
{
    switch (e) {
    case Element::Document:
    case Element::Folder:
    case Element::Placemark:
        return isContainer(parent);
    case Element::Name:
        return parent == Element::Placemark || parent == Element::Document;
    case Element::MultiGeometry:
    case Element::LineString:
    case Element::MultiTrack:
    case Element::Point:
    case Element::Polygon:
        return isGeometryParent(parent);
    case Element::Track:
        return isGeometryParent(parent) || parent == Element::MultiTrack;
    case Element::Coordinates:
        return parent == Element::LineString || parent == Element::Point;
    case Element::AltitudeMode:
        return parent == Element::LineString || parent == Element::Track
            || parent == Element::MultiTrack || parent == Element::Point;
    case Element::When:
    case Element::Coord:
        return parent == Element::Track;
    default:
        return false;
    }
}

class KmlHandler final : public XmlHandler
{
public:
    // The builder reserves room for one point per 24 bytes of the file. A 2.4 MB file reserves
    // 100000 points.
    explicit KmlHandler(const ReadContext &context)
        : m_context(&context),
          m_maxPoints(context.limits.maxPoints),
          m_builder(context.limits, std::size_t(context.fileBytes / kReservedBytesPerPoint)),
          m_waypoints(context.limits)
    { }

    // Every member goes back to a new handler's value, so a parse that starts over keeps nothing
    // from the earlier pass.
    void restart() override { *this = KmlHandler(*m_context); }

    void startElement(std::string_view name, const char **) override
    {
        Element e = classify(name);
        // The first element must be kml.
        if (m_stack.empty() && e != Element::Kml) {
            fail(unknownFormatError());
            return;
        }
        // Once past the root check, the stack is never empty here, so m_stack.back() in the cases
        // below is valid.
        if (!m_stack.empty() && !fitsIn(e, m_stack.back()))
            e = Element::Other;
        switch (e) {
        case Element::Placemark:
            m_placemarkName.clear();
            m_placemarkHasLine = false;
            m_placemarkPlaces.clear();
            break;
        case Element::MultiTrack:
            // Each MultiTrack starts clamped, and its tracks take its mode unless they set their
            // own.
            m_multiTrackClamped = true;
            break;
        case Element::LineString:
        case Element::Track:
            m_line.clear();
            m_times.clear();
            // A track inside a MultiTrack starts with the MultiTrack's mode. Any other line starts
            // clamped, KML's default.
            m_clamped = m_stack.back() == Element::MultiTrack ? m_multiTrackClamped : true;
            break;
        case Element::Point:
            m_placePosition.reset();
            m_clamped = true;
            // Points and Polygons mark the file as holding places or areas. placesOrAreasOnly uses
            // this when no line point was read.
            m_placesOrAreas = true;
            break;
        case Element::Polygon:
            m_placesOrAreas = true;
            break;
        case Element::Name:
            // Once a Document name is held, later Document names become Other, so their text is
            // not collected. An empty name leaves room for a later one.
            if (m_stack.back() == Element::Document && !m_documentName.empty())
                e = Element::Other;
            else
                m_text.begin();
            break;
        case Element::AltitudeMode:
        case Element::When:
        case Element::Coord:
            m_text.begin();
            break;
        default:
            break;
        }
        // Even Other is pushed, so every end tag pops the element its start pushed.
        m_stack.push_back(e);
    }

    void endElement(std::string_view) override
    {
        if (m_stack.empty())
            return;
        const Element e = m_stack.back();
        m_stack.pop_back();
        switch (e) {
        case Element::Coordinates:
            // After the pop, back() is the parent. Coordinates only survive classification under
            // LineString or Point.
            if (m_stack.back() == Element::Point) {
                m_coordinates.finish(m_pointTuples);
                takePlacePosition();
                break;
            }
            m_coordinates.finish(m_line);
            checkBuffered();
            break;
        case Element::Coord:
            // A gx:coord's text is one whole tuple, with its fields separated by blanks.
            m_line.push_back(kmlPoint(trimmed(m_text.finish()), ' '));
            checkBuffered();
            break;
        case Element::When:
            // Times are matched to coords by index in addLine.
            m_times.push_back(parseIsoTime(trimmed(m_text.finish())));
            checkBuffered();
            break;
        case Element::AltitudeMode:
            // The parent is LineString, Track, MultiTrack or Point. A MultiTrack's mode is kept
            // apart so that its later tracks inherit it.
            setAltitudeMode(trimmed(m_text.finish()), m_stack.back());
            break;
        case Element::LineString:
        case Element::Track:
            addLine();
            break;
        case Element::Point:
            holdPlace();
            break;
        case Element::Name:
            if (m_stack.back() == Element::Document)
                m_documentName = std::string(trimmed(m_text.finish()));
            else
                m_placemarkName = std::string(trimmed(m_text.finish()));
            break;
        case Element::Placemark:
            // The route takes the first Placemark with a non-empty line whose name is not empty.
            // If that Placemark is unnamed, m_routeName stays empty and a later Placemark can set
            // it.
            if (m_placemarkHasLine && m_routeName.empty())
                m_routeName = m_placemarkName;
            // Places are named here because the Placemark's name may come after its Points.
            for (Waypoint &place : m_placemarkPlaces) {
                place.name = m_placemarkName;
                m_waypoints.add(std::move(place));
            }
            m_placemarkPlaces.clear();
            break;
        default:
            break;
        }
    }

    void characters(std::string_view text) override
    {
        if (!m_stack.empty() && m_stack.back() == Element::Coordinates) {
            // Coordinates always has a LineString or Point parent, so the stack holds at least two
            // entries.
            const bool place = m_stack[m_stack.size() - 2] == Element::Point;
            if (!(place ? feedPlace(text) : m_coordinates.feed(text, m_line)))
                fail(oversizedValueError("una coordenada de más de "
                                         + std::to_string(KmlCoordinates::kMaxTupleBytes)
                                         + " bytes"));
            else if (!place)
                checkBuffered();
            return;
        }
        m_text.append(text);
    }

    // True when no line point was read but the file holds a Point or a Polygon.
    bool placesOrAreasOnly() const { return m_builder.pointCount() == 0 && m_placesOrAreas; }

    Track takeTrack(TrackFormat format)
    {
        Track track;
        track.format = format;
        track.name = !m_routeName.empty() ? m_routeName : m_documentName;
        track.segments = m_builder.takeSegments();
        track.waypoints = m_waypoints.take();
        return track;
    }

private:
    const ReadContext *m_context;
    void setAltitudeMode(std::string_view mode, Element parent)
    {
        // Only these two modes are clamped. Any other value, an empty one included, keeps the
        // altitudes.
        const bool clamped = mode == "clampToGround" || mode == "clampToSeaFloor";
        if (parent == Element::MultiTrack)
            m_multiTrackClamped = clamped;
        else
            m_clamped = clamped;
    }

    // A line is kept whole until it ends (its altitude mode may come after its points): no
    // more of it than the track may hold.
    void checkBuffered()
    {
        // The buffered line adds to the points already in the builder. With m_maxPoints 100000,
        // 99990 built points and 11 buffered, the limit is passed. Times are counted on their own.
        if (m_line.size() + m_builder.pointCount() > m_maxPoints || m_times.size() > m_maxPoints)
            fail(tooManyPointsError(m_maxPoints));
    }

    // A Point is one tuple: its first is kept, the text read in slices of a tuple's most
    // until it is found and the rest passed over, so that a few tuples at most are buffered.
    bool feedPlace(std::string_view text)
    {
        // Each slice is at most one tuple's length, so m_pointTuples holds only a few tuples
        // before the first one is taken. Once a position is held, later text is skipped; the
        // partial tuple left in m_coordinates is flushed and dropped at the element's end.
        while (!text.empty() && !m_placePosition) {
            const std::string_view slice = text.substr(0, KmlCoordinates::kMaxTupleBytes);
            if (!m_coordinates.feed(slice, m_pointTuples))
                return false;
            takePlacePosition();
            text.remove_prefix(slice.size());
        }
        return true;
    }

    void takePlacePosition()
    {
        // The first tuple is taken even when it has a NaN position. holdPlace then rejects it, so
        // a bad first tuple means the Point has no place.
        if (!m_placePosition && !m_pointTuples.empty())
            m_placePosition = m_pointTuples.front();
        m_pointTuples.clear();
    }

    // The Point's place waits for its Placemark's name, which may come after it.
    void holdPlace()
    {
        // Places waiting in one Placemark are capped at the waypoint list's remaining room.
        if (!m_placePosition
            || !isValidPosition(m_placePosition->latitude, m_placePosition->longitude)
            || m_placemarkPlaces.size() >= m_waypoints.room())
            return;
        std::optional<double> elevation = m_placePosition->elevation;
        // The comparison with an empty optional is false, so a missing elevation stays missing.
        if (m_clamped && elevation == 0.0)
            elevation.reset(); // the ground's placeholder, as on a line
        m_placemarkPlaces.push_back(
            {m_placePosition->latitude, m_placePosition->longitude, elevation, {}});
    }

    void addLine()
    {
        // Altitudes are dropped only when every point's elevation is absent or 0. A single
        // non-zero value keeps them all.
        bool allZero = true;
        for (const TrackPoint &p : m_line)
            allZero = allZero && (!p.elevation || *p.elevation == 0);
        // Clamped to the ground, altitudes of 0 are only the ground's placeholder.
        const bool dropAltitudes = m_clamped && allZero;
        m_builder.startSegment();
        for (std::size_t i = 0; i < m_line.size(); ++i) {
            TrackPoint &p = m_line[i];
            if (dropAltitudes)
                p.elevation.reset();
            // Extra times are ignored. Points past the last time get no time from here.
            if (i < m_times.size())
                p.time = m_times[i];
            // On the builder's refusal the line is abandoned, along with the rest of its points.
            if (!m_builder.add(p)) {
                fail(m_builder.limitError());
                return;
            }
        }
        m_placemarkHasLine = m_placemarkHasLine || !m_line.empty();
        m_line.clear();
        m_times.clear();
    }

    std::size_t m_maxPoints;
    TrackBuilder m_builder;
    std::vector<Element> m_stack;
    KmlCoordinates m_coordinates;
    XmlText m_text;
    std::vector<TrackPoint> m_line;
    std::vector<std::optional<double>> m_times;
    std::vector<TrackPoint> m_pointTuples; // a Point's tuples of one slice of text
    std::optional<TrackPoint> m_placePosition; // the Point's
    std::vector<Waypoint> m_placemarkPlaces; // its Points' places, named when it ends
    WaypointList m_waypoints;
    bool m_clamped = true;
    bool m_multiTrackClamped = true;
    bool m_placesOrAreas = false;
    bool m_placemarkHasLine = false;
    std::string m_placemarkName;
    std::string m_routeName;
    std::string m_documentName;
};

} // namespace

// A parse error comes first, then a file with only places or areas, and only then the track.
ReadResult KmlReader::read(std::istream &in, const ReadContext &context)
{
    KmlHandler handler(context);
    XmlStream stream(handler);
    ReadError error = stream.parse(in);
    if (error.kind != ReadError::Kind::None)
        return failedRead(std::move(error));
    if (handler.placesOrAreasOnly())
        return failedRead(placesOnlyError());
    return readTrackResult(handler.takeTrack(m_format));
}

} // namespace torvel
