// SPDX-License-Identifier: MIT
#include "hgt_tile.h"

#include "track_builder.h"

#include <algorithm>
#include <cmath>

namespace torvel {

std::optional<int> HgtTile::sideForBytes(std::size_t bytes)
{
    for (int side : {kHgtSide3ArcSeconds, kHgtSide1ArcSecond}) {
        if (bytes == bytesForSide(side))
            return side;
    }
    return std::nullopt;
}

HgtTile::HgtTile(TileKey key, int side, std::string_view bytes)
    : m_key(key), m_side(side), m_samples(bytes.size() / 2)
{
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        const auto high = static_cast<unsigned char>(bytes[2 * i]);
        const auto low = static_cast<unsigned char>(bytes[2 * i + 1]);
        const auto h = static_cast<std::int16_t>(static_cast<std::uint16_t>((high << 8) | low));
        // A damaged file can hold any value: one no one walks at counts as a void.
        m_samples[i] = isPlausibleElevation(h) ? h : kHgtVoid;
    }
}

std::optional<double> HgtTile::valid(int row, int column) const
{
    const std::int16_t h = m_samples[std::size_t(row) * std::size_t(m_side) + std::size_t(column)];
    if (h == kHgtVoid)
        return std::nullopt;
    return double(h);
}

std::optional<std::pair<double, int>> HgtTile::nearestValid(int row, int column, int dr,
                                                            int dc) const
{
    for (int step = 1; step <= kVoidFillReach; ++step) {
        const int r = row + step * dr, c = column + step * dc;
        if (r < 0 || c < 0 || r >= m_side || c >= m_side)
            return std::nullopt;
        if (const auto h = valid(r, c))
            return std::pair(*h, step);
    }
    return std::nullopt;
}

// Linear between the valid samples that stand on both sides of the void along each line
// through it (its row, its column, both diagonals), the shorter spans weighing more: a plane
// is filled exactly, and a void is never filled from one side only, which would put a step
// into the ground.
std::optional<double> HgtTile::filled(int row, int column) const
{
    static constexpr int kLines[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    double sum = 0, weights = 0;
    for (const auto &line : kLines) {
        const auto ahead = nearestValid(row, column, line[0], line[1]);
        const auto behind = nearestValid(row, column, -line[0], -line[1]);
        if (!ahead || !behind)
            continue;
        const double span = ahead->second + behind->second;
        const double h = behind->first + (ahead->first - behind->first) * behind->second / span;
        sum += h / span;
        weights += 1 / span;
    }
    if (weights <= 0)
        return std::nullopt;
    return sum / weights;
}

std::optional<double> HgtTile::sample(int row, int column) const
{
    if (const auto h = valid(row, column))
        return h;
    return filled(row, column);
}

std::optional<double> HgtTile::heightAt(double latitude, double longitude) const
{
    const double span = m_side - 1;
    const double y = std::clamp((m_key.south + 1 - latitude) * span, 0.0, span);
    const double x = std::clamp((longitude - m_key.west) * span, 0.0, span);
    const int row = std::min(int(y), m_side - 2);
    const int column = std::min(int(x), m_side - 2);
    const double fy = y - row, fx = x - column;
    const double weights[4] = {(1 - fy) * (1 - fx), (1 - fy) * fx, fy * (1 - fx), fy * fx};
    const std::int16_t *north
        = &m_samples[std::size_t(row) * std::size_t(m_side) + std::size_t(column)];
    const std::int16_t *south = north + m_side;
    const std::int16_t corners[4] = {north[0], north[1], south[0], south[1]};
    if (std::find(std::begin(corners), std::end(corners), kHgtVoid) == std::end(corners)) {
        return weights[0] * corners[0] + weights[1] * corners[1] + weights[2] * corners[2]
            + weights[3] * corners[3];
    }
    double sum = 0;
    for (int corner = 0; corner < 4; ++corner) {
        if (weights[corner] <= 0)
            continue;
        // The other corners alone would make the ground flat up to the void's edge.
        const auto h = sample(row + corner / 2, column + corner % 2);
        if (!h)
            return std::nullopt;
        sum += weights[corner] * *h;
    }
    return sum;
}

} // namespace torvel
