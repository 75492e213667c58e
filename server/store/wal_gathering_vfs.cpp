// SPDX-License-Identifier: MIT
#include "wal_gathering_vfs.h"

#include <sqlite3.h>

#include <new>
#include <string>

namespace torvel {
namespace {

constexpr int kWalHeaderBytes = 32;
constexpr int kFrameHeaderBytes = 24;

// A WAL file: the default VFS's file right behind it, in the memory SQLite gives.
struct alignas(8) GatheringFile
{
    sqlite3_file file; // first: SQLite sees this
    sqlite3_file *real;
    std::string *gathered; // the writes not made yet, from `start` on
    sqlite3_int64 start;
    sqlite3_int64 frontier; // the end of the log as written through this file since its header
    bool commitFrame; // the last write was the header of a commit's last frame
};

GatheringFile &of(sqlite3_file *file)
{
    return *reinterpret_cast<GatheringFile *>(file);
}

int writeGathered(GatheringFile &f)
{
    if (f.gathered->empty())
        return SQLITE_OK;
    const int rc = f.real->pMethods->xWrite(f.real, f.gathered->data(),
                                            static_cast<int>(f.gathered->size()), f.start);
    f.gathered->clear();
    return rc;
}

// A frame's header says in its second word the database's size after a commit, zero for
// the frames before a commit's last.
bool isCommitHeader(const void *data, int bytes, sqlite3_int64 offset)
{
    if (bytes != kFrameHeaderBytes || offset < kWalHeaderBytes)
        return false;
    const auto *b = static_cast<const unsigned char *>(data);
    return (b[4] | b[5] | b[6] | b[7]) != 0;
}

int gatherWrite(sqlite3_file *file, const void *data, int bytes, sqlite3_int64 offset)
{
    GatheringFile &f = of(file);
    if (offset == 0)
        f.frontier = 0; // the log's header: the log starts over
    const std::size_t size = f.gathered->size();
    const bool follows = offset >= f.frontier
        && (size == 0 || offset == f.start + static_cast<sqlite3_int64>(size))
        && size + static_cast<std::size_t>(bytes) <= kMaxGatheredBytes;
    if (!follows) {
        if (const int rc = writeGathered(f); rc != SQLITE_OK)
            return rc;
    }
    if (offset < f.frontier) {
        // Over frames written before (a page written again in its transaction, or the
        // headers whose checksums SQLite mends then, the commit's last among them): at once.
        f.commitFrame = false;
        return f.real->pMethods->xWrite(f.real, data, bytes, offset);
    }
    // The page after the header of a commit's last frame ends the commit: it is written, and
    // all before it, before SQLite lets other connections see the commit.
    const bool endsCommit = f.commitFrame && bytes != kFrameHeaderBytes;
    f.commitFrame = isCommitHeader(data, bytes, offset);
    if (f.gathered->empty())
        f.start = offset;
    f.gathered->append(static_cast<const char *>(data), static_cast<std::size_t>(bytes));
    f.frontier = offset + bytes;
    return endsCommit ? writeGathered(f) : SQLITE_OK;
}

int gatherClose(sqlite3_file *file)
{
    GatheringFile &f = of(file);
    const int written = writeGathered(f);
    const int closed = f.real->pMethods->xClose(f.real);
    delete f.gathered;
    f.gathered = nullptr;
    return written != SQLITE_OK ? written : closed;
}

// A call of the file passed on to the default VFS's file, after writing what was gathered.
template<auto Method, typename... Args> int afterGathered(sqlite3_file *file, Args... args)
{
    GatheringFile &f = of(file);
    if (const int rc = writeGathered(f); rc != SQLITE_OK)
        return rc;
    return (f.real->pMethods->*Method)(f.real, args...);
}

// A call that cannot see the file's bytes, passed on as it is.
template<auto Method, typename... Args> int passedOn(sqlite3_file *file, Args... args)
{
    sqlite3_file *real = of(file).real;
    return (real->pMethods->*Method)(real, args...);
}

// The WAL file itself is never mapped nor shared memory: SQLite asks the database's file.
const sqlite3_io_methods kMethods = {
    1, // iVersion
    gatherClose,
    afterGathered<&sqlite3_io_methods::xRead>,
    gatherWrite,
    afterGathered<&sqlite3_io_methods::xTruncate>,
    afterGathered<&sqlite3_io_methods::xSync>,
    afterGathered<&sqlite3_io_methods::xFileSize>,
    passedOn<&sqlite3_io_methods::xLock>,
    passedOn<&sqlite3_io_methods::xUnlock>,
    passedOn<&sqlite3_io_methods::xCheckReservedLock>,
    afterGathered<&sqlite3_io_methods::xFileControl>,
    passedOn<&sqlite3_io_methods::xSectorSize>,
    passedOn<&sqlite3_io_methods::xDeviceCharacteristics>,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

sqlite3_vfs gatheringVfs;

sqlite3_vfs *defaultVfs()
{
    return static_cast<sqlite3_vfs *>(gatheringVfs.pAppData);
}

int gatherOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    sqlite3_vfs *fallback = defaultVfs();
    if ((flags & SQLITE_OPEN_WAL) == 0)
        return fallback->xOpen(fallback, name, file, flags, outFlags);
    auto *f = reinterpret_cast<GatheringFile *>(file);
    f->file.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    const int rc = fallback->xOpen(fallback, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    f->gathered = new (std::nothrow) std::string();
    if (!f->gathered) {
        f->real->pMethods->xClose(f->real);
        return SQLITE_NOMEM;
    }
    f->start = 0;
    f->frontier = 0;
    f->commitFrame = false;
    f->file.pMethods = &kMethods;
    return SQLITE_OK;
}

// A call of the VFS itself, passed on to the default one.
template<auto Method, typename... Args> int toDefault(sqlite3_vfs *, Args... args)
{
    return (defaultVfs()->*Method)(defaultVfs(), args...);
}

// The calls for loadable extensions are left out: the service never enables them.
const char *registerVfs()
{
    sqlite3_vfs *fallback = sqlite3_vfs_find(nullptr);
    if (!fallback || fallback->iVersion < 2 || !fallback->xCurrentTimeInt64)
        return nullptr;
    gatheringVfs = {};
    gatheringVfs.iVersion = 2;
    gatheringVfs.szOsFile = static_cast<int>(sizeof(GatheringFile)) + fallback->szOsFile;
    gatheringVfs.mxPathname = fallback->mxPathname;
    gatheringVfs.zName = "torvel-wal-gathering";
    gatheringVfs.pAppData = fallback;
    gatheringVfs.xOpen = gatherOpen;
    gatheringVfs.xDelete = toDefault<&sqlite3_vfs::xDelete>;
    gatheringVfs.xAccess = toDefault<&sqlite3_vfs::xAccess>;
    gatheringVfs.xFullPathname = toDefault<&sqlite3_vfs::xFullPathname>;
    gatheringVfs.xRandomness = toDefault<&sqlite3_vfs::xRandomness>;
    gatheringVfs.xSleep = toDefault<&sqlite3_vfs::xSleep>;
    gatheringVfs.xCurrentTime = toDefault<&sqlite3_vfs::xCurrentTime>;
    gatheringVfs.xGetLastError = toDefault<&sqlite3_vfs::xGetLastError>;
    gatheringVfs.xCurrentTimeInt64 = toDefault<&sqlite3_vfs::xCurrentTimeInt64>;
    return sqlite3_vfs_register(&gatheringVfs, 0) == SQLITE_OK ? gatheringVfs.zName : nullptr;
}

} // namespace

const char *walGatheringVfs()
{
    static const char *const name = registerVfs();
    return name;
}

} // namespace torvel
