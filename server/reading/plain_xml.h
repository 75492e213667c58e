// SPDX-License-Identifier: MIT
#pragma once

// A fast reader of the plain XML that devices and apps write, beside expat (xml_stream.h).
// expat reads some 100 MB/s and was half the CPU an upload of a track cost. This reader takes a
// document held whole and reports as it checks; where it meets what it does not take (a fault
// among them) it gives up, and expat reads the document again from its start for a handler
// that starts over: every fault a user sees is expat's.

#include <cstddef>
#include <string_view>

namespace torvel {

class XmlHandler;

// What the reader takes: UTF-8 (after an optional byte order mark, whatever the declaration
// names: expat reads every upload as UTF-8 too), an optional XML declaration, elements with
// ASCII names, attributes, text, the five predefined entities and character references,
// comments and CDATA sections. Not a DOCTYPE, a processing instruction, a name outside ASCII.
struct PlainXmlLimits
{
    // The document is read into memory whole; a larger one streams through expat.
    static constexpr std::size_t kMaxDocumentBytes = std::size_t(8) << 20;
    // A tag, a comment or a CDATA section; whitespace or comments outside the root element.
    static constexpr std::size_t kMaxMarkupBytes = std::size_t(64) << 10;
    static constexpr std::size_t kMaxAttributes = 64; // in one tag
};

// Reports document's elements and text to handler (the same events expat reports, text in
// pieces of its own) up to its end or until the handler fails: true. False for a document
// outside PlainXmlLimits, malformed or deeper than maxDepth elements; the handler may have
// seen its beginning.
bool readPlainXml(std::string_view document, XmlHandler &handler, int maxDepth);

} // namespace torvel
