// SPDX-License-Identifier: MIT
#include "UFileNamePart.h"

std::string::size_type FileNamePartStart(const std::string &path)
{
    // For "C:\a/b.gpx" the last separator, '/', is at 4, so the name starts at 5: "b.gpx".
    const std::string::size_type last = path.find_last_of("\\:/");
    return last == std::string::npos ? 0 : last + 1;
}

std::string FileNamePart(const std::string &path)
{
    return path.substr(FileNamePartStart(path));
}
