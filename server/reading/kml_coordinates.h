// SPDX-License-Identifier: MIT
#pragma once

// The text of a KML LineString's coordinates, which arrives in pieces (a recorded line holds
// megabytes of it in one element): tuples "lon,lat[,alt]" (longitude first) parted by blanks
// or line breaks, read as they come with a bounded amount kept between pieces.

#include "track.h"

#include <string>
#include <string_view>
#include <vector>

namespace torvel {

class KmlCoordinates
{
public:
    // No tuple is longer than this: three numbers of a few dozen digits.
    static constexpr std::size_t kMaxTupleBytes = 256;

    // Appends the whole tuples of text to points; a tuple that is no position becomes a
    // point with a NaN position (passed over by TrackBuilder). Blanks beside a comma
    // ("0.55, 42.6") are taken to be inside a tuple. False when a tuple is longer than
    // kMaxTupleBytes.
    bool feed(std::string_view text, std::vector<TrackPoint> &points);
    // The element's end: its last tuple.
    void finish(std::vector<TrackPoint> &points);

private:
    void endTuple(std::vector<TrackPoint> &points);

    std::string m_tuple;
    bool m_blankSeen = false; // blanks after m_tuple, which may yet go on after a comma
};

// One tuple "lon,lat[,alt]" or (a gx:coord) "lon lat [alt]" as a point; NaN position when
// it is none.
TrackPoint kmlPoint(std::string_view tuple, char separator);

} // namespace torvel
