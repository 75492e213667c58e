// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace torvel {

// Where this instance keeps the uploads it is receiving, and how much they may hold.
//
// Several instances may share a data folder: each has an id and holds a lock on
// instances/<id>.lock for as long as it runs, and names its files uploads/upload-<id>-*.
// On start an instance removes every file of an id whose lock no process holds (a crash, a
// SIGKILL), and files of the unnamed kind older versions kept once they are a day old.
//
// The bytes that uploads hold in all, in memory and in files, stay within a budget: a
// client that sends much and holds its last bytes cannot fill the disk or the memory.
class UploadSpace
{
public:
    // Makes dataDir/uploads and dataDir/instances (private to the user), takes this
    // instance's lock and removes what dead instances left. Throws std::runtime_error when
    // the folders cannot be made or the lock not taken.
    UploadSpace(const std::filesystem::path &dataDir, std::size_t budgetBytes);
    // Gives the lock back and removes its file.
    ~UploadSpace();
    UploadSpace(const UploadSpace &) = delete;
    UploadSpace &operator=(const UploadSpace &) = delete;

    const std::filesystem::path &folder() const { return m_uploads; }
    // The start of this instance's file names ("upload-<id>-").
    const std::string &filePrefix() const { return m_prefix; }

    // Takes `bytes` of the budget; false, taking nothing, when they are not there.
    bool reserve(std::size_t bytes);
    void release(std::size_t bytes);
    // True while `bytes` more would fit.
    bool hasRoomFor(std::size_t bytes) const;
    std::size_t held() const { return m_held; }

    // Whether an upload's file can be made now (the folder made again when it is gone);
    // else why not: the health check's part of the uploads, which shows a failure of the
    // service's own in keeping an upload (no descriptor, no folder) while it lasts.
    std::optional<std::string> problem();

private:
    void removeWhatDeadInstancesLeft() const;

    std::filesystem::path m_uploads;
    std::filesystem::path m_instances;
    std::filesystem::path m_lockFile;
    std::string m_prefix;
    int m_lockFd = -1;
    const std::size_t m_budget;
    std::atomic<std::size_t> m_held {0};
};

// A folder for the service's user alone, also when it was there before with a wider mode;
// throws std::runtime_error when it cannot be made.
void makePrivateFolder(const std::filesystem::path &folder);

} // namespace torvel
