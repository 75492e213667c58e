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

int gatherRead(sqlite3_file *file, void *data, int bytes, sqlite3_int64 offset)
{
    GatheringFile &f = of(file);
    if (const int rc = writeGathered(f); rc != SQLITE_OK)
        return rc;
    return f.real->pMethods->xRead(f.real, data, bytes, offset);
}

int gatherTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    GatheringFile &f = of(file);
    if (const int rc = writeGathered(f); rc != SQLITE_OK)
        return rc;
    return f.real->pMethods->xTruncate(f.real, size);
}

int gatherSync(sqlite3_file *file, int flags)
{
    GatheringFile &f = of(file);
    if (const int rc = writeGathered(f); rc != SQLITE_OK)
        return rc;
    return f.real->pMethods->xSync(f.real, flags);
}

int gatherFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    GatheringFile &f = of(file);
    if (const int rc = writeGathered(f); rc != SQLITE_OK)
        return rc;
    return f.real->pMethods->xFileSize(f.real, size);
}

int gatherLock(sqlite3_file *file, int lock)
{
    sqlite3_file *real = of(file).real;
    return real->pMethods->xLock(real, lock);
}

int gatherUnlock(sqlite3_file *file, int lock)
{
    sqlite3_file *real = of(file).real;
    return real->pMethods->xUnlock(real, lock);
}

int gatherCheckReservedLock(sqlite3_file *file, int *out)
{
    sqlite3_file *real = of(file).real;
    return real->pMethods->xCheckReservedLock(real, out);
}

int gatherFileControl(sqlite3_file *file, int op, void *arg)
{
    GatheringFile &f = of(file);
    if (const int rc = writeGathered(f); rc != SQLITE_OK)
        return rc;
    return f.real->pMethods->xFileControl(f.real, op, arg);
}

int gatherSectorSize(sqlite3_file *file)
{
    sqlite3_file *real = of(file).real;
    return real->pMethods->xSectorSize(real);
}

int gatherDeviceCharacteristics(sqlite3_file *file)
{
    sqlite3_file *real = of(file).real;
    return real->pMethods->xDeviceCharacteristics(real);
}

// The WAL file itself is never mapped nor shared memory: SQLite asks the database's file.
const sqlite3_io_methods kMethods = {
    1, // iVersion
    gatherClose,
    gatherRead,
    gatherWrite,
    gatherTruncate,
    gatherSync,
    gatherFileSize,
    gatherLock,
    gatherUnlock,
    gatherCheckReservedLock,
    gatherFileControl,
    gatherSectorSize,
    gatherDeviceCharacteristics,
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

int gatherDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return defaultVfs()->xDelete(defaultVfs(), name, syncDir);
}
int gatherAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return defaultVfs()->xAccess(defaultVfs(), name, flags, out);
}
int gatherFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return defaultVfs()->xFullPathname(defaultVfs(), name, size, out);
}
int gatherRandomness(sqlite3_vfs *, int bytes, char *out)
{
    return defaultVfs()->xRandomness(defaultVfs(), bytes, out);
}
int gatherSleep(sqlite3_vfs *, int microseconds)
{
    return defaultVfs()->xSleep(defaultVfs(), microseconds);
}
int gatherCurrentTime(sqlite3_vfs *, double *now)
{
    return defaultVfs()->xCurrentTime(defaultVfs(), now);
}
int gatherGetLastError(sqlite3_vfs *, int size, char *out)
{
    return defaultVfs()->xGetLastError(defaultVfs(), size, out);
}
int gatherCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now)
{
    return defaultVfs()->xCurrentTimeInt64(defaultVfs(), now);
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
    gatheringVfs.xDelete = gatherDelete;
    gatheringVfs.xAccess = gatherAccess;
    gatheringVfs.xFullPathname = gatherFullPathname;
    gatheringVfs.xRandomness = gatherRandomness;
    gatheringVfs.xSleep = gatherSleep;
    gatheringVfs.xCurrentTime = gatherCurrentTime;
    gatheringVfs.xGetLastError = gatherGetLastError;
    gatheringVfs.xCurrentTimeInt64 = gatherCurrentTimeInt64;
    return sqlite3_vfs_register(&gatheringVfs, 0) == SQLITE_OK ? gatheringVfs.zName : nullptr;
}

} // namespace

const char *walGatheringVfs()
{
    static const char *const name = registerVfs();
    return name;
}

} // namespace torvel
