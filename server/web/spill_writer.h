// SPDX-License-Identifier: MIT
#pragma once

#include "temp_file.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace torvel {

class WorkPool;

// The writing of uploads too large to be held in memory, on threads of its own, so that no
// connection thread waits for a disk: an upload hands its bytes over in blocks, which are
// written to its file in order while the connection goes on reading, and it stops reading
// while more than kMaxQueuedBytes wait (the engine's FormUpload::ready).
class SpillWriter
{
public:
    class File;

    static constexpr std::size_t kMaxQueuedBytes = std::size_t {512} * 1024;

    explicit SpillWriter(std::size_t threads);
    // Writes what is queued, then joins its threads.
    ~SpillWriter();
    SpillWriter(const SpillWriter &) = delete;
    SpillWriter &operator=(const SpillWriter &) = delete;

    // A new file in `folder`, its name beginning with `prefix`, made on a writer thread when
    // its first block is written.
    std::shared_ptr<File> begin(const std::filesystem::path &folder, const std::string &prefix);

private:
    friend class File;
    void schedule(const std::shared_ptr<File> &file);

    std::unique_ptr<WorkPool> m_pool;
};

// One upload's file as the writer makes it. Thread-safe.
class SpillWriter::File : public std::enable_shared_from_this<SpillWriter::File>
{
public:
    File(SpillWriter &writer, std::filesystem::path folder, std::string prefix);

    // Queues a block to be written after those queued before.
    void push(std::string block);
    // True while fewer than kMaxQueuedBytes wait; else `resume` is called once, from a
    // writer thread, when they have gone below.
    bool ready(const std::function<void()> &resume);
    // Waits until every block is written and closes the file; false when making or writing
    // it failed (error() says why). Expects no more push().
    bool finish();
    // The file and what is queued for it go, on a writer thread; expects no more calls.
    void discard();
    // The file goes now, on the calling thread; expects finish() to have returned.
    void remove();

    int error() const;
    const std::filesystem::path &path() const; // once finish() returned true

private:
    friend class SpillWriter;
    void writeQueued();

    SpillWriter &m_writer;
    const std::filesystem::path m_folder;
    const std::string m_prefix;
    mutable std::mutex m_mutex;
    std::condition_variable m_drained;
    std::deque<std::string> m_blocks;
    std::size_t m_queuedBytes = 0;
    bool m_writing = false; // a writer thread is at it
    bool m_discarded = false;
    std::function<void()> m_resume;
    std::unique_ptr<TempFile> m_file;
    int m_error = 0;
};

} // namespace torvel
