// SPDX-License-Identifier: MIT
#include "store_row.h"

#include "blob_packing.h"
#include "format_key.h"
#include "read_errors.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace torvel {
namespace {

using C = AnalysisColumn;

// An absent value becomes the empty cell, which `isNull` reports as NULL and `optionalReal` reads
// back as no value, unlike a stored 0.0.
Cell optional(const std::optional<double> &value)
{
    return value ? Cell(*value) : Cell();
}

// Only called when the analysis has details. `EstimatedTimeS` is always set here, which is how
// `storedOf` tells a row with details from one without. Flags are kept as the integers 1 and 0,
// and lists are packed into blobs.
void setDetails(AnalysisRow &row, const RouteDetails &d)
{
    row.set(C::EstimatedTimeS, d.estimatedTimeS);
    row.set(C::EstimatedTimeIsLowerBound, d.estimatedTimeIsLowerBound ? 1LL : 0LL);
    row.set(C::EffortLevel, static_cast<long long>(d.effortLevel));
    row.set(C::Climbs, packClimbs(d.climbs));
    row.set(C::SplitList, packSplits(d.splits));
    row.set(C::MinLatitude, d.bbox.minLatitude);
    row.set(C::MinLongitude, d.bbox.minLongitude);
    row.set(C::MaxLatitude, d.bbox.maxLatitude);
    row.set(C::MaxLongitude, d.bbox.maxLongitude);
    row.set(C::MapMeanLatitude, d.map.meanLatitude);
    row.set(C::MapVertices, packMapVertices(d.map.segments));
    row.set(C::ReverseIndex, d.reverse.index);
    row.set(C::ReverseAscentM, optional(d.reverse.ascentM));
    row.set(C::ReverseDescentM, optional(d.reverse.descentM));
    row.set(C::ReverseEstimatedTimeS, d.reverse.estimatedTimeS);
    row.set(C::ReverseEffortLevel, static_cast<long long>(d.reverse.effortLevel));
    row.set(C::PaceVsEstimate, optional(d.paceVsEstimate));
    row.set(C::Places, packPlaces(d.places));
    row.set(C::PlaceNames, placeNames(d.places));
}

// The inverse of `setDetails`. A missing or mistyped cell reads as 0, empty or no value rather
// than failing.
RouteDetails detailsOf(const AnalysisRow &row)
{
    RouteDetails d;
    d.estimatedTimeS = row.real(C::EstimatedTimeS);
    d.estimatedTimeIsLowerBound = row.integer(C::EstimatedTimeIsLowerBound) != 0;
    d.effortLevel = static_cast<int>(row.integer(C::EffortLevel));
    d.climbs = unpackClimbs(row.doubles(C::Climbs));
    // A row kept before layout 6 has its splits in the older form only.
    d.splits = row.isNull(C::SplitList) ? unpackLayout4Splits(row.doubles(C::Splits))
                                        : unpackSplits(row.doubles(C::SplitList));
    // Same order as `setDetails` writes them: minimum latitude, minimum longitude, maximum
    // latitude, maximum longitude.
    d.bbox = {row.real(C::MinLatitude), row.real(C::MinLongitude), row.real(C::MaxLatitude),
              row.real(C::MaxLongitude)};
    d.map.meanLatitude = row.real(C::MapMeanLatitude);
    // A row kept before layout 8 has its map in the older form only.
    d.map.segments = row.isNull(C::MapVertices) ? unpackMapSegments(row.doubles(C::MapPath))
                                                : unpackMapVertices(row.bytes(C::MapVertices));
    d.reverse.index = row.real(C::ReverseIndex);
    d.reverse.ascentM = row.optionalReal(C::ReverseAscentM);
    d.reverse.descentM = row.optionalReal(C::ReverseDescentM);
    d.reverse.estimatedTimeS = row.real(C::ReverseEstimatedTimeS);
    d.reverse.effortLevel = static_cast<int>(row.integer(C::ReverseEffortLevel));
    d.paceVsEstimate = row.optionalReal(C::PaceVsEstimate);
    d.places = unpackPlaces(row.doubles(C::Places), row.text(C::PlaceNames));
    return d;
}

} // namespace

// One cell per column, each starting empty, the same cell `optional` uses for NULL. A column never
// set stays NULL, as the analysis columns of an error row do.
AnalysisRow::AnalysisRow() : m_cells(kAnalysisColumnCount) { }

void AnalysisRow::set(AnalysisColumn column, Cell value)
{
    // The column's enum value is its index, so each column must number below
    // `kAnalysisColumnCount`.
    m_cells[static_cast<std::size_t>(column)] = std::move(value);
}

const Cell &AnalysisRow::cell(AnalysisColumn column) const
{
    return m_cells[static_cast<std::size_t>(column)];
}

bool AnalysisRow::isNull(AnalysisColumn column) const
{
    return std::holds_alternative<std::monostate>(cell(column));
}

std::string AnalysisRow::text(AnalysisColumn column) const
{
    // A cell that is NULL or of another type reads as the empty string; `integer` and `real`
    // likewise fall back to 0.
    const auto *value = std::get_if<std::string>(&cell(column));
    return value ? *value : std::string();
}

long long AnalysisRow::integer(AnalysisColumn column) const
{
    const auto *value = std::get_if<long long>(&cell(column));
    return value ? *value : 0;
}

double AnalysisRow::real(AnalysisColumn column) const
{
    const auto *value = std::get_if<double>(&cell(column));
    return value ? *value : 0.0;
}

std::optional<double> AnalysisRow::optionalReal(AnalysisColumn column) const
{
    const auto *value = std::get_if<double>(&cell(column));
    return value ? std::optional<double>(*value) : std::nullopt;
}

// The doubles are copied byte for byte in the machine's own layout, so three values make a 24-byte
// blob. An empty list gives a zero-length blob, not NULL. The copy is skipped then, since `data()`
// of an empty vector may be null.
void AnalysisRow::set(AnalysisColumn column, const std::vector<double> &values)
{
    Blob blob(values.size() * sizeof(double));
    if (!values.empty())
        std::memcpy(blob.data(), values.data(), blob.size());
    set(column, std::move(blob));
}

Blob AnalysisRow::bytes(AnalysisColumn column) const
{
    const auto *value = std::get_if<Blob>(&cell(column));
    return value ? *value : Blob();
}

// The count is the blob's size divided by eight, rounded down: a 20-byte blob yields two doubles
// and drops the last four bytes. A NULL or non-blob cell gives an empty list.
std::vector<double> AnalysisRow::doubles(AnalysisColumn column) const
{
    const auto *value = std::get_if<Blob>(&cell(column));
    std::vector<double> values(value ? value->size() / sizeof(double) : 0);
    if (!values.empty())
        std::memcpy(values.data(), value->data(), values.size() * sizeof(double));
    return values;
}

// The error kind is kept as its text key. An error row, one with no analysis, sets only id,
// session, time, kind, message and line. An analysis row leaves message and line NULL.
AnalysisRow rowOf(const std::string &id, const std::string &session, long long createdUnix,
                  const ReadError &error, const Analysis *a)
{
    AnalysisRow row;
    row.set(C::Id, id);
    row.set(C::Session, session);
    row.set(C::CreatedUnix, createdUnix);
    row.set(C::ErrorKind, std::string(errorKindKey(error.kind)));
    if (!a) {
        row.set(C::ErrorMessage, error.message);
        row.set(C::ErrorLine, static_cast<long long>(error.line));
        return row;
    }
    row.set(C::Name, a->name);
    row.set(C::Format, std::string(formatKey(a->format)));
    row.set(C::Points, static_cast<long long>(a->points));
    row.set(C::Segments, static_cast<long long>(a->segments));
    row.set(C::DistanceM, a->distanceM);
    row.set(C::AscentM, optional(a->ascentM));
    row.set(C::DescentM, optional(a->descentM));
    row.set(C::MinElevationM, optional(a->minElevationM));
    row.set(C::MaxElevationM, optional(a->maxElevationM));
    row.set(C::TorvelIndex, a->index);
    row.set(C::IndexIsLowerBound, a->indexIsLowerBound ? 1LL : 0LL);
    row.set(C::Category, a->category);
    row.set(C::ElapsedS, optional(a->elapsedS));
    row.set(C::MovingS, optional(a->movingS));
    row.set(C::GradeBands, packBands(a->gradeBands)); // an empty list: no doubles, not NULL
    // Without a profile the column stays NULL, which `storedOf` checks before unpacking.
    if (a->profile)
        row.set(C::Profile, packProfile(*a->profile));
    if (a->details)
        setDetails(row, *a->details);
    row.set(C::ElevationSource, std::string(elevationOriginKey(a->elevationOrigin)));
    row.set(C::TerrainArcSeconds, static_cast<long long>(a->terrainArcSeconds));
    return row;
}

// The row is read as an error when its kind key is unknown or missing, or when its format key is
// unreadable. An unknown kind falls back to `Io`. A row whose kind is `None` but whose format
// cannot be read is also reported as `Io`, with whatever message the row holds.
StoredAnalysis storedOf(const AnalysisRow &row)
{
    StoredAnalysis stored;
    stored.session = row.text(C::Session);
    const auto kind = errorKindFromKey(row.text(C::ErrorKind)).value_or(ReadError::Kind::Io);
    const auto format = formatFromKey(row.text(C::Format));
    if (kind != ReadError::Kind::None || !format) {
        stored.error.kind = kind == ReadError::Kind::None ? ReadError::Kind::Io : kind;
        stored.error.message = row.text(C::ErrorMessage);
        stored.error.line = static_cast<long>(row.integer(C::ErrorLine));
        return stored;
    }
    Analysis a;
    a.name = row.text(C::Name);
    a.format = *format;
    a.points = static_cast<std::size_t>(row.integer(C::Points));
    a.segments = static_cast<std::size_t>(row.integer(C::Segments));
    a.distanceM = row.real(C::DistanceM);
    a.ascentM = row.optionalReal(C::AscentM);
    a.descentM = row.optionalReal(C::DescentM);
    a.minElevationM = row.optionalReal(C::MinElevationM);
    a.maxElevationM = row.optionalReal(C::MaxElevationM);
    a.index = row.real(C::TorvelIndex);
    a.indexIsLowerBound = row.integer(C::IndexIsLowerBound) != 0;
    a.category = row.text(C::Category);
    a.elapsedS = row.optionalReal(C::ElapsedS);
    a.movingS = row.optionalReal(C::MovingS);
    a.gradeBands = unpackBands(row.doubles(C::GradeBands));
    if (!row.isNull(C::Profile))
        a.profile = unpackProfile(row.doubles(C::Profile));
    // Details exist only when `EstimatedTimeS` holds a real; `setDetails` always sets it.
    if (!row.isNull(C::EstimatedTimeS))
        a.details = detailsOf(row);
    // A row kept before the terrain model had only the track's heights, when it had any.
    a.elevationOrigin = elevationOriginFromKey(row.text(C::ElevationSource))
                            .value_or(a.ascentM ? ElevationOrigin::Track : ElevationOrigin::None);
    // A NULL or non-integer cell gives 0 arc seconds.
    a.terrainArcSeconds = static_cast<int>(row.integer(C::TerrainArcSeconds));
    stored.analysis = std::move(a);
    return stored;
}

// Whole seconds since the system clock's epoch, truncated toward zero.
long long nowUnix()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace torvel
