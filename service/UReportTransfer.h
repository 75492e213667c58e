// SPDX-License-Identifier: MIT
#pragma once

#include "UDownloadFile.h"

#include <cstddef>
#include <string>

// The transfer under DownloadUrlToFile, one per system: UReportTransferCurl.cpp (libcurl)
// and UReportTransferWinHttp.cpp (WinHTTP). It fetches; what is kept, and whether it is a
// report, is DownloadUrlToFile's.

// What a transfer hands on of the final answer, on the caller's thread: its Content-Type
// exactly once (also for an empty body), then its body's bytes in order. Each returns false
// to stop the transfer there.
class TReportReceiver
{
public:
    // contentType: nullptr when the answer gives none.
    virtual bool TakeContentType(const char *contentType) = 0;
    virtual bool TakeBytes(const char *data, std::size_t size) = 0;

protected:
    ~TReportReceiver() = default;
};

enum class TTransferEnd {
    Complete, // the whole body arrived and was handed on
    Stopped, // the receiver said false
    TooLarge, // the answer declared a length past limits.MaxBytes; nothing was handed on
    Cancelled, // limits.Cancelled said true
    Failed, // why says what failed
};

// At most this many redirects are followed.
inline constexpr long kMaxReportRedirects = 15;

// GETs url: http and https only, also on redirects; an HTTP error status fails; a transfer
// with no data for limits.StallSeconds fails; limits.Cancelled is asked about once a second
// and as data arrives. Synchronous: returns when the transfer has ended, and hands nothing
// on after that.
TTransferEnd TransferReport(const std::string &url, const TDownloadLimits &limits,
                            TReportReceiver &receiver, std::string &why);
