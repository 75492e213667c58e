// SPDX-License-Identifier: MIT
#pragma once

// The Spanish messages of every way a track file can fail to be read, in one place so that
// the answer page says the same thing whichever reader found the fault; and the stable name
// of each kind of fault, as the store keeps it.

#include "track.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvel {

// "none", "unknown_format", "malformed_xml", "no_points", "too_many_points", "too_long",
// "other_datum", "io", "malformed_text", "too_deep", "damaged", "too_large", "malformed_json":
// names that never change, whatever the enum's order.
const char *errorKindKey(ReadError::Kind kind);
// The kind errorKindKey names key; nothing for any other text.
std::optional<ReadError::Kind> errorKindFromKey(std::string_view key);

// "GPX, TCX, CRS, PLT (OziExplorer), TRK (CompeGPS), FIT (Garmin), KML, KMZ y GeoJSON, también
// comprimidos con gzip": the formats the service reads.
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
// A FIT, ZIP or gzip file whose bytes do not make a whole file; what says why, in Spanish.
ReadError damagedFileError(const std::string &what);
// A gzip file that holds another gzip file.
ReadError nestedGzipError();
// A compressed file that decodes to more than maxBytes.
ReadError tooLargeDecodedError(std::uintmax_t maxBytes);
// JSON that is not well formed near byte (0-based); detail describes the fault.
ReadError malformedJsonError(std::size_t byte, const std::string &detail);
ReadError tooDeepJsonError(int maxDepth);
// A value longer than any track format needs; what names it ("una coordenada de más de 256
// bytes").
ReadError oversizedValueError(const std::string &what);
// A file of places (points) or areas that holds no line to walk.
ReadError placesOnlyError();

} // namespace torvel
