// SPDX-License-Identifier: MIT
#include "tile_file.h"

#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <new>

namespace torvel {
namespace {

// The largest tile's bytes: nothing packed is unpacked past one byte more.
const std::size_t kLargestTileBytes = HgtTile::bytesForSide(kHgtSide1ArcSecond);

// Builds the sentence kept as TileRead::problem. It starts with a verb because the cache's log
// line reads "left out: it " followed by this text.
std::string sizeProblem(std::size_t bytes)
{
    return "holds " + std::to_string(bytes) + " bytes, not the "
        + std::to_string(HgtTile::bytesForSide(kHgtSide3ArcSeconds)) + " of a 3 arc-second tile "
        + "or the " + std::to_string(kLargestTileBytes) + " of a 1 arc-second one";
}

// The size is checked again here because a gzip file's length is known only after unpacking. For
// example, 2 884 802 bytes (2 × 1201 × 1201) gives side 1201, 25 934 402 gives 3601, and any other
// count gives no tile.
TileRead tileOf(const TileFileName &name, const std::string &bytes)
{
    const auto side = HgtTile::sideForBytes(bytes.size());
    if (!side)
        return {nullptr, sizeProblem(bytes.size())};
    return {std::make_shared<const HgtTile>(name.key, *side, bytes), {}};
}

// The size comes from the file system before anything is allocated, so a file of the wrong length
// is refused without being read.
TileRead readRaw(const std::filesystem::path &path, const TileFileName &name)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return {nullptr, "cannot be read: " + ec.message()};
    if (!HgtTile::sideForBytes(size))
        return {nullptr, sizeProblem(size)};
    std::ifstream in(path, std::ios::binary);
    std::string bytes(size, '\0');
    // This also fails when the stream could not be opened, or when the file is shorter now than
    // its size said.
    if (!in.read(bytes.data(), std::streamsize(size)))
        return {nullptr, "cannot be read whole"};
    return tileOf(name, bytes);
}

struct GzCloser
{
    void operator()(gzFile_s *file) const { gzclose(file); }
};

TileRead readGzip(const std::filesystem::path &path, const TileFileName &name)
{
    std::unique_ptr<gzFile_s, GzCloser> file(gzopen(path.c_str(), "rb"));
    if (!file)
        return {nullptr, "cannot be opened"};
    // gzopen passes bytes that have no gzip header through unchanged; such a file is refused
    // rather than taken as raw.
    if (gzdirect(file.get()))
        return {nullptr, "is not gzip data"};
    // One byte more than the largest tile: a stream that unpacks to more fills all 25 934 403
    // bytes, stops there and fails the size check in tileOf.
    std::string bytes(kLargestTileBytes + 1, '\0');
    std::size_t read = 0;
    while (read < bytes.size()) {
        const int n = gzread(file.get(), bytes.data() + read, unsigned(bytes.size() - read));
        // gzread gives 0 at the end of the stream and -1 on an error; gzerror below tells the two
        // apart.
        if (n <= 0)
            break;
        read += std::size_t(n);
    }
    int error = Z_OK;
    const char *message = gzerror(file.get(), &error);
    if (error != Z_OK && error != Z_BUF_ERROR)
        return {nullptr, std::string("does not unpack: ") + message};
    // zlib reports Z_BUF_ERROR when the packed input ends before the gzip stream does.
    if (error == Z_BUF_ERROR)
        return {nullptr, "is cut short"};
    bytes.resize(read);
    return tileOf(name, bytes);
}

struct ZipCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

struct ZipFileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// An archive's entry "N45E007.hgt" for that tile, in a folder or not, in either case.
bool isEntryOf(const char *entry, TileKey key)
{
    // With no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    // For example, "tiles/n45e007.hgt" becomes "N45E007.HGT", and a null name matches nothing.
    std::string name(entry ? entry : "");
    name = name.substr(name.find_last_of('/') + 1);
    for (char &c : name)
        c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name == tileName(key) + ".HGT";
}

// The archive's entry of the tile: an archive of a whole region holds many.
TileRead readZip(const std::filesystem::path &path, const TileFileName &name)
{
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive)
        return {nullptr, "is not a zip archive that can be read"};
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) != 0
            || !isEntryOf(stat.name, name.key))
            continue;
        // The size comes from the archive's directory, before anything is unpacked, so an entry
        // claiming a huge size is refused without allocating it.
        if ((stat.valid & ZIP_STAT_SIZE) == 0 || !HgtTile::sideForBytes(stat.size))
            return {nullptr,
                    "has an entry " + std::string(stat.name) + " that "
                        + sizeProblem(std::size_t(stat.size))};
        std::unique_ptr<zip_file_t, ZipFileCloser> entry(
            zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!entry)
            return {nullptr, "has an entry that does not unpack"};
        std::string bytes(std::size_t(stat.size), '\0');
        const zip_int64_t read = zip_fread(entry.get(), bytes.data(), stat.size);
        // A short read, or -1, means the entry unpacked to fewer bytes than the directory claims.
        if (read != zip_int64_t(stat.size))
            return {nullptr, "has an entry that does not unpack whole"};
        return tileOf(name, bytes);
    }
    return {nullptr, "holds no " + tileName(name.key) + ".hgt"};
}

} // namespace

TileRead readTileFile(const std::filesystem::path &path, const TileFileName &name)
{
    // Buffers of up to about 26 MB can fail to allocate; only that failure becomes a problem
    // sentence, and any other exception passes through.
    try {
        switch (name.packing) {
        case TilePacking::Raw:
            return readRaw(path, name);
        case TilePacking::Gzip:
            return readGzip(path, name);
        case TilePacking::Zip:
            return readZip(path, name);
        }
    } catch (const std::bad_alloc &) {
        return {nullptr, "cannot be held in memory"};
    }
    // Reached only when packing holds a value outside the three enumerators.
    return {nullptr, "is of an unknown packing"};
}

} // namespace torvel
