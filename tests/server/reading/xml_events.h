// SPDX-License-Identifier: MIT
#pragma once

// What an XmlStream reports of a document, written out: the events one per line, text pieces
// joined, and how the parse ended. The plain reader and expat must agree on every document.

#include "xml_stream.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace torvel::test {

struct XmlEvents
{
    std::string events;
    std::string ending; // the error's kind, line and message
    bool operator==(const XmlEvents &other) const
    {
        return events == other.events && ending == other.ending;
    }
};

// Parses document with readers; the handler fails (ends the parse) at the start or end of
// an element number failAt (counted from 1; 0: never).
XmlEvents readXmlEvents(std::string_view document, XmlStream::Readers readers,
                        std::size_t failAt = 0);

} // namespace torvel::test
