// SPDX-License-Identifier: MIT
#pragma once

// KMZ: a ZIP archive (minizip) whose main document, doc.kml at its root or else its first
// .kml entry, is read as KML (kml_reader.h). The entry's declared size, what it decodes to
// and its compression ratio are bounded, so that an archive bomb is refused before it is
// decoded.

#include "format_reader.h"

#include <cstdint>
#include <string_view>

namespace torvel {

class KmzReader final : public FormatReader
{
public:
    // Entries looked at for the main document: a KMZ holds a document and a few pictures.
    static constexpr unsigned long kMaxEntries = 10'000;
    // KML compresses some ten times; a document that claims to decode a hundred times
    // larger than it is, past a first megabyte, is a bomb.
    static constexpr std::uint64_t kMaxRatio = 100;
    static constexpr std::uint64_t kRatioFreeBytes = 1 << 20;

    ReadResult read(std::istream &in, const ReadContext &context) override;
};

// True when head begins like a ZIP archive (a local file header, "PK\3\4").
bool looksLikeZip(std::string_view head);

} // namespace torvel
