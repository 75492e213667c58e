// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What one download takes in, at most; the defaults are the program's own bounds (the
// window's Save and torvel-analyze), smaller ones serve tests.
struct TDownloadLimits
{
    // Bytes of the report: a larger one fails (a declared length at once, else when the
    // byte past the limit arrives), so an endless answer cannot fill the disk.
    std::uint64_t MaxBytes = std::uint64_t(256) << 20;
    // A transfer slower than one byte a second for this many seconds (nothing arriving at
    // all, or a drip) fails; waiting for the connection itself is the transfer's own limit.
    // On Windows: no data for this many seconds.
    long StallSeconds = 60;
    // Asked about once a second and as data arrives; true ends the download as a failure.
    std::function<bool()> Cancelled;
};

// Fetches url (http or https only, also on redirects; an HTTP error status fails) and
// writes its bytes to path, when they are a PDF report (TPdfReportCheck: the body begins
// with "%PDF-", a Content-Type given is application/pdf); anything else fails. The bytes go
// to a temporary file in path's folder, which replaces path only when the whole transfer
// succeeded: after a failure path is exactly as it was and no temporary file is left. Paths
// are UTF-8. Synchronous. Returns true exactly on success; throws nothing. On failure
// *error, when given, says why. The transfer is libcurl's, and WinHTTP's on Windows
// (UReportTransfer.h); these rules are the same on both.
bool DownloadUrlToFile(const std::string &url, const std::string &path,
                       std::string *error = nullptr, const TDownloadLimits &limits = {});
