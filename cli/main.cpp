// SPDX-License-Identifier: MIT
// torvel-analyze [-v] [--pdf FILE] [--timeout SECONDS] TRACK: one analysis without a window.
// Prints the result page address and the PDF address (one per line, the page's bytes with
// CR and LF percent-encoded, an empty line for a missing one) and exits 0, or prints the
// program's failure text on standard error and exits 1. With --pdf the report is then saved
// to FILE; when that fails (no PDF address, the download, or an answer that is no PDF)
// standard error says why and the exit code is 2. The whole run ends after --timeout
// seconds (default 300) with the failure text and exit code 1; SIGINT and SIGTERM during
// the download remove its partial file before they end the program.
#include "UAnalysis.h"
#include "UArguments.h"
#include "UConstantes.h"
#include "UDownloadFile.h"
#include "UFailureCause.h"
#include "UInterruptions.h"
#include "UOptions.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void writeLine(std::FILE *stream, const std::string &bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fputc('\n', stream);
}

// An address as one line, whatever the page held: CR and LF percent-encoded.
std::string oneLine(const std::string &address)
{
    std::string line;
    line.reserve(address.size());
    for (const char c : address) {
        if (c == '\r')
            line += "%0D";
        else if (c == '\n')
            line += "%0A";
        else
            line += c;
    }
    return line;
}

// The program's text as a terminal shows it: lines ended by LF alone.
std::string terminalLines(std::string text)
{
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

// The report goes through the same download as the window's Save: a failure leaves an
// existing FILE as it was.
int savePdf(const std::string &pdfUrl, const std::string &file, const std::string &expiryText)
{
    if (pdfUrl.empty()) {
        std::cerr << "torvel-analyze: the answer named no PDF report; " << file << " not written\n";
        return 2;
    }
    TDownloadLimits limits;
    limits.Cancelled = &DownloadStopped;
    std::string why;
    BeginDownload();
    const bool saved = DownloadUrlToFile(pdfUrl, file, &why, limits);
    const bool expired = EndDownload();
    if (saved)
        return 0;
    if (expired) {
        std::cerr << expiryText;
        return 1;
    }
    std::cerr << "torvel-analyze: cannot save the PDF report to " << file << ": " << why << "\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    TOptions options;
    switch (ParseOptions(ProgramArguments(argc, argv), options)) {
    case TParseOutcome::Run:
        break;
    case TParseOutcome::Help:
        std::cout << kUsageLine << kHelpBody;
        return 0;
    case TParseOutcome::Version:
        std::cout << "torvel-analyze " TORVEL_VERSION "\n";
        return 0;
    case TParseOutcome::Usage:
        std::cerr << kUsageLine;
        return 2;
    case TParseOutcome::Refused:
        return 2;
    }

    const std::string failure = terminalLines(kAnalysisFailureText) + "\n";
    ArmRunTimeout(options.TimeoutSeconds,
                  failure
                      + (options.Verbose ? "torvel-analyze: no result within "
                                 + std::to_string(options.TimeoutSeconds) + " s\n"
                                         : ""));
    const TAnalysisResult result = Analyze(options.Track, ServiceBaseUrl(), GetTempDir());
    // With -v the cause follows, also after a success that ended early (the copy not written).
    const std::string cause = options.Verbose ? FailureCause(result.FFailure) : std::string();
    if (result.FUrlResultado.empty() && result.FUrlPDF.empty()) {
        std::cerr << failure << cause;
        return 1;
    }
    writeLine(stdout, oneLine(result.FUrlResultado));
    writeLine(stdout, oneLine(result.FUrlPDF));
    std::cerr << cause;
    if (std::fflush(stdout) != 0)
        return 1;
    return options.HavePdf ? savePdf(result.FUrlPDF, options.Pdf, failure) : 0;
}
