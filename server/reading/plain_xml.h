// SPDX-License-Identifier: MIT
#pragma once

// A fast reader of the plain XML that devices and apps write, beside expat (xml_stream.h).
// expat reads some 100 MB/s and was half the CPU an upload of a track cost; this reader takes
// a document it holds whole, checks all of it first and only then reports its elements, so
// that a document it does not take reaches expat as if it had never been looked at, and every
// fault a user sees is expat's.

#include <cstddef>
#include <string>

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
// pieces of its own), stopping once the handler fails; document's bytes are changed in place
// (names and values end in NUL, references decoded). Returns false, with the handler not
// called and document unchanged, for a document outside PlainXmlLimits, malformed or deeper
// than maxDepth elements.
bool readPlainXml(std::string &document, XmlHandler &handler, int maxDepth);

} // namespace torvel
