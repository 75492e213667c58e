// SPDX-License-Identifier: MIT
#include "blob_packing.h"

#include "grade_bands.h"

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

Blob packMapVertices(const std::vector<std::vector<MapVertex>> &segments)
{
    // At most: a count of 10 bytes a segment, 2 + 3 * 8 bytes a vertex.
    std::size_t most = 0;
    for (const std::vector<MapVertex> &segment : segments)
        most += 10 + segment.size() * 26;
    BlobWriter packed(most);
    std::uint64_t before[3] = {0, 0, 0};
    for (const std::vector<MapVertex> &segment : segments) {
        if (segment.empty())
            continue;
        packed.count(segment.size());
        for (const MapVertex &v : segment) {
            const double figures[3] = {v.latitude, v.longitude, v.routeM};
            std::uint64_t change[3];
            int zero[3];
            for (int i = 0; i < 3; ++i) {
                change[i] = bitsOf(figures[i]) ^ before[i];
                zero[i] = zeroHighBytes(change[i]);
                before[i] = bitsOf(figures[i]);
            }
            const int band = v.band >= 0 && v.band < kGradeBandCount ? v.band + 1 : 0;
            packed.byte(static_cast<unsigned char>(zero[0] << 4 | zero[1]));
            packed.byte(static_cast<unsigned char>(zero[2] << 4 | band));
            for (int i = 0; i < 3; ++i)
                packed.lowBytes(change[i], zero[i]);
        }
    }
    return std::move(packed).written();
}

std::vector<std::vector<MapVertex>> unpackMapVertices(const Blob &packed)
{
    std::vector<std::vector<MapVertex>> segments;
    BlobReader in(packed);
    std::uint64_t before[3] = {0, 0, 0};
    std::uint64_t count = 0;
    while (in.count(count)) {
        std::vector<MapVertex> segment;
        for (std::uint64_t n = 0; n < count && in.left() >= 2; ++n) {
            const unsigned char first = in.byte();
            const unsigned char second = in.byte();
            const int zero[3] = {first >> 4, first & 0x0F, second >> 4};
            std::size_t needed = 0;
            for (const int z : zero)
                needed += z <= 8 ? std::size_t(8 - z) : in.left() + 1; // past 8: damaged
            if (needed > in.left())
                break;
            double figures[3];
            for (int i = 0; i < 3; ++i) {
                before[i] ^= in.lowBytes(zero[i]);
                figures[i] = doubleOf(before[i]);
            }
            segment.push_back({figures[0], figures[1], figures[2], bandOf((second & 0x0F) - 1)});
        }
        const bool cutOff = segment.size() < count;
        if (!segment.empty())
            segments.push_back(std::move(segment));
        if (cutOff)
            break;
    }
    return segments;
}

} // namespace torvel
