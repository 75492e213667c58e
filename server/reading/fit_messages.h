// SPDX-License-Identifier: MIT
#pragma once

// What the data messages of a FIT file mean for its track: the records' positions, altitudes
// and times; the timer's stops and starts, which cut segments; the course's name. Everything
// else is passed over. docs/formats.md, "FIT", says what each message holds.

#include "fit_fields.h"
#include "track.h"
#include "track_builder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvel {

class FitMessages
{
public:
    explicit FitMessages(const ReadLimits &limits, std::size_t expectedPoints)
        : m_builder(limits, expectedPoints)
    { }

    // The next file of a chain: its records begin a segment of their own, its timestamps
    // count from its own.
    void startFile();

    // One data message: its definition and its bytes (definition.dataBytes() of them).
    // compressedOffset: the time offset of a compressed timestamp header, if it had one.
    // Returns false, keeping nothing more, once a limit of the track is passed.
    bool onMessage(const FitDefinition &definition, std::string_view bytes,
                   std::optional<unsigned> compressedOffset);

    // After onMessage returned false: which limit, ready to report.
    ReadError limitError() const { return m_builder.limitError(); }
    std::size_t pointCount() const { return m_builder.pointCount(); }

    // The track: a course by its course's name; an activity has none.
    Track takeTrack();

private:
    bool onRecord(const FitDefinition &definition, std::string_view bytes,
                  std::optional<std::uint32_t> timestamp);
    void onEvent(const FitDefinition &definition, std::string_view bytes);

    TrackBuilder m_builder;
    std::optional<std::uint32_t> m_lastTimestamp; // the last full timestamp, FIT seconds
    bool m_timerStopped = false;
    std::string m_courseName;
};

} // namespace torvel
