// SPDX-License-Identifier: MIT
#include "UFailureCause.h"

#include "UHttpErrors.h"
#include "UTMultipartBody.h"
#include "UTrvCopy.h"

namespace {

std::string socketStep(TSocketError::TKind step)
{
    // A value outside these cases falls through to the generic line after the switch.
    switch (step) {
    case TSocketError::TKind::Resolve:
        return "the service's host name could not be resolved";
    case TSocketError::TKind::Connect:
        return "the service took no connection";
    case TSocketError::TKind::Send:
        return "the upload could not be sent";
    case TSocketError::TKind::Receive:
        return "the answer could not be received";
    case TSocketError::TKind::Reset:
        return "the service reset the connection";
    case TSocketError::TKind::TimedOut:
        return "no data came in time";
    }
    return "the connection failed";
}

std::string line(const std::string &cause, const std::exception &failure)
{
    // For example "torvel-analyze: the service reset the connection: " followed by the exception's
    // what() text and a newline.
    return "torvel-analyze: " + cause + ": " + failure.what() + "\n";
}

} // namespace

std::string FailureCause(const std::exception_ptr &failure)
{
    // A null pointer gives an empty string, so nothing is printed.
    if (!failure)
        return {};
    try {
        // Rethrowing lets the catch clauses pick by dynamic type; they are tried in order, so a
        // class listed earlier wins over any base class listed after it.
        std::rethrow_exception(failure);
    } catch (const THttpRedirectLimitError &e) {
        return line("too many redirects (" + std::to_string(e.Requests()) + " requests)", e);
    } catch (const THttpProtocolError &e) {
        // For example status 503 gives "a failing status (503)".
        return line("a failing status (" + std::to_string(e.Status()) + ")", e);
    } catch (const THttpConnectionError &e) {
        return line(socketStep(e.Step()), e);
    } catch (const THttpAnswerError &e) {
        return line("the service's answer is broken", e);
    } catch (const THttpAddressError &e) {
        return line("no upload to this address", e);
    } catch (const TTrackFileError &e) {
        return line("the track file cannot be read", e);
    } catch (const TTrvCopyError &e) {
        return line("the copy of the answer was not written", e);
    } catch (const std::exception &e) {
        return line("the analysis failed", e);
    } catch (...) { }
    return "torvel-analyze: the analysis failed\n";
}
