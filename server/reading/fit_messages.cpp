// SPDX-License-Identifier: MIT
#include "fit_messages.h"

namespace torvel {

namespace {

// Global message numbers and their fields.
constexpr std::uint16_t kRecord = 20;
constexpr std::uint16_t kEvent = 21;
constexpr std::uint16_t kCourse = 31;
constexpr std::uint8_t kTimestampField = 253; // in any message
constexpr std::uint8_t kLatitudeField = 0;
constexpr std::uint8_t kLongitudeField = 1;
constexpr std::uint8_t kAltitudeField = 2;
constexpr std::uint8_t kEnhancedAltitudeField = 78;
constexpr std::uint8_t kEventField = 0;
constexpr std::uint8_t kEventTypeField = 1;
constexpr std::uint8_t kCourseNameField = 5;
// Values of the event and event_type fields, compared as doubles since fitNumber returns them so.
constexpr double kTimerEvent = 0;
constexpr double kStartType = 0;
constexpr double kStopType = 1;
constexpr double kStopAllType = 4;

// FIT counts seconds from 1989-12-31T00:00:00Z.
constexpr double kFitEpochUnix = 631'065'600;
// A semicircle is 180 degrees over 2^31 steps, so a latitude of 2^30 semicircles is 90 degrees.
constexpr double kDegreesPerSemicircle = 180.0 / 2147483648.0;
constexpr std::uint8_t kBaseTypeString = 7;

// The new full time of a compressed timestamp: the last one with its low 5 bits replaced by
// the offset, a 32-second roll-over later when the offset is below them.
std::uint32_t expandedTime(std::uint32_t last, unsigned offset)
{
    // With last 62 (low bits 30) and offset 2: 32 + 2 = 34, and 2 < 30 adds 32, giving 66, four
    // seconds later.
    std::uint32_t time = (last & ~std::uint32_t(0x1F)) + offset;
    if (offset < (last & 0x1F))
        time += 0x20;
    return time;
}

// Each field of definition with its bytes within a data message's bytes.
template<typename Visit>
void forEachField(const FitDefinition &definition, std::string_view bytes, Visit visit)
{
    // Fields lie back to back in their definition's order; the developer fields' bytes, counted
    // last in dataBytes, are never visited.
    std::size_t at = 0;
    for (const FitField &field : definition.fields) {
        visit(field, bytes.substr(at, field.size));
        at += field.size;
    }
}

} // namespace

// Called for each file of a chain: a new segment begins, a compressed timestamp cannot expand from
// the previous file's time, and a pending stop does not carry over.
void FitMessages::startFile()
{
    m_builder.startSegment();
    m_lastTimestamp.reset();
    m_timerStopped = false;
}

bool FitMessages::onMessage(const FitDefinition &definition, std::string_view bytes,
                            std::optional<unsigned> compressedOffset)
{
    std::optional<std::uint32_t> timestamp;
    // A compressed header's time needs an earlier full timestamp; the first such message of a file
    // gets none from it.
    if (compressedOffset && m_lastTimestamp)
        timestamp = expandedTime(*m_lastTimestamp, *compressedOffset);
    forEachField(definition, bytes, [&](const FitField &field, std::string_view value) {
        // A timestamp field, when present and within uint32 range, takes over from the expanded
        // time.
        if (field.number == kTimestampField)
            if (const auto seconds = fitNumber(value, field, definition.bigEndian);
                seconds && *seconds >= 0 && *seconds <= 4294967295.0)
                timestamp = std::uint32_t(*seconds);
    });
    // Only a known time is remembered, so a message without one keeps the last for later
    // compressed offsets.
    if (timestamp)
        m_lastTimestamp = timestamp;
    switch (definition.globalNumber) {
    case kRecord:
        // Only records can pass a track limit; events and courses always let reading go on.
        return onRecord(definition, bytes, timestamp);
    case kEvent:
        onEvent(definition, bytes);
        break;
    case kCourse:
        forEachField(definition, bytes, [&](const FitField &field, std::string_view value) {
            // Only a string-typed name field is taken, and the first name that is not empty is
            // kept.
            if (field.number == kCourseNameField && (field.baseType & 0x1F) == kBaseTypeString
                && m_courseName.empty())
                m_courseName = fitString(value);
        });
        break;
    default:
        break;
    }
    return true;
}

bool FitMessages::onRecord(const FitDefinition &definition, std::string_view bytes,
                           std::optional<std::uint32_t> timestamp)
{
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> altitude;
    std::optional<double> enhancedAltitude;
    forEachField(definition, bytes, [&](const FitField &field, std::string_view value) {
        const auto number = [&] { return fitNumber(value, field, definition.bigEndian); };
        switch (field.number) {
        case kLatitudeField:
            latitude = number();
            break;
        case kLongitudeField:
            longitude = number();
            break;
        case kAltitudeField:
            altitude = number();
            break;
        case kEnhancedAltitudeField:
            enhancedAltitude = number();
            break;
        default:
            break;
        }
    });
    if (!latitude || !longitude)
        return true; // indoors, or a heart rate only: no point
    TrackPoint point {*latitude * kDegreesPerSemicircle, *longitude * kDegreesPerSemicircle,
                      std::nullopt, std::nullopt};
    // Enhanced altitude wins over altitude when both are valid; both scale as value / 5 − 500, so
    // a raw 2700 gives 40 m.
    if (const auto scaled = enhancedAltitude ? enhancedAltitude : altitude)
        point.elevation = *scaled / 5.0 - 500.0;
    // FIT seconds become Unix seconds by adding the epoch's offset.
    if (timestamp)
        point.time = double(*timestamp) + kFitEpochUnix;
    return m_builder.add(point);
}

void FitMessages::onEvent(const FitDefinition &definition, std::string_view bytes)
{
    std::optional<double> event;
    std::optional<double> type;
    forEachField(definition, bytes, [&](const FitField &field, std::string_view value) {
        if (field.number == kEventField)
            event = fitNumber(value, field, definition.bigEndian);
        else if (field.number == kEventTypeField)
            type = fitNumber(value, field, definition.bigEndian);
    });
    // An empty optional compares unequal to kTimerEvent, so a message without an event field is
    // not taken as the timer.
    if (event != kTimerEvent || !type)
        return;
    // Stop and stop-all set the flag; a start cuts a segment only after a stop, so repeated starts
    // add no empty segments.
    if (*type == kStopType || *type == kStopAllType) {
        m_timerStopped = true;
    } else if (*type == kStartType && m_timerStopped) {
        // A pause: the records after it walk on from wherever the walker is now.
        m_builder.startSegment();
        m_timerStopped = false;
    }
}

Track FitMessages::takeTrack()
{
    Track track;
    track.format = TrackFormat::Fit;
    track.name = m_courseName;
    track.segments = m_builder.takeSegments();
    return track;
}

} // namespace torvel
