// SPDX-License-Identifier: MIT
#include "tcx_reader.h"

#include "read_errors.h"
#include "read_track.h"
#include "text_fields.h"
#include "time_parse.h"
#include "track_builder.h"
#include "track_name.h"
#include "xml_stream.h"
#include "xml_text.h"

#include <vector>

namespace torvel {

namespace {

// The points' list is reserved for the file's size over this: a Trackpoint with its time,
// position and altitude takes some 250 bytes.
constexpr std::uintmax_t kReservedBytesPerPoint = 160;

// The kinds of TCX element the handler tells apart; Other stands for every ignored element and for
// a known name found under the wrong parent, so neither its text nor its children are taken.
enum class Element : unsigned char {
    Other,
    Database,
    Activities,
    Activity,
    Courses,
    Course,
    Lap,
    Track,
    Trackpoint,
    Position,
    Latitude,
    Longitude,
    Altitude,
    Time,
    Name,
    Id
};

// Matches the local name exactly, case included, by a linear scan of kNames; any unlisted name,
// such as "HeartRateBpm", gives Other.
Element classify(std::string_view name)
{
    struct Entry
    {
        std::string_view name;
        Element element;
    };
    static constexpr Entry kNames[] = {{"Trackpoint", Element::Trackpoint},
                                       {"Time", Element::Time},
                                       {"Position", Element::Position},
                                       {"LatitudeDegrees", Element::Latitude},
                                       {"LongitudeDegrees", Element::Longitude},
                                       {"AltitudeMeters", Element::Altitude},
                                       {"Track", Element::Track},
                                       {"Lap", Element::Lap},
                                       {"Activity", Element::Activity},
                                       {"Activities", Element::Activities},
                                       {"Course", Element::Course},
                                       {"Courses", Element::Courses},
                                       {"Name", Element::Name},
                                       {"Id", Element::Id},
                                       {"TrainingCenterDatabase", Element::Database}};
    for (const Entry &e : kNames)
        if (e.name == name)
            return e.element;
    return Element::Other;
}

// Whether kind e may stand directly under parent, following Database > Activities > Activity > Lap
// > Track or Database > Courses > Course > Track, then Trackpoint > Position > Latitude/Longitude.
// For example, a Name inside an Activity's Creator sits under Other, fails here and is never read
// as the track's name.
bool fitsIn(Element e, Element parent)
{
    switch (e) {
    case Element::Activities:
    case Element::Courses:
        return parent == Element::Database;
    case Element::Activity:
        return parent == Element::Activities;
    case Element::Course:
        return parent == Element::Courses;
    case Element::Lap:
        return parent == Element::Activity;
    case Element::Track:
        return parent == Element::Lap || parent == Element::Course;
    case Element::Trackpoint:
        return parent == Element::Track;
    case Element::Position:
    case Element::Altitude:
    case Element::Time:
        return parent == Element::Trackpoint;
    case Element::Latitude:
    case Element::Longitude:
        return parent == Element::Position;
    case Element::Name:
        return parent == Element::Course;
    case Element::Id:
        return parent == Element::Activity;
    default:
        return false;
    }
}

// XmlStream calls startElement, characters and endElement in document order; m_stack holds the
// kind of each open element, so every decision looks only at the immediate parent. Points go to
// m_builder as each Trackpoint closes, and takeTrack is called once, after a parse that ended
// without error.
class TcxHandler final : public XmlHandler
{
public:
    // Reserves room for fileBytes / 160 points; a 1,600,000-byte file reserves 10,000.
    explicit TcxHandler(const ReadContext &context)
        : m_context(&context),
          m_builder(context.limits, std::size_t(context.fileBytes / kReservedBytesPerPoint))
    { }

    // A fresh handler over the same context: every point, flag and name gathered so far is
    // dropped.
    void restart() override { *this = TcxHandler(*m_context); }

    void startElement(std::string_view name, const char **) override
    {
        Element e = classify(name);
        // A root other than TrainingCenterDatabase fails at once with UnknownFormat, which lets
        // readFrom go on to its next reader.
        if (m_stack.empty() && e != Element::Database) {
            fail(unknownFormatError());
            return;
        }
        // Other fits under nothing, so every descendant of a misplaced element is Other too.
        if (!m_stack.empty() && !fitsIn(e, m_stack.back()))
            e = Element::Other;
        switch (e) {
        case Element::Activity:
            // Resetting m_activityHasTrack makes this Activity's first Track open a new segment
            // instead of continuing the previous Activity's.
            m_hasActivities = true;
            m_activityHasTrack = false;
            break;
        case Element::Lap:
            m_tracksInLap = 0;
            break;
        case Element::Course:
            m_hasCourses = true;
            break;
        case Element::Track:
            // An Activity's Laps are one walk: a Lap's first Track goes on from the Lap
            // before it, and only another Track within the same Lap (a pause) breaks it.
            if (m_stack.back() != Element::Lap || m_tracksInLap > 0 || !m_activityHasTrack)
                m_builder.startSegment();
            // Example: Lap 1 {Track}, Lap 2 {Track, Track}. Lap 1's Track opens segment 1, Lap 2's
            // first Track continues it, and its second opens segment 2. Under a Course, every
            // Track opens a segment.
            if (m_stack.back() == Element::Lap) {
                ++m_tracksInLap;
                m_activityHasTrack = true;
            }
            break;
        case Element::Trackpoint:
            // Each Trackpoint starts from an empty point; one whose latitude or longitude is
            // missing or unreadable is dropped when it closes.
            m_point = TrackPoint();
            m_hasLatitude = m_hasLongitude = false;
            break;
        case Element::Name:
        case Element::Id:
            // Only the first Course Name and the first Activity Id are collected; later ones
            // become Other, so their text is never gathered.
            if ((e == Element::Name ? m_courseName : m_activityId).empty())
                m_text.begin();
            else
                e = Element::Other;
            break;
        case Element::Latitude:
        case Element::Longitude:
        case Element::Altitude:
        case Element::Time:
            m_text.begin();
            break;
        default:
            break;
        }
        // Pushed even for Other, so that endElement pops once for every startElement.
        m_stack.push_back(e);
    }

    void endElement(std::string_view) override
    {
        if (m_stack.empty())
            return;
        Element e = m_stack.back();
        m_stack.pop_back();
        switch (e) {
        case Element::Trackpoint:
            // When the builder refuses a point, the read ends with the builder's limit error.
            if (m_hasLatitude && m_hasLongitude && !m_builder.add(m_point))
                fail(m_builder.limitError());
            break;
        case Element::Latitude:
            if (auto v = parseNumber(m_text.finish())) {
                m_point.latitude = *v;
                m_hasLatitude = true;
            }
            break;
        case Element::Longitude:
            if (auto v = parseNumber(m_text.finish())) {
                m_point.longitude = *v;
                m_hasLongitude = true;
            }
            break;
        case Element::Altitude:
            // An unreadable altitude gives an empty elevation, but the point is still kept.
            m_point.elevation = parseNumber(m_text.finish());
            break;
        case Element::Time:
            m_point.time = parseIsoTime(m_text.finish());
            break;
        case Element::Name:
            m_courseName = std::string(trimmed(m_text.finish()));
            break;
        case Element::Id:
            m_activityId = std::string(trimmed(m_text.finish()));
            break;
        default:
            break;
        }
    }

    void characters(std::string_view text) override { m_text.append(text); }

    // The name is the Course Name when there is one; otherwise what activityName makes of the Id,
    // when that is not empty; otherwise the raw Id, which may be empty.
    Track takeTrack(const std::string &fileNameHint)
    {
        Track track;
        track.format = formatFor(fileExtension(fileNameHint));
        if (!m_courseName.empty())
            track.name = m_courseName;
        else if (std::string started = activityName(m_activityId); !started.empty())
            track.name = std::move(started);
        else
            track.name = m_activityId;
        track.segments = m_builder.takeSegments();
        return track;
    }

private:
    // A pointer rather than a reference, because a reference member would delete the copy
    // assignment that restart uses.
    const ReadContext *m_context;
    // TCX and CRS share one schema: the file's extension names the format when the content
    // fits it (a .tcx holds activities, courses or both; a .crs holds courses), the content
    // otherwise (courses alone make a CRS).
    TrackFormat formatFor(const std::string &extension) const
    {
        // For example, a .crs holding only activities gives Tcx, and an unnamed file with courses
        // and no activities gives Crs.
        if (extension == "tcx")
            return TrackFormat::Tcx;
        if (extension == "crs" && m_hasCourses)
            return TrackFormat::Crs;
        return m_hasCourses && !m_hasActivities ? TrackFormat::Crs : TrackFormat::Tcx;
    }

    TrackBuilder m_builder;
    std::vector<Element> m_stack;
    TrackPoint m_point;
    bool m_hasLatitude = false;
    bool m_hasLongitude = false;
    bool m_hasActivities = false;
    bool m_hasCourses = false;
    bool m_activityHasTrack = false;
    // Counts the Tracks opened so far in the current Lap; it is set to zero each time a Lap opens.
    int m_tracksInLap = 0;
    XmlText m_text;
    std::string m_courseName;
    std::string m_activityId;
};

} // namespace

// Any error from the parse, including one the handler raised through fail, is returned alone, with
// no partial track.
ReadResult TcxReader::read(std::istream &in, const ReadContext &context)
{
    TcxHandler handler(context);
    XmlStream stream(handler);
    ReadError error = stream.parse(in);
    if (error.kind != ReadError::Kind::None)
        return failedRead(std::move(error));
    return readTrackResult(handler.takeTrack(context.fileNameHint));
}

} // namespace torvel
