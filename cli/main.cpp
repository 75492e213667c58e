// SPDX-License-Identifier: MIT
// torvel-analyze [-v] [--pdf FILE] TRACK: one analysis without a window. Prints the result
// page address and the PDF address (one per line, the page's bytes, an empty line for a
// missing one) and exits 0, or prints the program's failure text on standard error and
// exits 1. With --pdf the report is then saved to FILE; when that fails (no PDF address, or
// the download) standard error says why and the exit code is 2.
#include "UAnalisis.h"
#include "UConstantes.h"
#include "UDownloadFile.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

struct TOptions
{
    bool Verbose = false;
    bool HaveTrack = false;
    std::string Track;
    bool HavePdf = false;
    std::string Pdf;
};

int usage()
{
    std::cerr << "usage: torvel-analyze [-v] [--pdf FILE] TRACK\n";
    return 2;
}

// Returns false on a usage error. New options go into this loop.
bool parseOptions(int argc, char **argv, TOptions &options)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "-v") {
            options.Verbose = true;
        } else if (!optionsEnded && arg == "--pdf") {
            if (i + 1 >= argc) {
                std::cerr << "torvel-analyze: --pdf needs a file name\n";
                return false;
            }
            options.HavePdf = true;
            options.Pdf = argv[++i];
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "torvel-analyze: unknown option " << arg << "\n";
            return false;
        } else if (!options.HaveTrack) {
            options.HaveTrack = true;
            options.Track = arg;
        } else {
            std::cerr << "torvel-analyze: only one track may be given\n";
            return false;
        }
    }
    return options.HaveTrack;
}

void writeLine(std::FILE *stream, const std::string &bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fputc('\n', stream);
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
int savePdf(const std::string &urlPDF, const std::string &file)
{
    if (urlPDF.empty()) {
        std::cerr << "torvel-analyze: the answer named no PDF report; " << file << " not written\n";
        return 2;
    }
    std::string why;
    if (!DownloadUrlToFile(urlPDF, file, &why)) {
        std::cerr << "torvel-analyze: cannot save the PDF report to " << file << ": " << why
                  << "\n";
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    TOptions options;
    if (!parseOptions(argc, argv, options))
        return usage();

    const TResultadoAnalisis result = Analizar(options.Track, ServiceBaseUrl(), GetTempDir());
    const std::string &error = result.FMensajeError;
    if (result.FUrlResultado.empty() && result.FUrlPDF.empty()) {
        writeLine(stderr, terminalLines(kAnalysisFailureText));
        if (options.Verbose && !error.empty())
            writeLine(stderr, error);
        return 1;
    }
    writeLine(stdout, result.FUrlResultado);
    writeLine(stdout, result.FUrlPDF);
    if (options.Verbose && !error.empty())
        writeLine(stderr, error);
    if (std::fflush(stdout) != 0)
        return 1;
    return options.HavePdf ? savePdf(result.FUrlPDF, options.Pdf) : 0;
}
