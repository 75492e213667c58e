// SPDX-License-Identifier: MIT
// minizip's I/O header first: it sets the large-file macros the C library's headers read.
#include <minizip/ioapi.h>
#include <minizip/unzip.h>

#include "kmz_reader.h"

#include "kml_reader.h"
#include "read_errors.h"
#include "read_track.h"
#include "text_fields.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

namespace torvel {

namespace {

// minizip reads the archive through these, from the upload's stream (which may be a gzip's
// decoded bytes) rather than from a path.
std::istream &streamOf(voidpf opaque)
{
    // opaque is the istream set as the last field of io in KmzReader::read.
    return *static_cast<std::istream *>(opaque);
}

// The stream itself serves as the file handle, so every callback receives it as opaque. The file
// name and mode are ignored.
voidpf openStream(voidpf opaque, const void *, int)
{
    return opaque;
}

uLong readStream(voidpf opaque, voidpf, void *buffer, uLong size)
{
    std::istream &in = streamOf(opaque);
    in.read(static_cast<char *>(buffer), std::streamsize(size));
    // The bytes actually read are returned, which is fewer than size at the stream's end.
    return uLong(in.gcount());
}

uLong writeStream(voidpf, voidpf, const void *, uLong)
{
    // The archive is only read, so writes report zero bytes.
    return 0;
}

ZPOS64_T tellStream(voidpf opaque, voidpf)
{
    std::istream &in = streamOf(opaque);
    const auto at = in.tellg();
    return at < 0 ? ZPOS64_T(-1) : ZPOS64_T(at);
}

long seekStream(voidpf opaque, voidpf, ZPOS64_T offset, int origin)
{
    std::istream &in = streamOf(opaque);
    // A read that reached the end leaves eofbit and failbit set, and seekg does nothing on a
    // failed stream. The flags must be cleared first.
    in.clear();
    // Any origin other than SET and CUR is taken as END.
    const auto way = origin == ZLIB_FILEFUNC_SEEK_SET ? std::ios::beg
        : origin == ZLIB_FILEFUNC_SEEK_CUR            ? std::ios::cur
                                                      : std::ios::end;
    in.seekg(std::streamoff(offset), way);
    return in ? 0 : -1;
}

int closeStream(voidpf, voidpf)
{
    return 0;
}

int streamError(voidpf opaque, voidpf)
{
    // Only badbit counts as an error. A short read at the end is not one.
    return streamOf(opaque).bad() ? 1 : 0;
}

struct ZipCloser
{
    void operator()(unzFile zip) const { unzClose(zip); }
};
using ZipArchive = std::unique_ptr<std::remove_pointer_t<unzFile>, ZipCloser>;

// The open entry's decoded bytes as a stream, never more than limit of them.
class ZipEntryBuf final : public std::streambuf
{
public:
    ZipEntryBuf(unzFile zip, std::uint64_t limit) : m_zip(zip), m_limit(limit) { }
    const std::optional<ReadError> &failure() const { return m_failure; }

protected:
    // Bytes decoded are counted before they are handed out. With a limit of 100000, after 98304
    // bytes, a chunk of 65536 makes 163840, so the whole chunk is refused with TooLarge.
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        // Once it has failed, the stream stays at its end.
        if (m_failure)
            return traits_type::eof();
        const int got = unzReadCurrentFile(m_zip, m_buffer.data(), unsigned(m_buffer.size()));
        if (got < 0) {
            m_failure = damagedFileError("un documento del KMZ no se puede descomprimir");
            return traits_type::eof();
        }
        m_decoded += std::uint64_t(got);
        if (m_decoded > m_limit) {
            m_failure = tooLargeDecodedError(m_limit);
            return traits_type::eof();
        }
        // A read of zero bytes is the entry's end.
        if (got == 0)
            return traits_type::eof();
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    unzFile m_zip;
    std::uint64_t m_limit;
    std::uint64_t m_decoded = 0;
    std::array<char, std::size_t(64) * 1024> m_buffer {};
    std::optional<ReadError> m_failure;
};

bool endsWithKml(std::string_view name)
{
    // A name must be longer than ".kml" itself, and the suffix is compared without case.
    return name.size() > 4 && equalsIgnoringCase(name.substr(name.size() - 4), ".kml");
}

// Puts zip at its main document: doc.kml at the root, else the first .kml entry.
bool findMainDocument(unzFile zip)
{
    std::optional<unz64_file_pos> first;
    unsigned long looked = 0;
    // The walk stops at the archive's last entry or after kMaxEntries, whichever comes first.
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK && looked < KmzReader::kMaxEntries;
         rc = unzGoToNextFile(zip), ++looked) {
        // The buffer is zeroed and one byte short of its size is passed, so the name is always
        // terminated. Longer names are truncated.
        std::array<char, 1024> name {};
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size() - 1), nullptr, 0,
                                    nullptr, 0)
            != UNZ_OK)
            return false;
        const std::string_view entry(name.data());
        // Only an exact, case-sensitive "doc.kml" at the root wins, even when another .kml came
        // before it.
        if (entry == "doc.kml")
            return true;
        if (!first && endsWithKml(entry)) {
            first.emplace();
            // The first .kml entry's position is remembered so the walk can return to it.
            unzGetFilePos64(zip, &*first);
        }
    }
    return first && unzGoToFilePos64(zip, &*first) == UNZ_OK;
}

} // namespace

bool looksLikeZip(std::string_view head)
{
    return head.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

ReadResult KmzReader::read(std::istream &in, const ReadContext &context)
{
    zlib_filefunc64_def io {openStream, readStream,  writeStream, tellStream,
                            seekStream, closeStream, streamError, &in};
    ZipArchive zip(unzOpen2_64("upload", &io));
    if (!zip)
        return failedRead(damagedFileError("no es un archivo ZIP (KMZ) completo"));
    if (!findMainDocument(zip.get()))
        return failedRead(damagedFileError("el KMZ no contiene ningún documento KML"));
    unz_file_info64 info {};
    if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return failedRead(damagedFileError("el índice del KMZ no se puede leer"));
    // Bit 0 of the ZIP general-purpose flag marks an encrypted entry.
    if ((info.flag & 1) != 0)
        return failedRead(damagedFileError("el documento del KMZ está cifrado"));
    // Only stored (0) and deflated entries are decoded.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        return failedRead(damagedFileError("el documento del KMZ usa una compresión desconocida"));
    const std::uint64_t limit = context.limits.maxDecodedBytes;
    if (info.uncompressed_size > limit)
        return failedRead(tooLargeDecodedError(limit));
    // Entries up to 1 MiB skip the ratio check. A 20 KiB entry claiming 5 MiB gives 52428 > 20480
    // and is refused.
    if (info.uncompressed_size > kRatioFreeBytes
        && info.uncompressed_size / kMaxRatio > info.compressed_size)
        return failedRead(
            damagedFileError("su documento dice ocupar más de " + std::to_string(kMaxRatio)
                             + " veces lo que ocupa comprimido, como una bomba de descompresión"));
    if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
        return failedRead(damagedFileError("el documento del KMZ no se puede abrir"));
    // minizip never decodes past the entry's declared size: the limit holds it to that.
    ZipEntryBuf entryBuf(zip.get(), std::min<std::uint64_t>(info.uncompressed_size, limit));
    std::istream entry(&entryBuf);
    // The points' list is reserved for a guess of the document's size: what it claims may
    // be far from what it holds.
    ReadContext entryContext = context;
    // An entry of 1 MB compressed that claims 50 MB is reserved for as 4 MB.
    entryContext.fileBytes
        = std::min<std::uint64_t>(info.uncompressed_size, 4 * info.compressed_size);
    ReadResult result = KmlReader(TrackFormat::Kmz).read(entry, entryContext);
    // The KML reader sees only the stream's end, so a failure of the entry's decoding takes
    // precedence over its result.
    if (entryBuf.failure())
        return failedRead(*entryBuf.failure());
    // A CRC mismatch is reported only when a track was read.
    if (unzCloseCurrentFile(zip.get()) == UNZ_CRCERROR && result.track)
        return failedRead(damagedFileError("el CRC del documento del KMZ no coincide"));
    return result;
}

} // namespace torvel
