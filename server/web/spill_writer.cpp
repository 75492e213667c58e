// SPDX-License-Identifier: MIT
#include "spill_writer.h"

#include "work_pool.h"

#include <cerrno>
#include <system_error>

namespace torvel {

namespace {
// Jobs are one per file at a time, files one per upload: the uploads' own bound holds them.
constexpr std::size_t kQueuedFiles = std::size_t {1} << 20;
} // namespace

// Runs a WorkPool of writer threads that move each File's queued blocks into a TempFile; a thread
// count of 0 is taken as 1. push schedules writeQueued only when no job for that file runs, so
// m_writing marks the one job per file and blocks are written in order. ready stores a resume
// callback above kMaxQueuedBytes, and writeQueued calls it once the queue shrinks. finish waits on
// m_drained for the job to end, and discard leaves removal to a writer thread.
SpillWriter::SpillWriter(std::size_t threads)
    : m_pool(std::make_unique<WorkPool>(threads == 0 ? 1 : threads, kQueuedFiles))
{ }

SpillWriter::~SpillWriter()
{
    m_pool->finishQueued(); // the files of uploads let go last are removed too
}

std::shared_ptr<SpillWriter::File> SpillWriter::begin(const std::filesystem::path &folder,
                                                      const std::string &prefix)
{
    return std::make_shared<File>(*this, folder, prefix);
}

void SpillWriter::schedule(const std::shared_ptr<File> &file)
{
    // When the pool refuses the job, the file is put in the state an ended job leaves: not
    // writing, failed with ECANCELED, waiters woken, and any pending resume called outside the
    // lock.
    if (!m_pool->trySubmit([file] { file->writeQueued(); })) {
        // Stopping: the file goes unwritten, and its upload fails.
        std::function<void()> resume;
        {
            std::lock_guard lock(file->m_mutex);
            file->m_writing = false;
            file->m_error = ECANCELED;
            resume = std::move(file->m_resume);
            file->m_resume = nullptr;
            file->m_drained.notify_all();
        }
        if (resume)
            resume();
    }
}

SpillWriter::File::File(SpillWriter &writer, std::filesystem::path folder, std::string prefix)
    : m_writer(writer), m_folder(std::move(folder)), m_prefix(std::move(prefix))
{ }

void SpillWriter::File::push(std::string block)
{
    bool start = false;
    {
        std::lock_guard lock(m_mutex);
        m_queuedBytes += block.size();
        m_blocks.push_back(std::move(block));
        // Only the push that finds no job running schedules one; later pushes join the queue that
        // job is draining.
        start = !m_writing;
        m_writing = true;
    }
    if (start)
        m_writer.schedule(shared_from_this());
}

bool SpillWriter::File::ready(const std::function<void()> &resume)
{
    std::lock_guard lock(m_mutex);
    // An error also counts as ready, so a failed file never holds the reader back; its blocks are
    // then dropped unwritten.
    if (m_queuedBytes < kMaxQueuedBytes || m_error != 0)
        return true;
    m_resume = resume;
    return false;
}

// On a writer thread, until nothing is queued.
void SpillWriter::File::writeQueued()
{
    while (true) {
        std::string block;
        std::function<void()> resume;
        {
            std::unique_lock lock(m_mutex);
            // Discarding cuts the queue short: blocks still waiting are dropped.
            if (m_blocks.empty() || m_discarded) {
                m_blocks.clear();
                m_queuedBytes = 0;
                m_writing = false;
                resume = std::move(m_resume);
                m_resume = nullptr;
                if (m_discarded)
                    m_file.reset(); // removed here, not on the thread that let it go
                m_drained.notify_all();
                lock.unlock();
                if (resume)
                    resume();
                return;
            }
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
        }
        int error = 0;
        // The TempFile is made at the first block. A failure to make it becomes the file's error,
        // and later blocks are skipped.
        if (!m_file && m_error == 0) {
            try {
                m_file = std::make_unique<TempFile>(m_folder, m_prefix);
            } catch (const std::system_error &e) {
                error = e.code().value();
            }
        }
        if (m_file && m_error == 0 && !m_file->write(block.data(), block.size()))
            error = m_file->error();
        {
            std::lock_guard lock(m_mutex);
            if (error != 0 && m_error == 0)
                m_error = error;
            m_queuedBytes -= block.size();
            // The reader resumes as soon as the queue drops below the bound. For example, writing
            // 64 KiB of 520 KiB queued leaves 456 KiB, which is below 512 KiB.
            if (m_resume && (m_queuedBytes < kMaxQueuedBytes || m_error != 0)) {
                resume = std::move(m_resume);
                m_resume = nullptr;
            }
        }
        if (resume)
            resume();
    }
}

bool SpillWriter::File::finish()
{
    std::unique_lock lock(m_mutex);
    m_drained.wait(lock, [this] { return !m_writing; });
    if (m_error == 0 && m_file && !m_file->close())
        m_error = m_file->error();
    // Also false when no block was ever pushed, since then no file was made.
    return m_error == 0 && m_file;
}

void SpillWriter::File::discard()
{
    bool start = false;
    {
        std::lock_guard lock(m_mutex);
        m_discarded = true;
        m_resume = nullptr;
        // With no job running and no file made yet, there is nothing to remove, so nothing is
        // scheduled. Otherwise the running job, or the one started here, removes the file.
        start = !m_writing && m_file;
        m_writing = m_writing || start;
    }
    if (start)
        m_writer.schedule(shared_from_this());
}

void SpillWriter::File::remove()
{
    std::lock_guard lock(m_mutex);
    m_file.reset();
}

int SpillWriter::File::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

const std::filesystem::path &SpillWriter::File::path() const
{
    return m_file->path();
}

} // namespace torvel
