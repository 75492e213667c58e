// SPDX-License-Identifier: MIT
#pragma once

// Tells the track formats apart by the first bytes of a file, whatever its name says.

#include <string_view>

namespace torvel {

enum class SniffedFormat {
    Unknown,
    Gpx, // XML with root gpx
    Garmin, // XML with root TrainingCenterDatabase (TCX or CRS)
    Xml, // XML whose root is not within the first bytes, or is malformed there
    OtherXml, // XML with another root
    Plt, // "OziExplorer Track Point File"
    Trk, // CompeGPS header lines "G ", "U " or "T "
    Kml, // XML with root kml
    Fit, // a FIT header: its size (12 or 14) and ".FIT" at byte 8
    Zip, // a ZIP archive (a KMZ)
    Json, // an object: "{" after blanks (GeoJSON)
    Gzip // the gzip magic bytes 1F 8B
};

// head: the first bytes of the file (64 KiB suffice).
SniffedFormat sniffFormat(std::string_view head);

} // namespace torvel
