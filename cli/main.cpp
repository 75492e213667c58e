// SPDX-License-Identifier: MIT
// torvel-analyze [-v] TRACK: one analysis without a window. Prints the result page address
// and the PDF address (one per line, the page's bytes, an empty line for a missing one) and
// exits 0, or prints the program's failure text on standard error and exits 1.
#include "UTWebThread.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

const char kFailureText[] = "Se ha producido un error al analizar el track.\n"
                            "Es posible que no tenga acceso a internet o que el fichero de "
                            "track sea incorrecto.\n";

struct TOptions
{
    bool Verbose = false;
    bool HaveTrack = false;
    std::string Track;
};

int usage()
{
    std::cerr << "usage: torvel-analyze [-v] TRACK\n";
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

} // namespace

int main(int argc, char **argv)
{
    TOptions options;
    if (!parseOptions(argc, argv, options))
        return usage();

    QCoreApplication app(argc, argv);
    TWebThread worker(options.Track);
    std::string urlResultado, urlPDF, error;
    worker.OnTerminate = [&](TWebThread *finished) {
        urlResultado = finished->UrlResultado();
        urlPDF = finished->UrlPDF();
        error = finished->ErrorMessage();
        QCoreApplication::quit();
    };
    worker.Resume();
    app.exec();
    worker.wait();

    if (urlResultado.empty() && urlPDF.empty()) {
        std::fputs(kFailureText, stderr);
        if (options.Verbose && !error.empty())
            writeLine(stderr, error);
        return 1;
    }
    writeLine(stdout, urlResultado);
    writeLine(stdout, urlPDF);
    if (options.Verbose && !error.empty())
        writeLine(stderr, error);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
