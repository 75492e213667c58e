// SPDX-License-Identifier: MIT
// The report's transfer over WinHTTP. Its calls are synchronous and run on a thread of
// their own, which owns every WinHTTP handle; the caller's thread takes the answer from it
// piece by piece, hands it on, and asks limits.Cancelled every 100 ms. So the caller can give
// up a transfer that waits for data without waiting itself: the transfer thread ends at its
// next step (by its receive time-out at the latest) and touches nothing of the caller's.
#include "UReportTransfer.h"

#include "UWindowsText.h"

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The transfer thread keeps at most this much of the answer ahead of the caller.
constexpr std::size_t kMaxQueuedBytes = std::size_t(1) << 20;
// Each WinHttpReadData asks for at most this many bytes. Room is checked before a read, so the
// queue can pass kMaxQueuedBytes by less than one piece: with 1 MiB minus 1 queued, one more read
// may bring it to 1 MiB plus 65535.
constexpr std::size_t kPieceSize = 65536;

// What the two threads share; it lives as long as the longer-lived of them.
struct TTransferState
{
    // Guards every field below; both threads lock it for each read or write of them.
    std::mutex Mutex;
    // Notified after every change either thread makes. The transfer thread waits on it for room in
    // the queue or for Abandoned; the caller waits on it, for at most 100 ms, for headers, pieces
    // or the end.
    std::condition_variable Changed;
    // Written by the transfer thread.
    bool HeadersKnown = false;
    // Tells a missing Content-Type from an empty one; when false, the caller hands TakeContentType
    // a null pointer.
    bool HasContentType = false;
    std::string ContentType;
    // One element per successful read, in arrival order; the caller takes the whole deque at once
    // by swapping.
    std::deque<std::string> Pieces;
    // The sum of the sizes in Pieces; the caller sets it back to 0 when it takes them.
    std::size_t QueuedBytes = 0;
    // Set once, by Run, together with End and Why; End and Why mean nothing while this is false.
    bool Ended = false;
    TTransferEnd End = TTransferEnd::Failed;
    std::string Why;
    // Written by the caller.
    bool Abandoned = false;
};

// Closes its WinHTTP handle at scope end and cannot be copied, so each handle is closed once. In
// Fetch, request, connection and session are destroyed in that order, the reverse of their
// declaration.
struct TInternetHandle
{
    HINTERNET Handle = nullptr;
    explicit TInternetHandle(HINTERNET handle) : Handle(handle) { }
    ~TInternetHandle()
    {
        if (Handle)
            WinHttpCloseHandle(Handle);
    }
    TInternetHandle(const TInternetHandle &) = delete;
    TInternetHandle &operator=(const TInternetHandle &) = delete;
};

// Reads GetLastError, so it must run straight after the failing WinHTTP call. The time-out code
// gets its own text because the receive time-out is the stall limit.
std::string lastError()
{
    const DWORD code = GetLastError();
    if (code == ERROR_WINHTTP_TIMEOUT)
        return "no data within the stall limit";
    return SystemErrorText(code);
}

// A header of the answer as UTF-8; false when the answer has none.
bool queryHeader(HINTERNET request, DWORD info, std::string &value)
{
    DWORD bytes = 0;
    // The first call passes no buffer, only to learn the size in bytes.
    WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &bytes, WINHTTP_NO_HEADER_INDEX);
    // Only ERROR_INSUFFICIENT_BUFFER means the header exists; any other outcome, such as an absent
    // header, gives false.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    // One wchar_t more than the reported size leaves room for the terminator WinHTTP writes.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                             WINHTTP_NO_HEADER_INDEX))
        return false;
    // The second call sets bytes to the text's length without the terminator, so this drops it.
    text.resize(bytes / sizeof(wchar_t));
    value = Utf8FromWide(text);
    return true;
}

// Runs on the transfer thread. It keeps its own copies of the address and limits and shares only
// FState with the caller.
class TTransfer
{
public:
    TTransfer(std::shared_ptr<TTransferState> state, std::wstring url, DWORD stallMs,
              std::uint64_t maxBytes)
        : FState(std::move(state)), FUrl(std::move(url)), FStallMs(stallMs), FMaxBytes(maxBytes)
    { }

    // Whatever Fetch ends with is published in one locked step, so the caller sees Ended, End and
    // Why together.
    void Run()
    {
        std::string why;
        const TTransferEnd end = Fetch(why);
        std::lock_guard<std::mutex> lock(FState->Mutex);
        FState->Ended = true;
        FState->End = end;
        FState->Why = why;
        FState->Changed.notify_all();
    }

private:
    TTransferEnd Fetch(std::string &why)
    {
        URL_COMPONENTS parts {};
        parts.dwStructSize = sizeof parts;
        // A nonzero length with a null pointer makes WinHttpCrackUrl point into FUrl instead of
        // copying; the lengths then say how far each part reaches.
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        // A length of 0 means FUrl is read up to its terminator.
        if (!WinHttpCrackUrl(FUrl.c_str(), 0, 0, &parts)) {
            why = "not an address: " + lastError();
            return TTransferEnd::Failed;
        }
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
            why = "only http and https are fetched";
            return TTransferEnd::Failed;
        }
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
        target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

        // The system's WinHTTP proxy setting applies, as the environment's does for libcurl.
        const TInternetHandle session(WinHttpOpen(L"TorvelCalc", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                                  0));
        if (!session.Handle) {
            why = lastError();
            return TTransferEnd::Failed;
        }
        // Resolving and connecting keep WinHTTP's own limits; every wait for data is bounded
        // by the stall limit.
        WinHttpSetTimeouts(session.Handle, 0, 60000, 60000, static_cast<int>(FStallMs));
        // A failed connect leaves request null, so the single check below covers both steps, and
        // GetLastError still holds WinHttpConnect's error.
        const TInternetHandle connection(
            WinHttpConnect(session.Handle, host.c_str(), parts.nPort, 0));
        const TInternetHandle request(
            connection.Handle ? WinHttpOpenRequest(
                connection.Handle, L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                WINHTTP_DEFAULT_ACCEPT_TYPES,
                parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0)
                              : nullptr);
        if (!request.Handle) {
            why = lastError();
            return TTransferEnd::Failed;
        }
        // WinHTTP follows redirects to http and https addresses only.
        DWORD redirects = kMaxReportRedirects;
        WinHttpSetOption(request.Handle, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                         sizeof redirects);
        // Sends a GET with no extra headers or body; WinHttpReceiveResponse blocks until the
        // answer's headers are read or the receive time-out passes.
        if (!WinHttpSendRequest(request.Handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                WINHTTP_NO_REQUEST_DATA, 0, 0, 0)
            || !WinHttpReceiveResponse(request.Handle, nullptr)) {
            why = lastError();
            return TTransferEnd::Failed;
        }
        return ReadAnswer(request.Handle, why);
    }

    TTransferEnd ReadAnswer(HINTERNET request, std::string &why)
    {
        // WINHTTP_QUERY_FLAG_NUMBER makes the status arrive as a DWORD rather than as text.
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                 WINHTTP_NO_HEADER_INDEX)) {
            why = lastError();
            return TTransferEnd::Failed;
        }
        // An error status fails; so does a redirect that was not followed (too many, or to
        // another scheme).
        if (status >= 300) {
            why = "the answer's status is " + std::to_string(status);
            return TTransferEnd::Failed;
        }
        // A Content-Length counts only when it is 1 to 19 digits. Nineteen digits fit in 64 bits,
        // so stoull cannot throw. Anything else leaves hasLength false, which skips both the early
        // size check and the check for a short body.
        std::string length;
        std::uint64_t declared = 0;
        const bool hasLength = queryHeader(request, WINHTTP_QUERY_CONTENT_LENGTH, length)
            && !length.empty() && length.size() <= 19
            && length.find_first_not_of("0123456789") == std::string::npos;
        if (hasLength) {
            declared = std::stoull(length);
            // Only a declared length is compared here, before any byte is read: with a limit of
            // 1000, a Content-Length of 1001 ends as TooLarge.
            if (declared > FMaxBytes)
                return TTransferEnd::TooLarge;
        }
        {
            // Headers are published before the first piece is queued, so the caller can hand on
            // the Content-Type before any byte.
            std::lock_guard<std::mutex> lock(FState->Mutex);
            FState->HasContentType
                = queryHeader(request, WINHTTP_QUERY_CONTENT_TYPE, FState->ContentType);
            FState->HeadersKnown = true;
            FState->Changed.notify_all();
        }
        std::uint64_t received = 0;
        // One buffer serves every read; each piece is copied out of it into the queue.
        std::string piece(kPieceSize, '\0');
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(FState->Mutex);
                // Blocks while the caller is behind by kMaxQueuedBytes or more. Abandoned is seen
                // only here, between reads; a read that is already waiting ends at the receive
                // time-out at the latest.
                FState->Changed.wait(lock, [this] {
                    return FState->Abandoned || FState->QueuedBytes < kMaxQueuedBytes;
                });
                if (FState->Abandoned)
                    return TTransferEnd::Cancelled;
            }
            DWORD n = 0;
            if (!WinHttpReadData(request, piece.data(), static_cast<DWORD>(piece.size()), &n)) {
                why = lastError();
                return TTransferEnd::Failed;
            }
            // A successful read of 0 bytes marks the end of the body.
            if (n == 0)
                break;
            received += n;
            std::lock_guard<std::mutex> lock(FState->Mutex);
            FState->Pieces.emplace_back(piece.data(), n);
            FState->QueuedBytes += n;
            FState->Changed.notify_all();
        }
        // A body shorter than its declared length fails; a longer one is not checked.
        if (hasLength && received < declared) {
            why = "the answer ended after " + std::to_string(received) + " of its "
                + std::to_string(declared) + " bytes";
            return TTransferEnd::Failed;
        }
        return TTransferEnd::Complete;
    }

    // Shared ownership keeps the state alive for whichever thread ends last.
    std::shared_ptr<TTransferState> FState;
    std::wstring FUrl;
    DWORD FStallMs = 0;
    std::uint64_t FMaxBytes = 0;
};

// Wakes a transfer thread that is waiting for room. The caller returns right after calling this
// and reads the state no more.
void abandon(TTransferState &state)
{
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Abandoned = true;
    state.Changed.notify_all();
}

} // namespace

TTransferEnd TransferReport(const std::string &url, const TDownloadLimits &limits,
                            TReportReceiver &receiver, std::string &why)
{
    auto state = std::make_shared<TTransferState>();
    // Stall seconds below 1 count as 1: 0 gives 1000 ms and 60 gives 60000 ms.
    const DWORD stallMs = static_cast<DWORD>(std::max(1L, limits.StallSeconds) * 1000);
    // The lambda owns the TTransfer and the thread is detached, so the caller never joins it and
    // may return while a read is still waiting.
    std::thread([transfer = std::make_shared<TTransfer>(state, WideFromUtf8(url), stallMs,
                                                        limits.MaxBytes)] {
        transfer->Run();
    }).detach();

    // Keeps TakeContentType to a single call, made before the first TakeBytes.
    bool typeGiven = false;
    for (;;) {
        std::deque<std::string> pieces;
        bool headersKnown = false;
        bool hasType = false;
        std::string type;
        bool ended = false;
        TTransferEnd end = TTransferEnd::Failed;
        {
            std::unique_lock<std::mutex> lock(state->Mutex);
            // The predicate includes !typeGiven so that HeadersKnown, which stays true, does not
            // keep waking the loop once the type has been given. Without any event, the wait still
            // ends after 100 ms so Cancelled is asked.
            state->Changed.wait_for(lock, std::chrono::milliseconds(100), [&] {
                return (state->HeadersKnown && !typeGiven) || !state->Pieces.empty()
                    || state->Ended;
            });
            headersKnown = state->HeadersKnown;
            hasType = state->HasContentType;
            type = state->ContentType;
            // Taking every queued piece and zeroing QueuedBytes frees the whole queue; the notify
            // wakes a transfer thread waiting for room.
            pieces.swap(state->Pieces);
            state->QueuedBytes = 0;
            ended = state->Ended;
            end = state->End;
            why = state->Why;
            state->Changed.notify_all();
        }
        // Checked after the pieces are taken but before they are delivered, so a cancel drops
        // them.
        if (limits.Cancelled && limits.Cancelled()) {
            abandon(*state);
            return TTransferEnd::Cancelled;
        }
        // A failed, too large or cancelled end is returned without delivering this round's pieces.
        // A Complete end still delivers them first.
        if (ended && end != TTransferEnd::Complete)
            return end;
        // The transfer thread sets HeadersKnown before it queues any piece, so the type is always
        // given ahead of the first TakeBytes.
        if (headersKnown && !typeGiven) {
            typeGiven = true;
            if (!receiver.TakeContentType(hasType ? type.c_str() : nullptr)) {
                abandon(*state);
                return TTransferEnd::Stopped;
            }
        }
        for (const std::string &piece : pieces)
            if (!receiver.TakeBytes(piece.data(), piece.size())) {
                abandon(*state);
                return TTransferEnd::Stopped;
            }
        // ended was read under the same lock as the swap, so no piece can be left behind when this
        // returns.
        if (ended)
            return TTransferEnd::Complete;
    }
}
