// SPDX-License-Identifier: MIT
#pragma once

// The Spanish messages of every way a track file can fail to be read, in one place so that
// the answer page says the same thing whichever reader found the fault; and the stable name
// of each kind of fault, as the store keeps it.

#include "track.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace torvel {

// "none", "unknown_format", "malformed_xml", "no_points", "too_many_points", "too_long",
// "other_datum", "io", "malformed_text", "too_deep": names that never change, whatever the enum's
// order.
const char *errorKindKey(ReadError::Kind kind);
// The kind errorKindKey names key; nothing for any other text.
std::optional<ReadError::Kind> errorKindFromKey(std::string_view key);

// "GPX, TCX, CRS, PLT (OziExplorer) y TRK (CompeGPS)": the formats the service reads.
std::string readableFormats();

ReadError unknownFormatError();
ReadError emptyFileError();
// line is 1-based; detail is expat's or our own description of the fault (English or Spanish).
ReadError malformedXmlError(long line, const std::string &detail);
ReadError entityDeclarationError(long line);
// An element at line opened inside maxDepth others.
ReadError tooDeepError(long line, int maxDepth);
ReadError noPointsError();
ReadError tooManyPointsError(std::size_t maxPoints);
ReadError tooLongError(double maxLengthKm);
// TooLong: a route longer than its points allow (ReadLimits' lengthFreeKm, lengthPerPointKm).
ReadError tooSparseError(double freeKm, double perPointKm);
// datum as the file names it (UTF-8).
ReadError otherDatumError(const std::string &datum);
ReadError ioError(const std::string &what);
// A line of a text format that cannot be read; what says why, in Spanish.
ReadError malformedLineError(long line, const std::string &what);

} // namespace torvel
