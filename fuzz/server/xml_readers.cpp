// SPDX-License-Identifier: MIT
// A document read by the plain XML reader (with expat for what it leaves) and by expat alone:
// the same elements, text and ending, also when the handler stops the parse. The first byte
// picks the element where the handler stops (0: never); the rest is the document.
#include "fuzz_support.h"
#include "xml_events.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t failAt = data[0] % 16;
    const std::string_view document = fuzz::bytesOf(data + 1, size - 1);
    using torvel::XmlStream;
    const auto plain
        = torvel::test::readXmlEvents(document, XmlStream::Readers::PlainFirst, failAt);
    const auto expat = torvel::test::readXmlEvents(document, XmlStream::Readers::ExpatOnly, failAt);
    if (!(plain == expat)) {
        std::fprintf(stderr, "plain:\n%s%s\nexpat:\n%s%s\n", plain.events.c_str(),
                     plain.ending.c_str(), expat.events.c_str(), expat.ending.c_str());
        std::abort();
    }
    return 0;
}
