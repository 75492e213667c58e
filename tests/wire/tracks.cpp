// SPDX-License-Identifier: MIT
#include "tracks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace torvel::test {

std::string hillGpx(int points, const std::string &name)
{
    std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"torvel tests\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>"
        + name + "</name><trkseg>\n";
    char line[200];
    for (int i = 0; i < points; ++i) {
        // t runs evenly from 0 to 1. std::max keeps the divisor at least 1, so a single point gets
        // t 0, and 0 points skip the loop.
        const double t = static_cast<double>(i) / std::max(1, points - 1);
        // The half sine gives 600 m at both ends and 1000 m at the midpoint, t 0.5.
        const double elevation = 600 + 400 * std::sin(t * 3.14159265358979);
        // Points are 10 s apart from 08:00:00. For example, i 400 gives 4000 s, which prints as
        // 09:06:40 because 8 + 4000/3600 = 9, 4000/60 % 60 = 6 and 4000 % 60 = 40.
        const int seconds = i * 10;
        // Latitude climbs linearly by 0.09 degrees and longitude by 0.05 degrees over the track.
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%.1f</ele>"
                      "<time>2024-05-01T%02d:%02d:%02dZ</time></trkpt>\n",
                      42.0 + 0.09 * t, -1.0 + 0.05 * t, elevation, 8 + seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
        gpx += line;
    }
    return gpx + "</trkseg></trk>\n</gpx>\n";
}

} // namespace torvel::test
