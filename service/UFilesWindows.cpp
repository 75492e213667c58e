// SPDX-License-Identifier: MIT
// The file operations over Win32 handles, each held by a C runtime descriptor.
#include "UFiles.h"

#include "UWindowsText.h"

#include <algorithm>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// Reads GetLastError, so it must run straight after the failing Win32 call.
bool failed(std::string &why)
{
    why = SystemErrorText(GetLastError());
    return false;
}

// The Win32 handle behind the descriptor, which keeps owning it; nothing here closes it.
HANDLE handleOf(const TFileDescriptor &file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(file.Get()));
}

// A descriptor over handle, which it owns from now on; empty (the handle closed) on failure.
TFileDescriptor adopt(HANDLE handle, int flags, std::string &why)
{
    if (handle == INVALID_HANDLE_VALUE) {
        failed(why);
        return {};
    }
    // _O_BINARY keeps the C runtime from translating line ends; from here on, closing the
    // descriptor closes the handle.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    // No descriptor took the handle, so it is closed here; fd -1 gives an empty descriptor.
    if (fd < 0) {
        why = "no C runtime descriptor for the file";
        CloseHandle(handle);
    }
    return TFileDescriptor(fd);
}

} // namespace

TFileKind KindOfFile(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return TFileKind::Missing;
    // Anything that exists and is no folder counts as Regular; the attributes do not single out
    // devices.
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? TFileKind::Folder : TFileKind::Regular;
}

TFileDescriptor OpenForReading(const std::string &path, std::string &why)
{
    // Others may open the file to read or write it while it is open here, but not delete or
    // rename it; LockForSharedReading keeps their writes out. The handle is not inherited.
    const HANDLE handle
        = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return adopt(handle, _O_RDONLY, why);
}

bool KindAndSize(const TFileDescriptor &file, TFileKind &kind, std::uint64_t &size,
                 std::string &why)
{
    const HANDLE handle = handleOf(file);
    // Pipes and character devices have no size: they are Other with size 0, not a failure.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        kind = TFileKind::Other;
        size = 0;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(handle, &info))
        return failed(why);
    kind
        = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? TFileKind::Folder : TFileKind::Regular;
    // Two 32-bit halves: high 1 and low 16 give 4294967312 bytes.
    size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

bool LockForSharedReading(const TFileDescriptor &file)
{
    OVERLAPPED whole {};
    // Offset 0 and MAXDWORD in both length halves cover the whole file; without
    // LOCKFILE_EXCLUSIVE_LOCK the lock is shared, and LOCKFILE_FAIL_IMMEDIATELY returns false
    // instead of waiting.
    return LockFileEx(handleOf(file), LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole);
}

std::int64_t ReadAt(const TFileDescriptor &file, std::uint64_t offset, char *buffer,
                    std::size_t size, std::string &why)
{
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    // ReadFile takes a DWORD count: a larger request is cut to 1 GiB and the caller gets a shorter
    // count.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
    if (ReadFile(handleOf(file), buffer, wanted, &read, &at))
        return read;
    // A read at or past the end fails with ERROR_HANDLE_EOF, which reads as 0 as on POSIX.
    if (GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    failed(why);
    return -1;
}

TFileDescriptor CreateNewFile(const std::string &path, bool &exists, std::string &why)
{
    // Share mode 0: nobody else opens the file until it is closed; CREATE_NEW fails when the name
    // exists.
    const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Both codes mean the name was taken; they are read while the last error still belongs to
    // CreateFileW.
    exists = handle == INVALID_HANDLE_VALUE
        && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS);
    return adopt(handle, _O_WRONLY, why);
}

bool WriteAll(const TFileDescriptor &file, const char *data, std::size_t size, std::string &why)
{
    while (size > 0) {
        DWORD written = 0;
        // Pieces of at most 1 GiB fit WriteFile's DWORD count; the loop writes the rest.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
        if (!WriteFile(handleOf(file), data, piece, &written, nullptr))
            return failed(why);
        data += written;
        size -= written;
    }
    return true;
}

bool FlushToDisk(const TFileDescriptor &file, std::string &why)
{
    return FlushFileBuffers(handleOf(file)) || failed(why);
}

bool CloseFile(TFileDescriptor &file, std::string &why)
{
    // Released before _close, which closes the handle as well, so the holder stays empty whatever
    // _close returns.
    if (::_close(file.Release()) == 0)
        return true;
    why = "the file could not be closed";
    return false;
}

bool RenameOver(const std::string &from, const std::string &to, std::string &why)
{
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move has been flushed to disk.
    return MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        || failed(why);
}

void RemoveFile(const std::string &path)
{
    DeleteFileW(WideFromUtf8(path).c_str());
}
