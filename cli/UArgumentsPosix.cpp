// SPDX-License-Identifier: MIT
#include "UArguments.h"

std::vector<std::string> ProgramArguments(int argc, char **argv)
{
    // Copies every argv string byte for byte, the program's name first.
    return std::vector<std::string>(argv, argv + argc);
}
