// SPDX-License-Identifier: MIT
#pragma once

#include "http_types.h"
#include "spill_writer.h"
#include "track.h"
#include "upload_space.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace torvel {

// Keeps the bytes of an upload's "fichero" field as the form is read (http_types.h) and, once
// it has been, reads them. Up to kMemoryBytes are held in memory and never written; a larger
// upload goes to a file of the UploadSpace through the SpillWriter, so that the connection's
// thread never waits for a disk. Every byte held counts against the space's budget until the
// receiver goes. Every way the upload itself can be wrong ends as a ReadError with a Spanish
// message for the answer page, never as an exception; a failure of the service's own (no
// room in the budget, no file, a disk that refuses) is told apart by failure().
class UploadReceiver
{
public:
    static constexpr std::size_t kMemoryBytes = std::size_t {1} << 20;
    static constexpr std::size_t kBlockBytes = std::size_t {256} * 1024;

    enum class Failure {
        None,
        DiskFull, // ENOSPC or the user's quota: 507
        NotKept, // the budget, a descriptor, the folder, another error of the disk: 503
    };

    // expectedBytes: what the upload says it brings (its body's length), to hold memory for
    // at once rather than grow into; 0 when unknown.
    UploadReceiver(UploadSpace &space, SpillWriter &writer, std::size_t expectedBytes = 0);
    // A file left is removed on a writer thread.
    ~UploadReceiver();
    UploadReceiver(const UploadReceiver &) = delete;
    UploadReceiver &operator=(const UploadReceiver &) = delete;

    // The field's bytes. Never waits for a disk, never stops the reading: a failure shows in
    // finish() and failure(), after the client has sent its whole body.
    void write(const char *data, std::size_t size);
    // FormUpload::ready: false while the writer has too much of this upload queued.
    bool ready(const std::function<void()> &resume);

    // Reads what was kept by its content (the file name is only a hint) and removes a file,
    // so that it is gone before the upload is answered; expects form to be the outcome of
    // reading the body into write(). Once only. May wait for the writer.
    ReadResult finish(const FormRead &form, const ReadLimits &limits = uploadReadLimits());
    Failure failure() const { return m_failure; }
    // What the failure was, for the log.
    const std::string &failureDetail() const { return m_failureDetail; }

private:
    ReadResult readKept(const FormRead &form, const ReadLimits &limits);
    void fail(Failure failure, const std::string &detail);
    bool keepSpilled();

    UploadSpace &m_space;
    SpillWriter &m_writer;
    std::string m_memory; // the field's bytes while they fit in memory; then the next block
    std::shared_ptr<SpillWriter::File> m_file; // once they do not
    std::size_t m_bytes = 0; // the field's, all of them
    std::size_t m_reserved = 0; // of the space's budget
    Failure m_failure = Failure::None;
    std::string m_failureDetail;
};

// Spanish messages for the upload's own faults, shown on the answer page.
ReadError uploadError(const std::string &message);

} // namespace torvel
