// SPDX-License-Identifier: MIT
#pragma once

#include "UFileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The file operations of the client, one implementation per system: UFilesPosix.cpp and
// UFilesWindows.cpp (where a UTF-8 path becomes UTF-16 at the call). Paths are UTF-8. No
// descriptor opened here is inherited by a child process. Nothing throws: a failure gives
// false or an empty descriptor, and why gets the system's words for it.

enum class TFileKind { Missing, Folder, Regular, Other };

// What path names, links followed; Missing also when the system cannot tell.
TFileKind KindOfFile(const std::string &path);

// Opens path for reading; opening a FIFO does not wait for a writer.
TFileDescriptor OpenForReading(const std::string &path, std::string &why);

// What an open file is, and its size in bytes.
bool KindAndSize(const TFileDescriptor &file, TFileKind &kind, std::uint64_t &size,
                 std::string &why);

// A shared lock on the whole of file for as long as it stays open: others may read it,
// writers are kept out (POSIX: flock, which cooperating writers ask for; Windows:
// LockFileEx, which every writer meets). False when another holds a lock that excludes it.
bool LockForSharedReading(const TFileDescriptor &file);

// Reads up to size bytes at offset: the count, 0 at the end of the file, -1 on failure.
std::int64_t ReadAt(const TFileDescriptor &file, std::uint64_t offset, char *buffer,
                    std::size_t size, std::string &why);

// Creates path for writing, which must not exist yet; with ordinary permissions (POSIX: 0666
// less the umask). On failure exists tells whether the name was taken.
TFileDescriptor CreateNewFile(const std::string &path, bool &exists, std::string &why);

bool WriteAll(const TFileDescriptor &file, const char *data, std::size_t size, std::string &why);

// Makes the bytes written so far durable (POSIX: fsync; Windows: FlushFileBuffers).
bool FlushToDisk(const TFileDescriptor &file, std::string &why);

// Closes file and reports a failing close, which can mean lost bytes.
bool CloseFile(TFileDescriptor &file, std::string &why);

// Moves from over to in one step of the file system, replacing a file that is there.
bool RenameOver(const std::string &from, const std::string &to, std::string &why);

// Removes the file path; a failure is not reported.
void RemoveFile(const std::string &path);
