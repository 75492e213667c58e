// SPDX-License-Identifier: MIT
#include "geojson_reader.h"

#include "json_input.h"
#include "read_errors.h"
#include "read_track.h"
#include "text_fields.h"
#include "time_parse.h"
#include "track_builder.h"
#include "waypoint_list.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace torvel {

namespace {

// A position "[0.5500000,42.6000000,1200.0]," takes some 30 bytes.
constexpr std::uintmax_t kReservedBytesPerPoint = 24;

using Json = nlohmann::json;
using Line = std::vector<TrackPoint>;

// The parser's description of a fault without its last token, which holds the file's own
// bytes (a megabyte of them, or bytes that are not UTF-8): "syntax error while parsing
// object key - unexpected ']'", and so on. UTF-8 and short, as a message must be.
std::string describe(const nlohmann::detail::exception &fault)
{
    std::string_view text = fault.what();
    if (const auto colon = text.find(": "); colon != std::string_view::npos)
        text.remove_prefix(colon + 2); // "[json.exception.parse_error.101] parse error at ...: "
    text = text.substr(0, text.find("; last read"));
    return utf8OrWindows1252(text.substr(0, 160));
}

// What a JSON value is to the route, by where it stands.
enum class Role : unsigned char {
    Root,
    Features, // the array "features"
    Feature, // an element of it
    Geometry, // a Feature's "geometry"
    Geometries, // a GeometryCollection's array "geometries"
    Member, // an element of it
    Coordinates, // "coordinates" and the arrays within it
    Properties,
    Times, // properties' "coordTimes" or "times", and arrays within it
    Name,
    Title,
    Type,
    Ignored
};

bool isGeoJsonObject(Role role)
{
    return role == Role::Root || role == Role::Feature || role == Role::Geometry
        || role == Role::Member;
}

struct Frame
{
    bool array = false;
    Role role = Role::Ignored;
    std::string key; // an object's key whose value comes next
    // Objects:
    std::string type;
    std::vector<Line> coordinateLines; // its coordinates' lines
    Line line; // the line its coordinates are reading
    std::vector<Line> childLines; // its geometry's or geometries' lines
    std::vector<Waypoint> childPlaces; // its geometry's or geometries' places, not yet named
    std::optional<TrackPoint> position; // its coordinates when they are one position
    std::vector<std::optional<double>> times;
    std::string name;
    std::string title;
    // Arrays within coordinates:
    std::size_t owner = 0; // the index of the geometry object they belong to
    double numbers[3] = {NAN, NAN, NAN};
    int numberCount = 0;
    bool holdsArrays = false;
    bool holdsPositions = false;
};

class GeoJsonHandler final : public nlohmann::json_sax<Json>
{
public:
    GeoJsonHandler(const ReadContext &context, JsonInput &input)
        : m_input(input),
          m_maxPoints(context.limits.maxPoints),
          m_builder(context.limits, std::size_t(context.fileBytes / kReservedBytesPerPoint)),
          m_waypoints(context.limits)
    { }

    bool null() override { return scalar(std::nullopt, nullptr); }
    bool boolean(bool) override { return scalar(std::nullopt, nullptr); }
    bool number_integer(number_integer_t value) override { return scalar(double(value), nullptr); }
    bool number_unsigned(number_unsigned_t value) override
    {
        return scalar(double(value), nullptr);
    }
    bool number_float(number_float_t value, const string_t &) override
    {
        return scalar(value, nullptr);
    }
    bool string(string_t &value) override { return scalar(std::nullopt, &value); }
    bool binary(binary_t &) override { return scalar(std::nullopt, nullptr); }

    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }
    bool key(string_t &name) override
    {
        m_input.onEvent();
        m_stack.back().key = name;
        return true;
    }
    bool end_object() override;
    bool end_array() override;

    bool parse_error(std::size_t position, const std::string &,
                     const nlohmann::detail::exception &fault) override
    {
        if (!m_error) {
            if (m_input.cutOff())
                m_error = oversizedValueError("un valor JSON de más de 1 MiB");
            else
                m_error = malformedJsonError(position, describe(fault));
        }
        return false;
    }

    const std::optional<ReadError> &error() const { return m_error; }
    // True when the root was an object of a GeoJSON type.
    bool isGeoJson() const { return m_geoJsonRoot; }
    bool placesOrAreasOnly() const { return m_builder.pointCount() == 0 && m_placesOrAreas; }

    Track takeTrack()
    {
        Track track;
        track.format = TrackFormat::GeoJson;
        track.name = m_name;
        track.segments = m_builder.takeSegments();
        track.waypoints = m_waypoints.take();
        return track;
    }

private:
    Role roleOfNext() const;
    bool open(bool array);
    bool scalar(std::optional<double> number, const std::string *text);
    void addPosition(Frame &array);
    void holdPlace(std::vector<Waypoint> &places, const TrackPoint &position) const;
    bool addFeature(const std::vector<Line> &lines, std::vector<Waypoint> places,
                    const Frame &feature);
    bool fail(ReadError error)
    {
        if (!m_error)
            m_error = std::move(error);
        return false;
    }
    void discard(const std::vector<Line> &lines)
    {
        for (const Line &line : lines)
            m_buffered -= line.size();
    }
    Frame *enclosingObject()
    {
        for (std::size_t i = m_stack.size(); i-- > 0;)
            if (!m_stack[i].array)
                return &m_stack[i];
        return nullptr;
    }

    JsonInput &m_input;
    std::size_t m_maxPoints;
    TrackBuilder m_builder;
    WaypointList m_waypoints;
    std::vector<Frame> m_stack;
    std::size_t m_buffered = 0; // positions read but not yet in the builder
    bool m_placesOrAreas = false;
    bool m_geoJsonRoot = false;
    std::string m_name;
    std::optional<ReadError> m_error;
};

Role GeoJsonHandler::roleOfNext() const
{
    if (m_stack.empty())
        return Role::Root;
    const Frame &top = m_stack.back();
    if (top.array) {
        switch (top.role) {
        case Role::Features:
            return Role::Feature;
        case Role::Geometries:
            return Role::Member;
        case Role::Coordinates:
        case Role::Times:
            return top.role;
        default:
            return Role::Ignored;
        }
    }
    const std::string &key = top.key;
    if (top.role == Role::Properties) {
        if (key == "coordTimes" || key == "times")
            return Role::Times;
        if (key == "name")
            return Role::Name;
        if (key == "title")
            return Role::Title;
        return Role::Ignored;
    }
    if (!isGeoJsonObject(top.role))
        return Role::Ignored;
    if (key == "type")
        return Role::Type;
    if (key == "coordinates")
        return Role::Coordinates;
    if (key == "geometry")
        return Role::Geometry;
    if (key == "geometries")
        return Role::Geometries;
    if (key == "features")
        return Role::Features;
    if (key == "properties")
        return Role::Properties;
    return Role::Ignored;
}

bool GeoJsonHandler::open(bool array)
{
    m_input.onEvent();
    if (m_stack.size() >= std::size_t(GeoJsonReader::kMaxDepth))
        return fail(tooDeepJsonError(GeoJsonReader::kMaxDepth));
    Frame frame;
    frame.array = array;
    frame.role = roleOfNext();
    if (frame.role == Role::Coordinates) {
        if (!m_stack.back().array) {
            frame.owner = m_stack.size() - 1;
        } else {
            frame.owner = m_stack.back().owner;
            m_stack.back().holdsArrays = true;
        }
    }
    // Only objects and arrays of their kind have a part in the route.
    const bool objectRole = isGeoJsonObject(frame.role) || frame.role == Role::Properties;
    const bool arrayRole = frame.role == Role::Features || frame.role == Role::Geometries
        || frame.role == Role::Coordinates || frame.role == Role::Times;
    if (array ? !arrayRole : !objectRole)
        frame.role = Role::Ignored;
    m_stack.push_back(std::move(frame));
    return true;
}

bool GeoJsonHandler::scalar(std::optional<double> number, const std::string *text)
{
    m_input.onEvent();
    switch (roleOfNext()) {
    case Role::Type:
        if (text)
            m_stack.back().type = *text;
        break;
    case Role::Coordinates: {
        Frame &array = m_stack.back();
        if (array.array && array.numberCount < 3)
            array.numbers[array.numberCount] = number.value_or(NAN);
        ++array.numberCount;
        break;
    }
    case Role::Times:
        // The Feature that holds the properties holds the times.
        for (std::size_t i = m_stack.size(); i-- > 1;) {
            if (m_stack[i].role == Role::Properties) {
                Frame &owner = m_stack[i - 1];
                owner.times.push_back(text ? parseIsoTime(*text) : std::nullopt);
                if (owner.times.size() > m_maxPoints)
                    return fail(tooManyPointsError(m_maxPoints));
                break;
            }
        }
        break;
    case Role::Name:
    case Role::Title:
        if (text && m_stack.size() >= 2) {
            Frame &owner = m_stack[m_stack.size() - 2];
            (roleOfNext() == Role::Name ? owner.name : owner.title) = *text;
        }
        break;
    default:
        break;
    }
    return true;
}

TrackPoint positionOf(const Frame &array)
{
    TrackPoint point {NAN, NAN, std::nullopt, std::nullopt};
    if (array.numberCount >= 2) {
        point.longitude = array.numbers[0];
        point.latitude = array.numbers[1];
        if (array.numberCount >= 3 && std::isfinite(array.numbers[2]))
            point.elevation = array.numbers[2];
    }
    return point;
}

void GeoJsonHandler::addPosition(Frame &array)
{
    m_stack[array.owner].line.push_back(positionOf(array));
    ++m_buffered;
}

bool GeoJsonHandler::end_array()
{
    m_input.onEvent();
    Frame array = std::move(m_stack.back());
    m_stack.pop_back();
    if (array.role != Role::Coordinates)
        return true;
    Frame &parent = m_stack.back();
    if (!array.holdsArrays) {
        // An array of numbers is a position of the line that holds it, or, as the
        // coordinates themselves, a Point's (kept until its type is known).
        if (parent.array) {
            parent.holdsPositions = true;
            addPosition(array);
        } else {
            parent.position = positionOf(array);
        }
    } else if (array.holdsPositions) {
        Frame &owner = m_stack[array.owner];
        owner.coordinateLines.push_back(std::move(owner.line));
        owner.line.clear();
    }
    if (m_buffered + m_builder.pointCount() > m_maxPoints)
        return fail(tooManyPointsError(m_maxPoints));
    return true;
}

bool GeoJsonHandler::end_object()
{
    m_input.onEvent();
    Frame object = std::move(m_stack.back());
    m_stack.pop_back();
    if (!isGeoJsonObject(object.role))
        return true;
    const std::string &type = object.type;
    static const char *const kTypes[] = {"FeatureCollection",  "Feature",    "Point",
                                         "MultiPoint",         "LineString", "MultiLineString",
                                         "GeometryCollection", "Polygon",    "MultiPolygon"};
    bool known = false;
    for (const char *t : kTypes)
        known = known || type == t;
    if (object.role == Role::Root)
        m_geoJsonRoot = known;
    if (type == "Point" || type == "MultiPoint" || type == "Polygon" || type == "MultiPolygon")
        m_placesOrAreas = true;
    std::vector<Waypoint> places;
    if (type == "Point" && object.position)
        holdPlace(places, *object.position);
    else if (type == "MultiPoint")
        for (const Line &positions : object.coordinateLines)
            for (const TrackPoint &p : positions)
                holdPlace(places, p);
    else if (type == "GeometryCollection" || type == "Feature")
        places = std::move(object.childPlaces);
    std::vector<Line> lines;
    m_buffered -= object.line.size(); // a position outside any line
    if (type == "LineString" || type == "MultiLineString") {
        lines = std::move(object.coordinateLines);
        discard(object.childLines);
    } else if (type == "GeometryCollection" || type == "Feature") {
        lines = std::move(object.childLines);
        discard(object.coordinateLines);
    } else {
        discard(object.coordinateLines);
        discard(object.childLines);
    }
    // A geometry's lines go to what holds it; a Feature's, or a bare geometry's, to the track.
    if (object.role == Role::Geometry || object.role == Role::Member) {
        if (Frame *holder = enclosingObject()) {
            for (Line &line : lines)
                holder->childLines.push_back(std::move(line));
            for (Waypoint &place : places)
                if (holder->childPlaces.size() < m_waypoints.room())
                    holder->childPlaces.push_back(std::move(place));
        }
        return true;
    }
    return addFeature(lines, std::move(places), object);
}

// A valid position as a place, while the track may yet keep one more.
void GeoJsonHandler::holdPlace(std::vector<Waypoint> &places, const TrackPoint &position) const
{
    if (places.size() < m_waypoints.room()
        && isValidPosition(position.latitude, position.longitude))
        places.push_back({position.latitude, position.longitude, position.elevation, {}});
}

bool GeoJsonHandler::addFeature(const std::vector<Line> &lines, std::vector<Waypoint> places,
                                const Frame &feature)
{
    for (Waypoint &place : places) {
        place.name = !feature.name.empty() ? feature.name : feature.title;
        m_waypoints.add(std::move(place));
    }
    // The route's name is its first line's Feature's: a place's name is no route's.
    if (m_name.empty() && !lines.empty())
        m_name = !feature.name.empty() ? feature.name : feature.title;
    std::size_t index = 0; // the position's place among all the Feature's, for its time
    for (const Line &line : lines) {
        m_builder.startSegment();
        for (TrackPoint point : line) {
            if (index < feature.times.size())
                point.time = feature.times[index];
            ++index;
            --m_buffered;
            if (!m_builder.add(point))
                return fail(m_builder.limitError());
        }
    }
    return true;
}

} // namespace

ReadResult GeoJsonReader::read(std::istream &in, const ReadContext &context)
{
    JsonInput input(in);
    GeoJsonHandler handler(context, input);
    Json::sax_parse(input.begin(), JsonInput::end(), &handler);
    if (input.failed())
        return failedRead(ioError("error de lectura"));
    if (handler.error())
        return failedRead(*handler.error());
    if (!handler.isGeoJson())
        return failedRead(unknownFormatError());
    if (handler.placesOrAreasOnly())
        return failedRead(placesOnlyError());
    return readTrackResult(handler.takeTrack());
}

} // namespace torvel
