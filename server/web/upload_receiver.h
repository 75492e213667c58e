// SPDX-License-Identifier: MIT
#pragma once

#include "multipart_reader.h"
#include "temp_file.h"
#include "track.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace torvel {

// Takes one upload's body piece by piece, keeps the "fichero" part in a temporary file and,
// once the body has ended, reads and rates it. Every way the upload can be wrong ends as a
// ReadError with a Spanish message for the answer page, never as an exception.
class UploadReceiver
{
public:
    // contentType: the request's Content-Type header; uploads go into uploadDir. A body
    // longer than maxBodyBytes is refused as it arrives: Content-Length was checked before,
    // but httplib undoes a gzip or brotli Content-Encoding, so the bytes may be many more.
    UploadReceiver(const std::string &contentType, const std::filesystem::path &uploadDir,
                   std::size_t maxBodyBytes);
    ~UploadReceiver();

    // True while reading should go on: also once the body is known to be bad, so that the
    // client gets its answer on a connection it has finished writing to. False only past
    // maxBodyBytes (see overLimit()), where reading on could take without end.
    bool feed(const char *data, std::size_t size);
    bool overLimit() const { return m_bodyBytes > m_maxBodyBytes; }

    // Reads the kept file by its content (the file name is only a hint); expects the body
    // to have ended.
    ReadResult finish(const ReadLimits &limits = {});

private:
    std::optional<ReadError> m_early; // set once the upload is known to be unusable
    std::unique_ptr<TempFile> m_file;
    std::unique_ptr<MultipartReader> m_reader;
    std::size_t m_fileBytes = 0;
    std::size_t m_bodyBytes = 0;
    std::size_t m_maxBodyBytes;
};

// Spanish messages for the upload's own faults, shown on the answer page.
ReadError uploadError(const std::string &message);

} // namespace torvel
