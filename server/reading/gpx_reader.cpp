// SPDX-License-Identifier: MIT
#include "gpx_reader.h"

#include "read_errors.h"
#include "read_track.h"
#include "text_fields.h"
#include "time_parse.h"
#include "track_builder.h"
#include "waypoint_list.h"
#include "xml_stream.h"
#include "xml_text.h"

#include <cmath>
#include <vector>

namespace torvel {

namespace {

// The track points' list is reserved for the file's size over this. A point with its
// elevation and time (<trkpt lat="42.6000000" lon="0.5500000"><ele>1200.0</ele><time>
// 2026-06-14T07:30:00Z</time></trkpt>) takes some 90 bytes; a terser file grows its list.
constexpr std::uintmax_t kReservedBytesPerPoint = 48;

// The GPX elements the handler acts on. Other stands for every other name, and also for a known
// name found under the wrong parent.
enum class Element : unsigned char {
    Other,
    Gpx,
    Metadata,
    Trk,
    Trkseg,
    Trkpt,
    Rte,
    Rtept,
    Wpt,
    Name,
    Ele,
    Time
};

// Matches exact, case-sensitive names only; "Trkpt" or "trkPt" is Other.
Element classify(std::string_view name)
{
    // By length first, comparing with names of that length only: this runs for every
    // element of files of millions of points.
    switch (name.size()) {
    case 3:
        return name == "ele" ? Element::Ele
            : name == "trk"  ? Element::Trk
            : name == "rte"  ? Element::Rte
            : name == "wpt"  ? Element::Wpt
            : name == "gpx"  ? Element::Gpx
                             : Element::Other;
    case 4:
        return name == "time" ? Element::Time : name == "name" ? Element::Name : Element::Other;
    case 5:
        return name == "trkpt" ? Element::Trkpt : name == "rtept" ? Element::Rtept : Element::Other;
    case 6:
        return name == "trkseg" ? Element::Trkseg : Element::Other;
    case 8:
        return name == "metadata" ? Element::Metadata : Element::Other;
    default:
        return Element::Other;
    }
}

// Mirrors the open XML elements on a stack of Elements. Track points and route points go to two
// separate builders, waypoints go to a list, and the text of name, ele and time is collected in
// m_text between the element's start and end.
class GpxHandler final : public XmlHandler
{
public:
    // Only the track builder reserves room by file size; route points grow their list as they
    // come.
    explicit GpxHandler(const ReadContext &context)
        : m_context(&context),
          m_maxPoints(context.limits.maxPoints),
          m_tracks(context.limits, std::size_t(context.fileBytes / kReservedBytesPerPoint)),
          m_routes(context.limits),
          m_waypoints(context.limits)
    { }

    // Drops every point, name and open element read so far by replacing the whole handler with a
    // fresh one built from the same context.
    void restart() override { *this = GpxHandler(*m_context); }

    void startElement(std::string_view name, const char **attributes) override
    {
        Element e = classify(name);
        Element parent = m_stack.empty() ? Element::Other : m_stack.back();
        // The root must be gpx: a KML file's kml root fails here as an unknown format. Nothing is
        // pushed, so the stack stays empty.
        if (m_stack.empty() && e != Element::Gpx) {
            fail(unknownFormatError());
            return;
        }
        // A known element out of place, such as a trkpt directly under trk, becomes Other. Since
        // fitsIn is false for every element under Other, its whole subtree is ignored.
        if (!m_stack.empty() && !fitsIn(e, parent))
            e = Element::Other;
        switch (e) {
        case Element::Trkseg:
            m_tracks.startSegment();
            break;
        case Element::Rte:
            m_routes.startSegment();
            break;
        case Element::Trkpt:
        case Element::Rtept:
        case Element::Wpt:
            // The name is cleared because the previous waypoint's was moved out, which leaves the
            // string in an unspecified state. Clearing it also lets nameWanted accept this
            // waypoint's first name.
            beginPoint(attributes);
            m_waypointName.clear();
            break;
        case Element::Name:
            // Only the first name of each owner counts. m_trackName is cleared only by restart, so
            // a second trk's name is ignored as well.
            if (nameWanted(parent))
                m_text.begin();
            else
                e = Element::Other;
            break;
        case Element::Ele:
        case Element::Time:
            m_text.begin();
            break;
        default:
            break;
        }
        m_stack.push_back(e);
    }

    void endElement(std::string_view) override
    {
        // Reached when the root was rejected, since its start pushed nothing.
        if (m_stack.empty())
            return;
        Element e = m_stack.back();
        m_stack.pop_back();
        // After the pop, parent is the enclosing element, which decides whose name a Name is.
        Element parent = m_stack.empty() ? Element::Other : m_stack.back();
        switch (e) {
        case Element::Trkpt:
        case Element::Rtept: {
            // Track and route points share one budget: both are kept until the end.
            TrackBuilder &builder = e == Element::Trkpt ? m_tracks : m_routes;
            // Both builders count towards one limit. With maxPoints 1000, 600 track points plus a
            // 401st route point fail here, even though each builder alone is under its limit.
            if (!builder.add(m_point))
                fail(builder.limitError());
            else if (m_tracks.pointCount() + m_routes.pointCount() > m_maxPoints)
                fail(tooManyPointsError(m_maxPoints));
            break;
        }
        case Element::Wpt:
            // A wpt without usable lat or lon reaches the list with NaN coordinates.
            m_waypoints.add({m_point.latitude, m_point.longitude, m_point.elevation,
                             std::move(m_waypointName)});
            break;
        case Element::Ele:
            // An ele that does not parse as a number leaves no elevation. An ele under wpt sets
            // m_point too, for the waypoint added at its end.
            m_point.elevation = parseNumber(m_text.finish());
            break;
        case Element::Time:
            m_point.time = parseIsoTime(m_text.finish());
            break;
        case Element::Name: {
            // A name under metadata or directly under gpx becomes the file's name.
            std::string text(trimmed(m_text.finish()));
            if (parent == Element::Wpt)
                m_waypointName = std::move(text);
            else if (parent == Element::Trk)
                m_trackName = std::move(text);
            else if (parent == Element::Rte)
                m_routeName = std::move(text);
            else
                m_fileName = std::move(text);
            break;
        }
        default:
            break;
        }
    }

    void characters(std::string_view text) override { m_text.append(text); }

    // Route points are used only when no track point was kept. For example, a trk with no points
    // beside an rte of 50 points gives the route's segment, named by the route or else the file.
    Track takeTrack()
    {
        Track track;
        track.format = TrackFormat::Gpx;
        if (m_tracks.pointCount() > 0) {
            track.segments = m_tracks.takeSegments();
            track.name = !m_trackName.empty() ? m_trackName : m_fileName;
        } else {
            track.segments = m_routes.takeSegments();
            track.name = !m_routeName.empty() ? m_routeName : m_fileName;
        }
        track.waypoints = m_waypoints.take();
        return track;
    }

private:
    const ReadContext *m_context;
    // The parent must be the immediate enclosing element, as GPX nests them.
    static bool fitsIn(Element e, Element parent)
    {
        switch (e) {
        case Element::Metadata:
        case Element::Trk:
        case Element::Rte:
        case Element::Wpt:
            return parent == Element::Gpx;
        case Element::Trkseg:
            return parent == Element::Trk;
        case Element::Trkpt:
            return parent == Element::Trkseg;
        case Element::Rtept:
            return parent == Element::Rte;
        case Element::Ele:
            return parent == Element::Trkpt || parent == Element::Rtept || parent == Element::Wpt;
        case Element::Time:
            return parent == Element::Trkpt || parent == Element::Rtept;
        case Element::Name:
            return parent == Element::Trk || parent == Element::Rte || parent == Element::Metadata
                || parent == Element::Gpx || parent == Element::Wpt;
        default:
            return false;
        }
    }

    bool nameWanted(Element parent) const
    {
        if (parent == Element::Wpt)
            return m_waypointName.empty();
        if (parent == Element::Trk)
            return m_trackName.empty();
        if (parent == Element::Rte)
            return m_routeName.empty();
        return m_fileName.empty();
    }

    void beginPoint(const char **attributes)
    {
        // Each point starts clean, so one lacking ele, time, lat or lon never inherits the
        // previous point's values.
        m_point.latitude = m_point.longitude = NAN;
        m_point.elevation.reset();
        m_point.time.reset();
        // One pass over the attributes; the first of each name counts, as findAttribute's.
        const char *lat = nullptr;
        const char *lon = nullptr;
        // Attributes come as alternating name and value pointers, ending at a null name.
        for (const char **a = attributes; a && *a; a += 2) {
            const std::string_view name = localName(a[0]);
            if (name == "lat" && !lat)
                lat = a[1];
            else if (name == "lon" && !lon)
                lon = a[1];
        }
        // A missing or unparsable lat or lon stays NaN.
        if (lat)
            m_point.latitude = parseNumber(lat).value_or(NAN);
        if (lon)
            m_point.longitude = parseNumber(lon).value_or(NAN);
    }

    std::size_t m_maxPoints;
    TrackBuilder m_tracks;
    TrackBuilder m_routes;
    WaypointList m_waypoints;
    std::string m_waypointName;
    std::vector<Element> m_stack;
    TrackPoint m_point;
    XmlText m_text;
    std::string m_trackName;
    std::string m_routeName;
    std::string m_fileName;
};

} // namespace

ReadResult GpxReader::read(std::istream &in, const ReadContext &context)
{
    GpxHandler handler(context);
    XmlStream stream(handler);
    ReadError error = stream.parse(in);
    if (error.kind != ReadError::Kind::None)
        return failedRead(std::move(error));
    return readTrackResult(handler.takeTrack());
}

} // namespace torvel
