// SPDX-License-Identifier: MIT
#include "UTrvCopy.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

std::string TrvCopyText(const std::string &answer)
{
    const void *nul = std::memchr(answer.data(), '\0', answer.size());
    const std::size_t end = nul
        ? static_cast<std::size_t>(static_cast<const char *>(nul) - answer.data())
        : answer.size();
    std::string out;
    out.reserve(end + end / 16 + 2);
    std::size_t i = 0;
    while (i < end) {
        std::size_t j = i;
        while (j < end && answer[j] != '\r' && answer[j] != '\n')
            ++j;
        out.append(answer, i, j - i);
        out += "\r\n";
        if (j < end && answer[j] == '\r' && j + 1 < end && answer[j + 1] == '\n')
            ++j;
        i = j + 1;
    }
    return out;
}

void WriteTrvCopy(const std::string &answer, const std::string &path)
{
    const std::string text = TrvCopyText(answer);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        throw std::runtime_error("cannot write \"" + path + "\"");
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file)
        throw std::runtime_error("cannot write \"" + path + "\"");
}
