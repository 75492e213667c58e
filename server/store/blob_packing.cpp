// SPDX-License-Identifier: MIT
#include "blob_packing.h"

#include "grade_bands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace torvel {

namespace {

// A band as the blob keeps it; anything else a damaged file may hold reads as no band.
int bandOf(double code)
{
    return code >= 0 && code < kGradeBandCount ? static_cast<int>(code) : kNoGradeBand;
}

// A grade band's direction as the blob keeps it, whatever the order of the enum.
double directionCode(GradeBand::Direction direction)
{
    switch (direction) {
    case GradeBand::Direction::Flat:
        return 0;
    case GradeBand::Direction::Up:
        return 1;
    case GradeBand::Direction::Down:
        return 2;
    }
    return 0;
}

GradeBand::Direction directionOf(double code)
{
    return code == 1 ? GradeBand::Direction::Up
        : code == 2  ? GradeBand::Direction::Down
                     : GradeBand::Direction::Flat;
}

std::uint64_t bitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double doubleOf(std::uint64_t bits)
{
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The high bytes of `bits` that are zero, 0 to 8.
int zeroHighBytes(std::uint64_t bits)
{
    int zero = 8;
    for (; bits != 0; bits >>= 8)
        --zero;
    return zero;
}

// Writes into a blob made large enough beforehand.
class BlobWriter
{
public:
    explicit BlobWriter(std::size_t most) : m_bytes(most) { }
    void byte(unsigned char b) { m_bytes[m_at++] = b; }
    void lowBytes(std::uint64_t bits, int zeroHigh)
    {
        for (int i = 0; i < 8 - zeroHigh; ++i, bits >>= 8)
            byte(static_cast<unsigned char>(bits & 0xFF));
    }
    void count(std::uint64_t value)
    {
        for (; value >= 0x80; value >>= 7)
            byte(static_cast<unsigned char>((value & 0x7F) | 0x80));
        byte(static_cast<unsigned char>(value));
    }
    Blob written() &&
    {
        m_bytes.resize(m_at);
        return std::move(m_bytes);
    }

private:
    Blob m_bytes;
    std::size_t m_at = 0;
};

// Reads a packed blob from its start: each read takes the bytes it needs, which the caller has
// made sure are left; count() says false where they run out first.
class BlobReader
{
public:
    explicit BlobReader(const Blob &bytes) : m_bytes(bytes) { }
    bool atEnd() const { return m_at == m_bytes.size(); }
    std::size_t left() const { return m_bytes.size() - m_at; }
    unsigned char byte() { return m_bytes[m_at++]; }

    bool count(std::uint64_t &value)
    {
        value = 0;
        for (int shift = 0; shift < 64 && !atEnd(); shift += 7) {
            const unsigned char b = byte();
            value |= std::uint64_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }

    std::uint64_t lowBytes(int zeroHigh)
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8 - zeroHigh; ++i)
            bits |= std::uint64_t(byte()) << (8 * i);
        return bits;
    }

private:
    const Blob &m_bytes;
    std::size_t m_at = 0;
};

} // namespace

std::vector<double> packBands(const std::vector<GradeBand> &bands)
{
    std::vector<double> packed;
    packed.reserve(bands.size() * 5);
    for (const GradeBand &band : bands) {
        packed.push_back(directionCode(band.direction));
        packed.push_back(band.fromPct);
        packed.push_back(band.toPct ? 1.0 : 0.0);
        packed.push_back(band.toPct.value_or(0.0));
        packed.push_back(band.sharePct);
    }
    return packed;
}

std::vector<GradeBand> unpackBands(const std::vector<double> &packed)
{
    std::vector<GradeBand> bands;
    for (std::size_t i = 0; i + 5 <= packed.size(); i += 5) {
        GradeBand band;
        band.direction = directionOf(packed[i]);
        band.fromPct = packed[i + 1];
        if (packed[i + 2] != 0.0)
            band.toPct = packed[i + 3];
        band.sharePct = packed[i + 4];
        bands.push_back(band);
    }
    return bands;
}

std::vector<double> packProfile(const std::vector<std::pair<double, double>> &profile)
{
    std::vector<double> flat;
    flat.reserve(profile.size() * 2);
    for (const auto &[distance, elevation] : profile) {
        flat.push_back(distance);
        flat.push_back(elevation);
    }
    return flat;
}

std::vector<std::pair<double, double>> unpackProfile(const std::vector<double> &flat)
{
    std::vector<std::pair<double, double>> profile;
    profile.reserve(flat.size() / 2);
    for (std::size_t i = 0; i + 1 < flat.size(); i += 2)
        profile.emplace_back(flat[i], flat[i + 1]);
    return profile;
}

std::vector<double> packClimbs(const std::vector<Climb> &climbs)
{
    std::vector<double> packed;
    packed.reserve(climbs.size() * 5);
    for (const Climb &c : climbs)
        packed.insert(packed.end(), {c.startM, c.lengthM, c.gainM, c.meanGrade, c.maxGrade});
    return packed;
}

std::vector<Climb> unpackClimbs(const std::vector<double> &packed)
{
    std::vector<Climb> climbs;
    for (std::size_t i = 0; i + 5 <= packed.size(); i += 5)
        climbs.push_back({packed[i], packed[i + 1], packed[i + 2], packed[i + 3], packed[i + 4]});
    return climbs;
}

std::vector<double> packSplits(const std::vector<Split> &splits)
{
    std::vector<double> packed;
    packed.reserve(splits.size() * 10);
    for (const Split &s : splits)
        packed.insert(packed.end(),
                      {s.startM, s.endM, s.gainM ? 1.0 : 0.0, s.gainM.value_or(0.0),
                       s.lossM.value_or(0.0), s.estimatedS, s.elapsedS ? 1.0 : 0.0,
                       s.elapsedS.value_or(0.0), s.elapsedAtEndS ? 1.0 : 0.0,
                       s.elapsedAtEndS.value_or(0.0)});
    return packed;
}

std::vector<Split> unpackSplits(const std::vector<double> &packed)
{
    std::vector<Split> splits;
    for (std::size_t i = 0; i + 10 <= packed.size(); i += 10) {
        Split s;
        s.startM = packed[i];
        s.endM = packed[i + 1];
        if (packed[i + 2] != 0.0) {
            s.gainM = packed[i + 3];
            s.lossM = packed[i + 4];
        }
        s.estimatedS = packed[i + 5];
        if (packed[i + 6] != 0.0)
            s.elapsedS = packed[i + 7];
        if (packed[i + 8] != 0.0)
            s.elapsedAtEndS = packed[i + 9];
        splits.push_back(s);
    }
    return splits;
}

std::vector<Split> unpackLayout4Splits(const std::vector<double> &packed)
{
    std::vector<Split> splits;
    for (std::size_t i = 0; i + 6 <= packed.size(); i += 6) {
        Split s;
        s.startM = splits.empty() ? 0.0 : splits.back().endM;
        s.endM = packed[i];
        s.gainM = packed[i + 1];
        s.lossM = packed[i + 2];
        s.estimatedS = packed[i + 3];
        if (packed[i + 4] != 0.0)
            s.elapsedAtEndS = packed[i + 5];
        if (s.elapsedAtEndS && splits.empty())
            s.elapsedS = s.elapsedAtEndS;
        else if (s.elapsedAtEndS && splits.back().elapsedAtEndS)
            s.elapsedS = *s.elapsedAtEndS - *splits.back().elapsedAtEndS;
        splits.push_back(s);
    }
    return splits;
}

std::vector<double> packPlaces(const std::vector<RoutePlace> &places)
{
    std::vector<double> packed;
    packed.reserve(places.size() * 6);
    for (const RoutePlace &p : places)
        packed.insert(packed.end(),
                      {p.routeM, p.latitude, p.longitude, p.offRouteM, p.elevationM ? 1.0 : 0.0,
                       p.elevationM.value_or(0.0)});
    return packed;
}

std::string placeNames(const std::vector<RoutePlace> &places)
{
    std::string names;
    for (const RoutePlace &p : places)
        names += p.name + "\n";
    return names;
}

std::vector<RoutePlace> unpackPlaces(const std::vector<double> &packed, const std::string &names)
{
    std::vector<RoutePlace> places;
    std::size_t from = 0;
    for (std::size_t i = 0; i + 6 <= packed.size(); i += 6) {
        RoutePlace p;
        const std::size_t end = names.find('\n', from);
        if (end != std::string::npos) {
            p.name = names.substr(from, end - from);
            from = end + 1;
        }
        p.routeM = packed[i];
        p.latitude = packed[i + 1];
        p.longitude = packed[i + 2];
        p.offRouteM = packed[i + 3];
        if (packed[i + 4] != 0.0)
            p.elevationM = packed[i + 5];
        places.push_back(std::move(p));
    }
    return places;
}

std::vector<std::vector<MapVertex>> unpackMapSegments(const std::vector<double> &packed)
{
    std::vector<std::vector<MapVertex>> segments;
    double segment = -1;
    for (std::size_t i = 0; i + 5 <= packed.size(); i += 5) {
        if (segments.empty() || packed[i] != segment) {
            segments.emplace_back();
            segment = packed[i];
        }
        segments.back().push_back(
            {packed[i + 1], packed[i + 2], packed[i + 3], bandOf(packed[i + 4])});
    }
    return segments;
}

namespace {

// A position as a device wrote it, with at most kMostDecimals decimals, reads back bit for
// bit as its digits over a power of ten: the division is correctly rounded, as the reading of
// the text was. Those digits change by little from one vertex to the next.
constexpr int kMostDecimals = 9;
constexpr double kPowersOfTen[kMostDecimals + 1] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
// Beyond this the digits would not all fit a double's mantissa at the most decimals.
constexpr double kLargestDecimal = 1e6;
// A figure's digits change by at most this many bytes (nibbles 9 to 15 say 0 to 6).
constexpr int kMostDigitBytes = 6;
constexpr int kFirstDigitsNibble = 9;
// The first byte of the digits' layout: that of the layout before, a segment's count, is
// never zero.
constexpr unsigned char kDigitsLayout = 0;

// The digits of value over 10^decimals when they read back as value bit for bit.
bool digitsOf(double value, int decimals, long long &digits)
{
    if (!(std::fabs(value) <= kLargestDecimal))
        return false;
    const double scaled = value * kPowersOfTen[decimals];
    digits = static_cast<long long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    return bitsOf(double(digits) / kPowersOfTen[decimals]) == bitsOf(value);
}

// The fewest decimals that write value, or -1 for more than kMostDecimals.
int decimalsOf(double value)
{
    long long digits = 0;
    for (int decimals = 0; decimals <= kMostDecimals; ++decimals)
        if (digitsOf(value, decimals, digits))
            return decimals;
    return -1;
}

// The decimals of the track's positions, from a few vertices along it: those the device or
// the program wrote. Vertices the analysis added between two points have none.
int decimalsOf(const std::vector<std::vector<MapVertex>> &segments, std::size_t vertices)
{
    constexpr std::size_t kSamples = 16;
    const std::size_t step = std::max<std::size_t>(1, vertices / kSamples);
    int decimals = 0;
    std::size_t at = 0;
    for (const std::vector<MapVertex> &segment : segments) {
        for (; at < segment.size(); at += step)
            for (const double figure : {segment[at].latitude, segment[at].longitude})
                decimals = std::max(decimals, decimalsOf(figure));
        at -= segment.size();
    }
    return decimals;
}

std::uint64_t zigzag(long long change)
{
    return change < 0 ? ~(std::uint64_t(change) << 1) : std::uint64_t(change) << 1;
}

long long unzigzag(std::uint64_t bits)
{
    return static_cast<long long>((bits >> 1) ^ (~(bits & 1) + 1));
}

// One figure's state along the blob: the bits and, for a position, the digits before.
struct FigureBefore
{
    std::uint64_t bits = 0;
    long long digits = 0;
};

// A position's nibble and bytes: its digits' change where it has them and it is small, else
// its bits XORed with those before.
int packPosition(double figure, int decimals, FigureBefore &before, std::uint64_t &bytes)
{
    long long digits = 0;
    int nibble = -1;
    if (digitsOf(figure, decimals, digits)) {
        // Both within kLargestDecimal * 10^kMostDecimals: the change cannot overflow.
        const std::uint64_t change = zigzag(digits - before.digits);
        const int used = 8 - zeroHighBytes(change);
        if (used <= kMostDigitBytes) {
            before.digits = digits;
            bytes = change;
            nibble = kFirstDigitsNibble + used;
        }
    }
    if (nibble < 0) {
        bytes = bitsOf(figure) ^ before.bits;
        nibble = zeroHighBytes(bytes);
    }
    before.bits = bitsOf(figure);
    return nibble;
}

// Of the 8 bytes a nibble stands for, the high ones left out: the nibble itself for XORed
// bits (0 to 8), 8 less the digits' bytes for a change of digits (9 to 15).
int zeroHighBytesOf(int nibble)
{
    return nibble <= 8 ? nibble : 8 - (nibble - kFirstDigitsNibble);
}

// The bytes a position's nibble says follow it; more than left for a damaged one. Without
// decimals (the layout before the digits) nibbles past 8 are damaged.
std::size_t bytesAfter(int nibble, int decimals, std::size_t left)
{
    if (nibble > 8 && decimals < 0)
        return left + 1;
    return std::size_t(8 - zeroHighBytesOf(nibble));
}

double unpackPosition(int nibble, int decimals, BlobReader &in, FigureBefore &before)
{
    if (nibble <= 8) {
        before.bits ^= in.lowBytes(nibble);
    } else {
        const long long change = unzigzag(in.lowBytes(zeroHighBytesOf(nibble)));
        // Unsigned: a damaged blob's sum wraps rather than overflows.
        const std::uint64_t sum = std::uint64_t(before.digits) + std::uint64_t(change);
        before.digits = static_cast<long long>(sum);
        before.bits = bitsOf(double(before.digits) / kPowersOfTen[decimals]);
    }
    return doubleOf(before.bits);
}

// The segments after the layout's first bytes, decimals -1 for the layout before the digits.
std::vector<std::vector<MapVertex>> unpackSegments(BlobReader &in, int decimals)
{
    std::vector<std::vector<MapVertex>> segments;
    FigureBefore latitude, longitude;
    std::uint64_t distanceBefore = 0;
    std::uint64_t count = 0;
    while (in.count(count)) {
        std::vector<MapVertex> segment;
        for (std::uint64_t n = 0; n < count && in.left() >= 2; ++n) {
            const unsigned char first = in.byte();
            const unsigned char second = in.byte();
            const int nibbles[3] = {first >> 4, first & 0x0F, second >> 4};
            const std::size_t needed = bytesAfter(nibbles[0], decimals, in.left())
                + bytesAfter(nibbles[1], decimals, in.left())
                + bytesAfter(nibbles[2], -1, in.left());
            if (needed > in.left())
                break;
            MapVertex v;
            v.latitude = unpackPosition(nibbles[0], decimals, in, latitude);
            v.longitude = unpackPosition(nibbles[1], decimals, in, longitude);
            distanceBefore ^= in.lowBytes(nibbles[2]);
            v.routeM = doubleOf(distanceBefore);
            v.band = bandOf((second & 0x0F) - 1);
            segment.push_back(v);
        }
        const bool cutOff = segment.size() < count;
        if (!segment.empty())
            segments.push_back(std::move(segment));
        if (cutOff)
            break;
    }
    return segments;
}

} // namespace

Blob packMapVertices(const std::vector<std::vector<MapVertex>> &segments)
{
    std::size_t vertices = 0;
    for (const std::vector<MapVertex> &segment : segments)
        vertices += segment.size();
    if (vertices == 0)
        return {};
    // At most: the layout and the decimals, a count of 10 bytes a segment, 2 + 3 * 8 bytes a
    // vertex.
    BlobWriter packed(2 + segments.size() * 10 + vertices * 26);
    const int decimals = decimalsOf(segments, vertices);
    packed.byte(kDigitsLayout);
    packed.byte(static_cast<unsigned char>(decimals));
    FigureBefore latitude, longitude;
    std::uint64_t distanceBefore = 0;
    for (const std::vector<MapVertex> &segment : segments) {
        if (segment.empty())
            continue;
        packed.count(segment.size());
        for (const MapVertex &v : segment) {
            std::uint64_t bytes[3];
            int nibbles[3];
            nibbles[0] = packPosition(v.latitude, decimals, latitude, bytes[0]);
            nibbles[1] = packPosition(v.longitude, decimals, longitude, bytes[1]);
            bytes[2] = bitsOf(v.routeM) ^ distanceBefore;
            nibbles[2] = zeroHighBytes(bytes[2]);
            distanceBefore = bitsOf(v.routeM);
            const int band = v.band >= 0 && v.band < kGradeBandCount ? v.band + 1 : 0;
            packed.byte(static_cast<unsigned char>(nibbles[0] << 4 | nibbles[1]));
            packed.byte(static_cast<unsigned char>(nibbles[2] << 4 | band));
            for (int i = 0; i < 3; ++i)
                packed.lowBytes(bytes[i], zeroHighBytesOf(nibbles[i]));
        }
    }
    return std::move(packed).written();
}

std::vector<std::vector<MapVertex>> unpackMapVertices(const Blob &packed)
{
    BlobReader in(packed);
    if (packed.empty() || packed[0] != kDigitsLayout)
        return unpackSegments(in, -1);
    in.byte();
    const int decimals = in.atEnd() ? kMostDecimals + 1 : in.byte();
    return decimals <= kMostDecimals ? unpackSegments(in, decimals)
                                     : std::vector<std::vector<MapVertex>> {};
}

} // namespace torvel
