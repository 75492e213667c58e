// SPDX-License-Identifier: MIT
#include "analysis_json.h"

#include "format_key.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace torvel {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t utf8Length(std::string_view text, std::size_t i)
{
    // Reads a byte as unsigned, so that the comparisons below treat bytes from 0x80 up as large
    // values rather than negative ones.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // The second byte must fall in this range and any later byte in 0x80..0xbf. The range starts
    // as the plain continuation range and is narrowed below for the leads whose second byte
    // decides validity.
    unsigned char lowest = 0x80, highest = 0xbf; // range of the second byte
    if (lead < 0x80)
        return 1;
    // The leads 0xc0 and 0xc1 could only encode ASCII in two bytes, so they fall to the rejecting
    // branch along with 0x80..0xbf and 0xf5 and up.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            lowest = 0xa0; // overlong
        if (lead == 0xed)
            highest = 0x9f; // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // With 0xf0 a second byte under 0x90 would be an overlong form, and with 0xf4 one above
        // 0x8f would go past U+10FFFF. For example, "\xf4\x90\x80\x80" gives 0.
        if (lead == 0xf0)
            lowest = 0x90;
        if (lead == 0xf4)
            highest = 0x8f;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected before any byte past the end is read.
    if (i + length > text.size())
        return 0;
    if (byte(i + 1) < lowest || byte(i + 1) > highest)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf)
            return 0;
    }
    return length;
}

std::string optionalNumber(const std::optional<double> &value)
{
    // An absent figure becomes JSON null; a present one goes through jsonNumber, so a non-finite
    // value is null as well.
    return value ? jsonNumber(*value) : std::string("null");
}

std::string boolean(bool value)
{
    return value ? "true" : "false";
}

std::string climbsJson(const std::vector<Climb> &climbs)
{
    std::string out = "[";
    for (const Climb &c : climbs) {
        // The output holds only "[" until the first element is written, so a size over 1 means an
        // element is already there and a comma is needed.
        if (out.size() > 1)
            out.push_back(',');
        out += "{\"start_m\":" + jsonNumber(c.startM) + ",\"length_m\":" + jsonNumber(c.lengthM)
            + ",\"gain_m\":" + jsonNumber(c.gainM) + ",\"mean_grade\":" + jsonNumber(c.meanGrade)
            + ",\"max_grade\":" + jsonNumber(c.maxGrade) + "}";
    }
    return out + "]";
}

std::string splitsJson(const std::vector<Split> &splits)
{
    std::string out = "[";
    for (const Split &s : splits) {
        if (out.size() > 1)
            out.push_back(',');
        out += "{\"start_m\":" + jsonNumber(s.startM) + ",\"end_m\":" + jsonNumber(s.endM)
            + ",\"gain_m\":" + optionalNumber(s.gainM) + ",\"loss_m\":" + optionalNumber(s.lossM)
            + ",\"estimated_s\":" + jsonNumber(s.estimatedS)
            + ",\"elapsed_s\":" + optionalNumber(s.elapsedS)
            + ",\"elapsed_at_end_s\":" + optionalNumber(s.elapsedAtEndS) + "}";
    }
    return out + "]";
}

std::string placesJson(const std::vector<RoutePlace> &places)
{
    std::string out = "[";
    for (const RoutePlace &p : places) {
        if (out.size() > 1)
            out.push_back(',');
        out += "{\"name\":" + jsonString(p.name) + ",\"lat\":" + jsonNumber(p.latitude)
            + ",\"lon\":" + jsonNumber(p.longitude) + ",\"route_m\":" + jsonNumber(p.routeM)
            + ",\"off_route_m\":" + jsonNumber(p.offRouteM)
            + ",\"elevation_m\":" + optionalNumber(p.elevationM) + "}";
    }
    return out + "]";
}

// The figures of RouteDetails; every one null for an analysis kept without them.
std::string detailsJson(const std::optional<RouteDetails> &details)
{
    // The null branch writes the same keys in the same order as the full branch, so a reader sees
    // one shape either way. Both start with a comma because analysisJson appends the result after
    // the profile.
    if (!details)
        return ",\"estimated_time_s\":null,\"estimated_time_is_lower_bound\":null,"
               "\"effort_level\":null,\"climbs\":null,\"splits\":null,\"bbox\":null,"
               "\"reverse\":null,\"pace_vs_estimate\":null,\"places\":null";
    const RouteDetails &d = *details;
    const ReverseFigures &r = d.reverse;
    return ",\"estimated_time_s\":" + jsonNumber(d.estimatedTimeS)
        + ",\"estimated_time_is_lower_bound\":" + boolean(d.estimatedTimeIsLowerBound)
        + ",\"effort_level\":" + std::to_string(d.effortLevel)
        + ",\"climbs\":" + climbsJson(d.climbs) + ",\"splits\":" + splitsJson(d.splits)
        + ",\"bbox\":[" + jsonNumber(d.bbox.minLatitude) + "," + jsonNumber(d.bbox.minLongitude)
        + "," + jsonNumber(d.bbox.maxLatitude) + "," + jsonNumber(d.bbox.maxLongitude) + "]"
        + ",\"reverse\":{\"index\":" + jsonNumber(r.index) + ",\"ascent_m\":"
        + optionalNumber(r.ascentM) + ",\"descent_m\":" + optionalNumber(r.descentM)
        + ",\"estimated_time_s\":" + jsonNumber(r.estimatedTimeS)
        + ",\"effort_level\":" + std::to_string(r.effortLevel) + "}" + ",\"pace_vs_estimate\":"
        + optionalNumber(d.paceVsEstimate) + ",\"places\":" + placesJson(d.places);
}

} // namespace

std::string jsonNumber(double value)
{
    // JSON has no literal for NaN or infinity, so these become null.
    if (!std::isfinite(value))
        return "null";
    char buffer[64];
    // std::to_chars with no format or precision writes the shortest text that parses back to the
    // same double, and it does not depend on the C locale. For example, 0.1 gives "0.1".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // The buffer is large enough for any double, so this branch only guards against a failure from
    // to_chars.
    if (ec != std::errc())
        return "null";
    return std::string(buffer, end);
}

std::string jsonString(std::string_view text)
{
    std::string out;
    // The reserve covers the text plus the two quotes; escapes and replacement characters can
    // still make the string grow.
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Quotes and backslashes are the only printable bytes JSON requires to be escaped.
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            }
            }
            ++i;
        } else if (const std::size_t length = utf8Length(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Only one byte is skipped. A stray continuation byte that follows is not a lead
            // either, so each such byte gets its own U+FFFD; "\xc3" alone at the end gives one
            // replacement.
            out += "\xef\xbf\xbd"; // U+FFFD for a byte that starts no valid sequence
            ++i;
        }
    }
    out.push_back('"');
    return out;
}

std::string analysisJson(const Analysis &a)
{
    std::string out = "{";
    out += "\"name\":" + jsonString(a.name);
    out += ",\"format\":" + jsonString(formatKey(a.format));
    out += ",\"points\":" + std::to_string(a.points);
    out += ",\"segments\":" + std::to_string(a.segments);
    out += ",\"distance_m\":" + jsonNumber(a.distanceM);
    out += ",\"ascent_m\":" + optionalNumber(a.ascentM);
    out += ",\"descent_m\":" + optionalNumber(a.descentM);
    out += ",\"min_elevation_m\":" + optionalNumber(a.minElevationM);
    out += ",\"max_elevation_m\":" + optionalNumber(a.maxElevationM);
    out += ",\"index\":" + jsonNumber(a.index);
    out += ",\"index_is_lower_bound\":" + boolean(a.indexIsLowerBound);
    out += ",\"elevation_source\":" + jsonString(elevationOriginKey(a.elevationOrigin));
    // A value of 0 or below is written as null.
    out += ",\"terrain_arc_seconds\":"
        + (a.terrainArcSeconds > 0 ? std::to_string(a.terrainArcSeconds) : std::string("null"));
    out += ",\"category\":" + jsonString(a.category);
    out += ",\"elapsed_s\":" + optionalNumber(a.elapsedS);
    out += ",\"moving_s\":" + optionalNumber(a.movingS);
    out += ",\"grade_bands\":[";
    for (std::size_t i = 0; i < a.gradeBands.size(); ++i) {
        const GradeBand &band = a.gradeBands[i];
        if (i > 0)
            out.push_back(',');
        out += "{\"direction\":" + jsonString(directionKey(band.direction));
        out += ",\"from_pct\":" + jsonNumber(band.fromPct);
        out += ",\"to_pct\":" + optionalNumber(band.toPct);
        out += ",\"share_pct\":" + jsonNumber(band.sharePct) + "}";
    }
    // A missing profile is null, while a present but empty one is []. Each point is a two-number
    // array of distance and elevation.
    out += "],\"profile\":";
    if (a.profile) {
        out.push_back('[');
        for (std::size_t i = 0; i < a.profile->size(); ++i) {
            if (i > 0)
                out.push_back(',');
            const auto &[distance, elevation] = (*a.profile)[i];
            out += "[" + jsonNumber(distance) + "," + jsonNumber(elevation) + "]";
        }
        out.push_back(']');
    } else {
        out += "null";
    }
    // Adds the details' keys, each starting with a comma, before the object is closed.
    out += detailsJson(a.details);
    out += "}";
    return out;
}

} // namespace torvel
