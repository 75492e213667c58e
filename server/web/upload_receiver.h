// SPDX-License-Identifier: MIT
#pragma once

#include "http_types.h"
#include "temp_file.h"
#include "track.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace torvel {

// Keeps the bytes of an upload's "fichero" field in a temporary file as the form is read
// (http_types.h) and, once it has been, reads and rates them. Every way the upload can be
// wrong ends as a ReadError with a Spanish message for the answer page, never as an exception.
class UploadReceiver
{
public:
    // The file goes into uploadDir and is removed by finish(), or else with the receiver.
    explicit UploadReceiver(const std::filesystem::path &uploadDir);
    ~UploadReceiver();
    UploadReceiver(const UploadReceiver &) = delete;
    UploadReceiver &operator=(const UploadReceiver &) = delete;

    // The field's bytes, kept in the file. It never stops the reading: a disk that refuses
    // them shows in finish() and diskFull(), after the client has sent its whole body.
    void write(const char *data, std::size_t size);
    // True when the disk had no room for the file (ENOSPC, or the user's quota).
    bool diskFull() const { return m_diskFull; }

    // Reads the kept file by its content (the file name is only a hint) and removes it, so
    // that it is gone before the upload is answered; expects form to be the outcome of
    // reading the body into write(). Once only.
    ReadResult finish(const FormRead &form, const ReadLimits &limits = {});

private:
    ReadResult readKept(const FormRead &form, const ReadLimits &limits);
    void noteFailure(int error);

    std::unique_ptr<TempFile> m_file; // none when it could not be created
    std::size_t m_fileBytes = 0;
    bool m_writeFailed = false;
    bool m_diskFull = false;
};

// Spanish messages for the upload's own faults, shown on the answer page.
ReadError uploadError(const std::string &message);

} // namespace torvel
