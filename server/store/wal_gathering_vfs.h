// SPDX-License-Identifier: MIT
#pragma once

// SQLite writes each frame of the WAL with two calls, its 24-byte header and then its page:
// some 26 system calls for the commit of one upload, each of which takes the file's lock in
// the kernel, while every other write waits for the commit. This VFS, over the system's
// default one, gathers the writes that extend the WAL one after another and writes them with
// one call once the commit's last frame is whole, or whenever kMaxGatheredBytes are gathered.
// Whatever could see the file before (a read, a flush, its size, a truncation, a file
// control, a write elsewhere in it, its close) first writes what was gathered, and fails as
// that write fails; a write over frames written before (a page written again in its
// transaction, the headers whose checksums SQLite then mends) goes at once. Other connections
// read a frame only after the commit that wrote it, so they never miss one. Every other file
// goes to the default VFS untouched.

#include <cstddef>

namespace torvel {

// No more than SQLite itself asks to write at once (its largest page): the default VFS writes
// no more in one call.
constexpr std::size_t kMaxGatheredBytes = std::size_t(64) << 10;

// The VFS's name for sqlite3_open_v2, registered on the first call (thread-safe); nullptr
// (SQLite's default) when it could not be.
const char *walGatheringVfs();

} // namespace torvel
