// SPDX-License-Identifier: MIT
#include "UOptions.h"

#include <iostream>

const char kUsageLine[] = "usage: torvel-analyze [-v] [--pdf FILE] [--timeout SECONDS] TRACK\n";

const char kHelpBody[]
    = "Uploads the track file TRACK to the Torvel web service and prints the address of the\n"
      "result page and that of the PDF report, one per line (an empty line for a missing one).\n"
      "\n"
      "  -v                 on failure, also say what failed and where\n"
      "  --pdf FILE         then save the PDF report to FILE\n"
      "  --timeout SECONDS  give up after SECONDS in all, upload and download (default 300)\n"
      "  --help             print this text and exit\n"
      "  --version          print the version and exit\n"
      "\n"
      "Exit status: 0 done; 1 no result (or the time ran out); 2 a usage error, or the report\n"
      "could not be saved.\n";

namespace {

// Whole seconds from 1 to kMaxTimeoutSeconds, digits only.
bool parseSeconds(const std::string &text, unsigned &seconds)
{
    // Empty text, signs or spaces are refused before stoul, which would accept leading spaces or a
    // sign; at most 7 digits keeps stoul from going out of range.
    if (text.empty() || text.size() > 7
        || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(text);
    // "0" is refused here, and so is "1000001", which passes the digit check but exceeds the
    // maximum.
    if (value < 1 || value > kMaxTimeoutSeconds)
        return false;
    seconds = static_cast<unsigned>(value);
    return true;
}

} // namespace

TParseOutcome ParseOptions(const std::vector<std::string> &arguments, TOptions &options)
{
    bool optionsEnded = false;
    bool haveTrack = false;
    const std::size_t argc = arguments.size();
    // Index 0 is the program's name and is skipped.
    for (std::size_t i = 1; i < argc; ++i) {
        const std::string &arg = arguments[i];
        // A lone "-" (size 1), any argument not starting with '-', and everything after "--"
        // counts as the track.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (haveTrack) {
                std::cerr << "torvel-analyze: only one track may be given\n";
                return TParseOutcome::Usage;
            }
            haveTrack = true;
            options.Track = arg;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            return TParseOutcome::Help;
        } else if (arg == "--version") {
            return TParseOutcome::Version;
        } else if (arg == "-v") {
            options.Verbose = true;
        } else if (arg == "--pdf" || arg == "--timeout") {
            // The next argument is taken as the value whatever it looks like: "--pdf -v" saves to
            // a file named "-v".
            if (i + 1 >= argc) {
                std::cerr << "torvel-analyze: " << arg
                          << (arg == "--pdf" ? " needs a file name\n"
                                             : " needs a number of seconds\n");
                return TParseOutcome::Usage;
            }
            // ++i consumes the value so that the loop does not take it as the track.
            const std::string &value = arguments[++i];
            if (arg == "--pdf") {
                options.HavePdf = true;
                // A repeated --pdf or --timeout keeps the last value.
                options.Pdf = value;
            } else if (!parseSeconds(value, options.TimeoutSeconds)) {
                std::cerr << "torvel-analyze: --timeout takes whole seconds from 1 to "
                          << kMaxTimeoutSeconds << ", not \"" << value << "\"\n";
                // A bad value is Refused, not Usage, since its message is already written.
                return TParseOutcome::Refused;
            }
        } else {
            std::cerr << "torvel-analyze: unknown option " << arg << "\n";
            return TParseOutcome::Refused;
        }
    }
    // With no track, for example only "-v", the outcome is Usage.
    return haveTrack ? TParseOutcome::Run : TParseOutcome::Usage;
}
