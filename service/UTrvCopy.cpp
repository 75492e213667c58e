// SPDX-License-Identifier: MIT
#include "UTrvCopy.h"

#include "UUtf8Path.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

// Writes up to the first NUL, ending every line with CRLF, the last included: "a\nb" becomes
// "a\r\nb\r\n". A final line end adds no empty line.
void WriteTrvCopy(const std::string &answer, std::ostream &out)
{
    const std::size_t end = std::min(answer.find('\0'), answer.size());
    std::size_t i = 0;
    while (i < end && out) {
        std::size_t j = i;
        while (j < end && answer[j] != '\r' && answer[j] != '\n')
            ++j;
        out.write(answer.data() + i, static_cast<std::streamsize>(j - i));
        out.write("\r\n", 2);
        // CR followed by LF is one line end; LF then CR counts as two.
        if (j < end && answer[j] == '\r' && j + 1 < end && answer[j + 1] == '\n')
            ++j;
        i = j + 1;
    }
}

void WriteTrvCopy(const std::string &answer, const std::string &path)
{
    std::ofstream file(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    if (!file)
        throw TTrvCopyError("cannot write \"" + path + "\"");
    WriteTrvCopy(answer, file);
    file.close();
    // Checked after close, so a failure while flushing also throws.
    if (!file)
        throw TTrvCopyError("cannot write \"" + path + "\"");
}
