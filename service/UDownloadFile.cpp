// SPDX-License-Identifier: MIT
// The rules of the report's download, the same on every system: a temporary file beside the
// target, the bounds, the PDF check, the rename over the target only on success. The
// transfer itself is UReportTransfer.h's.
#include "UDownloadFile.h"

#include "UFiles.h"
#include "UReportTransfer.h"
#include "UTPdfReportCheck.h"
#include "UUtf8Path.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <random>
#include <string>

namespace {

// A temporary file beside the target, so that the final rename stays within one file
// system and is one step. Removed on destruction unless committed.
class TTempFile
{
public:
    explicit TTempFile(const std::string &target)
    {
        const std::filesystem::path targetPath = PathFromUtf8(target);
        const std::filesystem::path folder
            = targetPath.has_parent_path() ? targetPath.parent_path() : std::filesystem::path(".");
        std::random_device random;
        std::string why;
        for (int attempt = 0; attempt < 100 && !FFile.IsOpen(); ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            FPath = Utf8FromPath(
                folder
                / PathFromUtf8("." + Utf8FromPath(targetPath.filename()) + "." + suffix + ".part"));
            bool exists = false;
            FFile = CreateNewFile(FPath, exists, why);
            if (!FFile.IsOpen() && !exists)
                break;
        }
        if (!FFile.IsOpen())
            FError = "cannot create temporary file " + FPath + ": " + why;
        FExists = FFile.IsOpen();
    }
    ~TTempFile()
    {
        FFile.Reset();
        if (FExists && !FCommitted)
            RemoveFile(FPath);
    }
    TTempFile(const TTempFile &) = delete;
    TTempFile &operator=(const TTempFile &) = delete;

    bool IsOpen() const { return FFile.IsOpen(); }
    const std::string &Error() const { return FError; }

    bool Write(const char *data, std::size_t size)
    {
        std::string why;
        if (WriteAll(FFile, data, size, why))
            return true;
        FError = "cannot write " + FPath + ": " + why;
        return false;
    }

    // Flushes the bytes to disk and renames the file over target; false (with Error())
    // when any step fails, the temporary file then being removed by the destructor.
    bool Commit(const std::string &target)
    {
        std::string why;
        if (!FlushToDisk(FFile, why)) {
            FError = "cannot flush " + FPath + ": " + why;
            return false;
        }
        // Closed here rather than by the owner: a failing close can mean lost bytes.
        if (!CloseFile(FFile, why)) {
            FError = "cannot close " + FPath + ": " + why;
            return false;
        }
        if (!RenameOver(FPath, target, why)) {
            FError = "cannot replace " + target + ": " + why;
            return false;
        }
        FCommitted = true;
        return true;
    }

private:
    std::string FPath;
    std::string FError;
    TFileDescriptor FFile;
    bool FExists = false;
    bool FCommitted = false;
};

// Where the report's bytes go: to the temporary file while they may be a report and stay
// within the bound.
class TReportWriter final : public TReportReceiver
{
public:
    TReportWriter(TTempFile &file, std::uint64_t maxBytes) : FFile(file), FMaxBytes(maxBytes) { }

    bool TakeContentType(const char *contentType) override
    {
        FNotPdf = !FCheck.TakeContentType(contentType);
        return !FNotPdf;
    }

    bool TakeBytes(const char *data, std::size_t size) override
    {
        // An answer that is no report stops at its first bytes.
        if (!FCheck.TakeBytes(data, size)) {
            FNotPdf = true;
            return false;
        }
        // At most limits.MaxBytes (256 MiB): the byte past it stops the transfer.
        if (size > FMaxBytes - FWritten) {
            FTooLarge = true;
            return false;
        }
        FWritten += size;
        return FFile.Write(data, size);
    }

    bool IsReport() const { return FCheck.IsReport(); }
    // Why the writer stopped the transfer, or why what arrived is no report.
    std::string Why(const std::string &url) const
    {
        if (FTooLarge)
            return url + ": the report is larger than " + std::to_string(FMaxBytes) + " bytes";
        if (FNotPdf || !FCheck.IsReport())
            return url + ": " + FCheck.Why();
        return FFile.Error();
    }

private:
    TTempFile &FFile;
    std::uint64_t FMaxBytes = 0;
    std::uint64_t FWritten = 0;
    TPdfReportCheck FCheck;
    bool FNotPdf = false;
    bool FTooLarge = false;
};

bool download(const std::string &url, const std::string &path, const TDownloadLimits &limits,
              std::string &error)
{
    TTempFile file(path);
    if (!file.IsOpen()) {
        error = file.Error();
        return false;
    }
    TReportWriter writer(file, limits.MaxBytes);
    std::string why;
    switch (TransferReport(url, limits, writer, why)) {
    case TTransferEnd::Complete:
        break;
    case TTransferEnd::Stopped:
        error = writer.Why(url);
        return false;
    case TTransferEnd::TooLarge:
        error = url + ": the report is larger than " + std::to_string(limits.MaxBytes) + " bytes";
        return false;
    case TTransferEnd::Cancelled:
        error = url + ": download cancelled";
        return false;
    case TTransferEnd::Failed:
        error = url + ": " + why;
        return false;
    }
    // A body too short to tell, an empty one say, is decided here.
    if (!writer.IsReport()) {
        error = writer.Why(url);
        return false;
    }
    if (!file.Commit(path)) {
        error = file.Error();
        return false;
    }
    return true;
}

} // namespace

bool DownloadUrlToFile(const std::string &url, const std::string &path, std::string *error,
                       const TDownloadLimits &limits)
{
    try {
        std::string why;
        const bool ok = download(url, path, limits, why);
        if (!ok && error)
            *error = why;
        return ok;
    } catch (const std::exception &e) {
        try {
            if (error)
                *error = e.what();
        } catch (...) { // no memory for the message either: the result still tells
        }
    } catch (...) { }
    return false;
}
