// SPDX-License-Identifier: MIT
// The report's transfer over libcurl's easy interface.
#include "UReportTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

namespace {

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

// The receiver and what the transfer has handed it.
struct TDelivery
{
    CURL *Handle = nullptr;
    TReportReceiver *Receiver = nullptr;
    const TDownloadLimits *Limits = nullptr;
    bool TypeGiven = false;
    bool Stopped = false;
    bool HeadersEnded = false;
};

// The final answer's Content-Type (libcurl's, after any redirect), once.
bool giveContentType(TDelivery &delivery)
{
    if (delivery.TypeGiven)
        return true;
    delivery.TypeGiven = true;
    char *type = nullptr;
    curl_easy_getinfo(delivery.Handle, CURLINFO_CONTENT_TYPE, &type);
    return delivery.Receiver->TakeContentType(type);
}

size_t deliverBytes(char *data, size_t size, size_t count, void *userData)
{
    auto *delivery = static_cast<TDelivery *>(userData);
    const size_t n = size * count;
    // Returning less than given makes libcurl stop with CURLE_WRITE_ERROR.
    if (!giveContentType(*delivery) || !delivery->Receiver->TakeBytes(data, n)) {
        delivery->Stopped = true;
        return 0;
    }
    return n;
}

int askCancelled(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const TDownloadLimits *limits = static_cast<TDelivery *>(userData)->Limits;
    // Nonzero makes libcurl stop with CURLE_ABORTED_BY_CALLBACK.
    return limits->Cancelled && limits->Cancelled() ? 1 : 0;
}

// libcurl 7.88 reports success for an answer whose header section is cut short (no body
// then arrives); seeing the blank line that ends the last header block tells them apart.
size_t noteHeaderLine(char *data, size_t size, size_t count, void *userData)
{
    const std::string line(data, size * count);
    static_cast<TDelivery *>(userData)->HeadersEnded = line == "\r\n" || line == "\n";
    return size * count;
}

} // namespace

TTransferEnd TransferReport(const std::string &url, const TDownloadLimits &limits,
                            TReportReceiver &receiver, std::string &why)
{
    initCurlOnce();
    TCurlEasy curl(curl_easy_init());
    if (!curl) {
        why = "cannot initialise libcurl";
        return TTransferEnd::Failed;
    }
    char curlError[CURL_ERROR_SIZE] = {};
    CURL *h = curl.get();
    TDelivery delivery;
    delivery.Handle = h;
    delivery.Receiver = &receiver;
    delivery.Limits = &limits;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxReportRedirects);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &deliverBytes);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &delivery);
    // A declared length past limits.MaxBytes is refused before any byte is handed on.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::uint64_t>(
                         limits.MaxBytes, std::numeric_limits<curl_off_t>::max())));
    // Below one byte a second for limits.StallSeconds (60 s) gives up.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.StallSeconds);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &askCancelled);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &delivery);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &noteHeaderLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &delivery);

    const CURLcode result = curl_easy_perform(h);
    if (result == CURLE_WRITE_ERROR && delivery.Stopped)
        return TTransferEnd::Stopped;
    if (result == CURLE_FILESIZE_EXCEEDED)
        return TTransferEnd::TooLarge;
    if (result == CURLE_ABORTED_BY_CALLBACK)
        return TTransferEnd::Cancelled;
    if (result != CURLE_OK) {
        why = curlError[0] ? curlError : curl_easy_strerror(result);
        return TTransferEnd::Failed;
    }
    if (!delivery.HeadersEnded) {
        why = "the answer ended inside its headers";
        return TTransferEnd::Failed;
    }
    // An empty body gave no bytes, and so no Content-Type yet.
    return giveContentType(delivery) ? TTransferEnd::Complete : TTransferEnd::Stopped;
}
