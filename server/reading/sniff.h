// SPDX-License-Identifier: MIT
#pragma once

// Tells the track formats apart by the first bytes of a file.

#include <string_view>

namespace torvel {

enum class SniffedFormat {
    Unknown,
    Gpx, // XML with root gpx
    Garmin, // XML with root TrainingCenterDatabase (TCX or CRS)
    Xml, // XML whose root is not within the first bytes, or is malformed there
    OtherXml, // XML with another root
    Plt, // "OziExplorer Track Point File"
    Trk // CompeGPS header lines "G ", "U " or "T "
};

// head: the first bytes of the file (64 KiB suffice).
SniffedFormat sniffFormat(std::string_view head);

} // namespace torvel
