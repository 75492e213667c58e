// SPDX-License-Identifier: MIT
#pragma once

// FIT (the binary files of Garmin and other watches and bike computers), activities and
// courses: the file's header and CRC, its definition and data messages (normal and
// compressed-timestamp headers, either byte order, developer fields passed over), chained
// files one after another. What the messages mean is fit_messages.h's. A damaged file keeps
// the whole records with points read before the damage; without any it is an error.

#include "format_reader.h"

namespace torvel {

class FitReader final : public FormatReader
{
public:
    ReadResult read(std::istream &in, const ReadContext &context) override;
};

// True when head begins like a FIT file: a header of 12 or 14 bytes with ".FIT" at byte 8.
bool looksLikeFit(std::string_view head);

} // namespace torvel
