// SPDX-License-Identifier: MIT
#pragma once

// A segment's points as the track keeps them: 32 bytes a point (a missing elevation or time
// is NaN inside, an empty optional at every accessor), and each point's distance along the
// segment, worked out once as the point is added, so that the readers' length limit and the
// rating measure the route by the same numbers.

#include "great_circle.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

namespace torvel {

struct TrackPoint
{
    double latitude = 0; // degrees, WGS 84
    double longitude = 0; // degrees, WGS 84
    std::optional<double> elevation; // metres; a kept track holds only plausible ones
    std::optional<double> time; // seconds since 1970-01-01T00:00:00Z
};

// Read like a std::vector<TrackPoint> (size, operator[], at, front, back, iteration) that
// hands out copies; written through append and the setters, so that the distances always
// match the positions. A NaN elevation or time given to it is kept as a missing one.
class TrackPoints
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TrackPoint;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TrackPoint;

        const_iterator(const TrackPoints &points, std::size_t at) : m_points(&points), m_at(at) { }
        TrackPoint operator*() const { return (*m_points)[m_at]; }
        const_iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_at == other.m_at; }
        bool operator!=(const const_iterator &other) const { return m_at != other.m_at; }

    private:
        const TrackPoints *m_points;
        std::size_t m_at;
    };

    std::size_t size() const { return m_points.size(); }
    bool empty() const { return m_points.empty(); }
    TrackPoint operator[](std::size_t i) const
    {
        const Stored &p = m_points[i];
        return {p.latitude, p.longitude, known(p.elevation), known(p.time)};
    }
    TrackPoint at(std::size_t i) const; // throws std::out_of_range past the end
    TrackPoint front() const { return (*this)[0]; }
    TrackPoint back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {*this, 0}; }
    const_iterator end() const { return {*this, size()}; }

    double latitude(std::size_t i) const { return m_points[i].latitude; }
    double longitude(std::size_t i) const { return m_points[i].longitude; }
    std::optional<double> elevation(std::size_t i) const { return known(m_points[i].elevation); }
    std::optional<double> time(std::size_t i) const { return known(m_points[i].time); }

    // Metres from the first point to point i along the great circles between the points.
    double distanceM(std::size_t i) const { return m_distances[i]; }
    const std::vector<double> &distancesM() const { return m_distances; }
    double lengthM() const { return m_distances.empty() ? 0 : m_distances.back(); }

    // Adds point at the end; returns its distance from the point before (0 for the first).
    double append(const TrackPoint &point);
    void push_back(const TrackPoint &point) { append(point); }
    void pop_back();

    // The terrain model's heights, a test's times: the positions, hence the distances, stay.
    void setElevation(std::size_t i, std::optional<double> metres)
    {
        m_points[i].elevation = metres.value_or(NAN);
    }
    void setTime(std::size_t i, std::optional<double> seconds)
    {
        m_points[i].time = seconds.value_or(NAN);
    }

    void reserve(std::size_t count);
    std::size_t capacity() const { return m_points.capacity(); }
    void shrink_to_fit();

private:
    struct Stored
    {
        double latitude;
        double longitude;
        double elevation; // NaN: none
        double time; // NaN: none
    };
    static_assert(sizeof(Stored) == 32, "a million points in 32 MB");

    static std::optional<double> known(double value)
    {
        return std::isnan(value) ? std::nullopt : std::optional<double>(value);
    }

    std::vector<Stored> m_points;
    std::vector<double> m_distances;
    GreatCirclePoint m_last; // the last point's: the next leg starts from it
};

} // namespace torvel
