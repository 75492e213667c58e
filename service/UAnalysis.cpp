// SPDX-License-Identifier: MIT
#include "UAnalysis.h"

#include "UFiles.h"
#include "UParsePage.h"
#include "UTrvCopy.h"

#include <exception>

namespace {

std::string trimControls(const std::string &s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

// Anything that exists and is not a folder counts as a file, as for the track pickers.
bool fileExists(const std::string &path)
{
    if (path.empty())
        return false;
    const TFileKind kind = KindOfFile(path);
    return kind != TFileKind::Missing && kind != TFileKind::Folder;
}

void analyzeStepByStep(const std::string &trackPath, const std::string &baseUrl,
                       const std::string &tempDir, TAnalysisConnection &connection,
                       TAnalysisResult &result)
{
    const std::string path = trimControls(trackPath);
    std::string answer;
    if (fileExists(path)) {
        connection.FStream = std::make_unique<TMultipartBody>();
        connection.FStream->AddFile("fichero", path, "file");
        try {
            answer = connection.FHTTP.Post(baseUrl + "prebabel_e.asp", *connection.FStream);
        } catch (const THttpRedirectLimitError &) {
            // The answer stays empty, and "trv.html" is written all the same.
            result.FFailure = std::current_exception();
        }
    }
    // The answer is held once: read where it lies, moved into the result, copied to the
    // file on the way out.
    std::string pdfUrl;
    ParsePage(answer, baseUrl, result.FUrlResultado, pdfUrl);
    result.FUrlPDF = std::move(pdfUrl);
    result.FPagina = std::move(answer);
    WriteTrvCopy(result.FPagina, tempDir + "trv.html");
}

} // namespace

std::string TAnalysisResult::ErrorMessage() const
{
    if (!FFailure)
        return {};
    try {
        std::rethrow_exception(FFailure);
    } catch (const std::exception &e) {
        return *e.what() ? e.what() : "unknown failure";
    } catch (...) { }
    return "unknown failure";
}

TAnalysisResult Analyze(const std::string &trackPath, const std::string &baseUrl,
                        const std::string &tempDir, TAnalysisConnection &connection)
{
    TAnalysisResult result;
    try {
        analyzeStepByStep(trackPath, baseUrl, tempDir, connection, result);
    } catch (...) {
        result.FFailure = std::current_exception();
    }
    return result;
}

TAnalysisResult Analyze(const std::string &trackPath, const std::string &baseUrl,
                        const std::string &tempDir)
{
    TAnalysisConnection connection;
    return Analyze(trackPath, baseUrl, tempDir, connection);
}
