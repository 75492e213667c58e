// SPDX-License-Identifier: MIT
#include "read_errors.h"

#include <cstdio>

namespace torvel {

namespace {

ReadError makeError(ReadError::Kind kind, std::string message, long line = 0)
{
    ReadError e;
    e.kind = kind;
    e.message = std::move(message);
    e.line = line;
    return e;
}

// These are the kinds errorKindFromKey searches; a kind left out here still gets a key from
// errorKindKey but can never be read back from it.
constexpr ReadError::Kind kKinds[]
    = {ReadError::Kind::None,          ReadError::Kind::UnknownFormat,
       ReadError::Kind::MalformedXml,  ReadError::Kind::NoPoints,
       ReadError::Kind::TooManyPoints, ReadError::Kind::TooLong,
       ReadError::Kind::OtherDatum,    ReadError::Kind::Io,
       ReadError::Kind::MalformedText, ReadError::Kind::TooDeep,
       ReadError::Kind::Damaged,       ReadError::Kind::TooLarge,
       ReadError::Kind::MalformedJson};

} // namespace

// Turns a kind into the key errorKindFromKey reads back, for example TooManyPoints into
// "too_many_points".
const char *errorKindKey(ReadError::Kind kind)
{
    switch (kind) {
    case ReadError::Kind::None:
        return "none";
    case ReadError::Kind::UnknownFormat:
        return "unknown_format";
    case ReadError::Kind::MalformedXml:
        return "malformed_xml";
    case ReadError::Kind::NoPoints:
        return "no_points";
    case ReadError::Kind::TooManyPoints:
        return "too_many_points";
    case ReadError::Kind::TooLong:
        return "too_long";
    case ReadError::Kind::OtherDatum:
        return "other_datum";
    case ReadError::Kind::Io:
        return "io";
    case ReadError::Kind::MalformedText:
        return "malformed_text";
    case ReadError::Kind::TooDeep:
        return "too_deep";
    case ReadError::Kind::Damaged:
        return "damaged";
    case ReadError::Kind::TooLarge:
        return "too_large";
    case ReadError::Kind::MalformedJson:
        return "malformed_json";
    }
    // A value that matches no case, such as an integer cast to Kind, gets the I/O key, so it reads
    // back as Io.
    return "io";
}

// A linear scan over kKinds comparing each kind's key exactly, case included: "too_deep" gives
// TooDeep, and an unknown key gives nullopt.
std::optional<ReadError::Kind> errorKindFromKey(std::string_view key)
{
    for (ReadError::Kind kind : kKinds) {
        if (key == errorKindKey(kind))
            return kind;
    }
    return std::nullopt;
}

// Shared by the unknown-format and empty-file messages, so both list the same formats.
std::string readableFormats()
{
    return "GPX, TCX, CRS, PLT (OziExplorer), TRK (CompeGPS), FIT (Garmin), KML, KMZ y GeoJSON, "
           "también comprimidos con gzip";
}

ReadError unknownFormatError()
{
    return makeError(ReadError::Kind::UnknownFormat,
                     "El archivo no tiene un formato de ruta conocido; se leen " + readableFormats()
                         + ".");
}

// An empty file shares UnknownFormat with an unrecognised one; only the message tells them apart.
ReadError emptyFileError()
{
    return makeError(ReadError::Kind::UnknownFormat,
                     "El archivo está vacío; se leen " + readableFormats() + ".");
}

ReadError malformedXmlError(long line, const std::string &detail)
{
    return makeError(ReadError::Kind::MalformedXml,
                     "El XML del archivo está mal formado en la línea " + std::to_string(line)
                         + " (" + detail + ").",
                     line);
}

ReadError entityDeclarationError(long line)
{
    return makeError(ReadError::Kind::MalformedXml,
                     "El XML del archivo declara entidades en la línea " + std::to_string(line)
                         + "; por seguridad no se admiten.",
                     line);
}

// maxDepth appears as the limit that was passed, and line as where it was crossed; the line is
// also kept in the error's field.
ReadError tooDeepError(long line, int maxDepth)
{
    return makeError(ReadError::Kind::TooDeep,
                     "El XML del archivo anida más de " + std::to_string(maxDepth)
                         + " elementos unos dentro de otros en la línea " + std::to_string(line)
                         + "; ningún formato de ruta necesita tantos.",
                     line);
}

ReadError noPointsError()
{
    return makeError(ReadError::Kind::NoPoints,
                     "El archivo no contiene ningún punto de track o de ruta con una posición "
                     "válida.");
}

ReadError tooManyPointsError(std::size_t maxPoints)
{
    return makeError(ReadError::Kind::TooManyPoints,
                     "La ruta tiene más de " + std::to_string(maxPoints)
                         + " puntos, el máximo que se analiza.");
}

// long() truncates, so a limit of 1500.9 km is written as 1500.
ReadError tooLongError(double maxLengthKm)
{
    return makeError(ReadError::Kind::TooLong,
                     "La ruta mide más de " + std::to_string(long(maxLengthKm))
                         + " km, el máximo que se analiza.");
}

ReadError tooSparseError(double freeKm, double perPointKm)
{
    char perPoint[32];
    // %g gives at most six significant digits without trailing zeros: 0.50 prints as "0.5", which
    // the loop turns into "0,5".
    std::snprintf(perPoint, sizeof perPoint, "%g", perPointKm);
    for (char &c : perPoint)
        c = c == '.' ? ',' : c; // a Spanish decimal comma
    // Shares TooLong with tooLongError, so callers that sort by kind treat a sparse track like an
    // overlong one; freeKm is truncated the same way.
    return makeError(ReadError::Kind::TooLong,
                     "La ruta es demasiado larga para los puntos que tiene: pasados los primeros "
                         + std::to_string(long(freeKm)) + " km se analizan como mucho " + perPoint
                         + " km por punto.");
}

ReadError otherDatumError(const std::string &datum)
{
    return makeError(ReadError::Kind::OtherDatum,
                     "Las coordenadas del archivo están en el datum «" + datum
                         + "»; solo se admite WGS 84.");
}

ReadError ioError(const std::string &what)
{
    return makeError(ReadError::Kind::Io, "No se ha podido leer el archivo: " + what + ".");
}

// The line number goes into both the message and the line field.
ReadError malformedLineError(long line, const std::string &what)
{
    return makeError(
        ReadError::Kind::MalformedText,
        "La línea " + std::to_string(line) + " del archivo no se puede leer: " + what + ".", line);
}

} // namespace torvel

namespace torvel {

ReadError damagedFileError(const std::string &what)
{
    return makeError(ReadError::Kind::Damaged, "El archivo está dañado: " + what + ".");
}

ReadError nestedGzipError()
{
    // A gzip inside a gzip counts as an unknown format, not as Damaged.
    return makeError(ReadError::Kind::UnknownFormat,
                     "El archivo es un gzip que contiene otro gzip; solo se descomprime un "
                     "nivel.");
}

ReadError tooLargeDecodedError(std::uintmax_t maxBytes)
{
    // The limit is shown in whole MiB, rounded down: 104857600 bytes gives 100, and a limit under
    // 1 MiB shows 0.
    return makeError(ReadError::Kind::TooLarge,
                     "El archivo comprimido ocupa más de " + std::to_string(maxBytes >> 20)
                         + " MiB al descomprimirlo, el máximo que admite este servicio.");
}

ReadError malformedJsonError(std::size_t byte, const std::string &detail)
{
    // The byte offset appears only in the message; the error's line field stays 0.
    return makeError(ReadError::Kind::MalformedJson,
                     "El JSON del archivo está mal formado cerca del byte " + std::to_string(byte)
                         + " (" + detail + ").");
}

ReadError tooDeepJsonError(int maxDepth)
{
    // Shares TooDeep with the XML depth error but carries no line.
    return makeError(ReadError::Kind::TooDeep,
                     "El JSON del archivo anida más de " + std::to_string(maxDepth)
                         + " objetos o listas unos dentro de otros; ningún GeoJSON necesita "
                           "tantos.");
}

ReadError oversizedValueError(const std::string &what)
{
    // Same kind as malformedLineError, MalformedText, but with no line number.
    return makeError(ReadError::Kind::MalformedText,
                     "El archivo tiene " + what + "; ningún formato de ruta necesita tanto.");
}

ReadError placesOnlyError()
{
    // Shares NoPoints with noPointsError; only the message says the file held places or areas
    // alone.
    return makeError(ReadError::Kind::NoPoints,
                     "El archivo solo tiene lugares sueltos (puntos) o áreas, no una línea que "
                     "recorrer: no hay ninguna ruta que analizar.");
}

} // namespace torvel
