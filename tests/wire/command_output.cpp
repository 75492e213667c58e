// SPDX-License-Identifier: MIT
#include "command_output.h"

#include <cstdio>

namespace torvel::test {

std::string commandOutput(const std::string &command)
{
    std::string out;
    // popen runs the command through the shell. When it cannot start one, out stays "".
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        // fread gives 0 once the command's output has ended.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

} // namespace torvel::test
