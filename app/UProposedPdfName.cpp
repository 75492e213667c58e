// SPDX-License-Identifier: MIT
#include "UProposedPdfName.h"

#include "UFileNamePart.h"

std::string ProposedPdfName(const std::string &trackPath)
{
    std::string name = trackPath;
    const std::string::size_type dot = name.rfind('.');
    // erase drops everything from the last dot on, so "route.v2.gpx" gives "route.v2.pdf". A
    // trailing dot goes too: "t." gives "t.pdf".
    if (dot != std::string::npos && dot >= FileNamePartStart(name))
        name.erase(dot);
    return name + ".pdf";
}
