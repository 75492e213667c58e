// SPDX-License-Identifier: MIT
#include "test_tiles.h"

#include "great_circle.h"
#include "hgt_tile.h"

#include <zip.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>

namespace torvel::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Writes the bytes gzip-compressed and throws if the file cannot be opened, takes fewer bytes than
// given, or fails to close; once opened, the file is closed even after a short write.
void writeGzip(const std::filesystem::path &path, const std::string &bytes)
{
    gzFile file = gzopen(path.c_str(), "wb");
    const bool written
        = file && gzwrite(file, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
    if (!file || gzclose(file) != Z_OK || !written)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

// Rows run from the tile's north edge to its south and columns from west to east, so with side
// 1201 row 0 lies at south + 1 and row 1200 at south; each sample is two big-endian bytes.
std::string tileBytes(TileKey key, int side, const Surface &surface)
{
    std::string bytes;
    bytes.reserve(HgtTile::bytesForSide(side));
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const double latitude = key.south + 1 - double(row) / (side - 1);
            const double longitude = key.west + double(column) / (side - 1);
            const auto h = surface(latitude, longitude);
            // Heights are rounded to whole metres and a missing height becomes kHgtVoid; a
            // negative height such as -1 is kept in two's complement, giving 0xFF 0xFF.
            const auto value
                = static_cast<std::uint16_t>(h ? std::int16_t(std::lround(*h)) : kHgtVoid);
            bytes.push_back(char(value >> 8));
            bytes.push_back(char(value & 0xff));
        }
    }
    return bytes;
}

// After a failed entry the later ones are skipped; the buffers are not copied, so `entries` must
// stay alive until zip_close has written them.
void writeZip(const std::filesystem::path &path,
              const std::vector<std::pair<std::string, std::string>> &entries)
{
    int error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    bool written = archive != nullptr;
    for (const auto &[name, bytes] : entries) {
        zip_source_t *source
            = written ? zip_source_buffer(archive, bytes.data(), bytes.size(), 0) : nullptr;
        written = source && zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) >= 0;
    }
    if (!written || zip_close(archive) != 0)
        throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path writeTile(const std::filesystem::path &folder, TileKey key, int side,
                                const Surface &surface, TilePacking packing, bool lowerCase)
{
    // Only the tile's name is lowered; the ".hgt" and packing suffixes are always lower case.
    std::string name = tileName(key);
    if (lowerCase)
        for (char &c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string hgt = name + ".hgt";
    const std::string bytes = tileBytes(key, side, surface);
    std::filesystem::path path;
    switch (packing) {
    case TilePacking::Raw:
        path = folder / hgt;
        std::ofstream(path, std::ios::binary) << bytes;
        break;
    case TilePacking::Zip:
        path = folder / (hgt + ".zip");
        writeZip(path, {{hgt, bytes}});
        break;
    case TilePacking::Gzip:
        path = folder / (hgt + ".gz");
        writeGzip(path, bytes);
        break;
    }
    return path;
}

double metresPerDegree()
{
    // One degree of the sphere's circumference, 2πR / 360.
    return kEarthRadiusM * kPi / 180;
}

Surface northwardPlane(double grade, double base)
{
    return [grade, base](double latitude, double) -> std::optional<double> {
        return base + grade * (latitude - 45) * metresPerDegree();
    };
}

Surface gridPlane(int side, double perRow, double perColumn)
{
    // A step of one sample is 1/(side-1) degree, so with side 1201 the point 45 + 1/1200 °N gets
    // exactly 200 + perRow metres.
    const double perDegree = side - 1;
    return [=](double latitude, double longitude) -> std::optional<double> {
        return 200 + perRow * (latitude - 45) * perDegree + perColumn * (longitude - 7) * perDegree;
    };
}

} // namespace torvel::test
