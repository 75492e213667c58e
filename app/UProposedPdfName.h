// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The file name proposed for a track's PDF report: the track path with its extension
// replaced by ".pdf" (".pdf" appended when it has none). Only a '.' in its file name part
// (FileNamePart) starts an extension, so a dot in a folder's name is left alone. Bytes are
// kept.
std::string ProposedPdfName(const std::string &trackPath);
