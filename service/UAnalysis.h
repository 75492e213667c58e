// SPDX-License-Identifier: MIT
#pragma once

#include "UTHttpClient.h"
#include "UTMultipartBody.h"

#include <exception>
#include <memory>
#include <string>

// What one analysis gives. The analysis result: FPagina, the body of the service's answer
// exactly as received (empty when no request was made, the request failed or the redirect
// limit ended it); FUrlResultado and FUrlPDF, the result page and PDF report addresses
// found in it (empty when none was found). FFailure: why the analysis gave no answer or
// ended early, null when nothing went wrong; rethrown, it is caught by the class of its
// cause: a THttpError of the post (UHttpErrors.h), TTrackFileError, TTrvCopyError, or
// another std::exception.
struct TAnalysisResult
{
    std::string FPagina;
    std::string FUrlResultado;
    std::string FUrlPDF;
    std::exception_ptr FFailure;

    // FFailure's text (what failed and where), empty when there is none.
    std::string ErrorMessage() const;
};

// The HTTP client and the form body of one analysis. As long as they live, a connection that
// the service kept alive stays open, and so does the track file, under a shared lock (other
// programs can read it, cooperating writers are kept out).
struct TAnalysisConnection
{
    THttpClient FHTTP;
    std::unique_ptr<TMultipartBody> FStream; // null until the body is built
};

// One analysis of the track file trackPath by the Torvel web service at baseUrl (ending in
// "/"). In this order: the path is trimmed of characters of code 0 to 32 at both ends; if
// it names an existing file (not a folder), it is posted unchanged as the form field
// "fichero" to baseUrl + "prebabel_e.asp", redirects followed, and the final answer's body
// is the answer text, otherwise that text is empty; the two addresses are read out of it;
// a copy of it is written to tempDir + "trv.html" (tempDir ends in a
// separator). Throws nothing: a failure ends these steps where it happens, the fields set
// until then stand and FFailure holds it. A redirect limit that ends the post is no answer:
// the steps go on with an empty one, and FFailure tells why it is empty. Uses connection's client
// and leaves the body in it, so the caller decides how long both are kept.
TAnalysisResult Analyze(const std::string &trackPath, const std::string &baseUrl,
                        const std::string &tempDir, TAnalysisConnection &connection);

// The same with a client and body of its own, released when it returns.
TAnalysisResult Analyze(const std::string &trackPath, const std::string &baseUrl,
                        const std::string &tempDir);
