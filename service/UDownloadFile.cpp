// SPDX-License-Identifier: MIT
#include "UDownloadFile.h"

#include "UFileDescriptor.h"
#include "UTPdfReportCheck.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const long kMaxRedirects = 15;

struct TCurlEasyDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using TCurlEasy = std::unique_ptr<CURL, TCurlEasyDeleter>;

// curl_global_init is not thread-safe; the first download does it, once.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string errnoText(const std::string &what, const std::string &path, int error)
{
    return what + " " + path + ": " + std::strerror(error);
}

// A temporary file beside the target, so that the final rename stays within one file
// system and is atomic. Created with mode 0666 so the umask gives ordinary permissions.
// Removed on destruction unless committed.
class TTempFile
{
public:
    explicit TTempFile(const std::filesystem::path &target)
    {
        const std::filesystem::path folder
            = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
        std::random_device random;
        for (int attempt = 0; attempt < 100 && !FFile.IsOpen(); ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            FPath = (folder / ("." + target.filename().string() + "." + suffix + ".part")).string();
            FFile.Reset(::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (!FFile.IsOpen() && errno != EEXIST)
                break;
        }
        if (!FFile.IsOpen())
            FError = errnoText("cannot create temporary file", FPath, errno);
        FExists = FFile.IsOpen();
    }
    ~TTempFile()
    {
        FFile.Reset();
        if (FExists && !FCommitted)
            ::unlink(FPath.c_str());
    }
    TTempFile(const TTempFile &) = delete;
    TTempFile &operator=(const TTempFile &) = delete;

    bool isOpen() const { return FFile.IsOpen(); }
    const std::string &error() const { return FError; }

    bool write(const char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(FFile.Get(), data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                FError = errnoText("cannot write", FPath, errno);
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    // Flushes the bytes to disk and renames the file over target; false (with error())
    // when any step fails, the temporary file then being removed by the destructor.
    bool commit(const std::string &target)
    {
        if (::fsync(FFile.Get()) != 0) {
            FError = errnoText("cannot flush", FPath, errno);
            return false;
        }
        // Closed here rather than by the owner: a failing close can mean lost bytes.
        if (::close(FFile.Release()) != 0) {
            FError = errnoText("cannot close", FPath, errno);
            return false;
        }
        if (::rename(FPath.c_str(), target.c_str()) != 0) {
            FError = errnoText("cannot replace", target, errno);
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

// Where the report's bytes go, how many may come, and whether they are a report.
struct TSink
{
    TSink(TTempFile &file, CURL *handle, std::uint64_t maxBytes)
        : File(file), Handle(handle), MaxBytes(maxBytes)
    { }

    TTempFile &File;
    CURL *Handle = nullptr;
    std::uint64_t MaxBytes = 0;
    std::uint64_t Written = 0;
    bool TooLarge = false;
    TPdfReportCheck Check;
    bool TypeChecked = false;
    bool NotPdf = false;
};

// The final answer's Content-Type (libcurl's, after any redirect); false when it is no PDF's.
bool checkContentType(TSink &sink)
{
    if (sink.TypeChecked)
        return true;
    sink.TypeChecked = true;
    char *type = nullptr;
    curl_easy_getinfo(sink.Handle, CURLINFO_CONTENT_TYPE, &type);
    return sink.Check.TakeContentType(type);
}

size_t writeToTempFile(char *data, size_t size, size_t count, void *userData)
{
    auto *sink = static_cast<TSink *>(userData);
    const size_t n = size * count;
    // Returning less than given makes libcurl stop with CURLE_WRITE_ERROR. An answer that is
    // no report stops at its first bytes.
    if (!checkContentType(*sink) || !sink->Check.TakeBytes(data, n)) {
        sink->NotPdf = true;
        return 0;
    }
    if (n > sink->MaxBytes - sink->Written) {
        sink->TooLarge = true;
        return 0;
    }
    sink->Written += n;
    return sink->File.write(data, n) ? n : 0;
}

int askCancelled(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *limits = static_cast<const TDownloadLimits *>(userData);
    // Nonzero makes libcurl stop with CURLE_ABORTED_BY_CALLBACK.
    return limits->Cancelled && limits->Cancelled() ? 1 : 0;
}

// libcurl 7.88 reports success for an answer whose header section is cut short (no body
// then arrives); seeing the blank line that ends the last header block tells them apart.
size_t noteHeaderLine(char *data, size_t size, size_t count, void *userData)
{
    const std::string line(data, size * count);
    *static_cast<bool *>(userData) = line == "\r\n" || line == "\n";
    return size * count;
}

bool download(const std::string &url, const std::string &path, const TDownloadLimits &limits,
              std::string &error)
{
    initCurlOnce();
    TTempFile file {std::filesystem::path(path)};
    if (!file.isOpen()) {
        error = file.error();
        return false;
    }
    TCurlEasy curl(curl_easy_init());
    if (!curl) {
        error = "cannot initialise libcurl";
        return false;
    }
    char curlError[CURL_ERROR_SIZE] = {};
    CURL *h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curlError);
    TSink sink(file, h, limits.MaxBytes);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeToTempFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // At most limits.MaxBytes (256 MiB): a declared length past it is refused before any
    // byte is written, a longer body by writeToTempFile when the byte past it arrives.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::uint64_t>(
                         limits.MaxBytes, std::numeric_limits<curl_off_t>::max())));
    // Below one byte a second for limits.StallSeconds (60 s) gives up.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.StallSeconds);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &askCancelled);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &limits);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    bool headersEnded = false;
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &noteHeaderLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &headersEnded);

    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK) {
        if (result == CURLE_FILESIZE_EXCEEDED || sink.TooLarge)
            error
                = url + ": the report is larger than " + std::to_string(limits.MaxBytes) + " bytes";
        else if (result == CURLE_WRITE_ERROR && sink.NotPdf)
            error = url + ": " + sink.Check.Why();
        else if (result == CURLE_WRITE_ERROR && !file.error().empty())
            error = file.error();
        else if (result == CURLE_ABORTED_BY_CALLBACK)
            error = url + ": download cancelled";
        else
            error = url + ": " + (curlError[0] ? curlError : curl_easy_strerror(result));
        return false;
    }
    if (!headersEnded) {
        error = url + ": the answer ended inside its headers";
        return false;
    }
    // A body too short to tell (an empty one, say) is decided here.
    if (!checkContentType(sink) || !sink.Check.IsReport()) {
        error = url + ": " + sink.Check.Why();
        return false;
    }
    if (!file.commit(path)) {
        error = file.error();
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
