// SPDX-License-Identifier: MIT
#include "xml_check.h"

#include <expat.h>
#include <memory>

namespace torvel::testing {

// Parses the whole text in one call marked final, so an unclosed element counts as an error; on
// failure it returns expat's message and the line where parsing stopped, and the unique_ptr frees
// the parser in either case.
std::string xmlWellFormedError(const std::string &text)
{
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                        &XML_ParserFree);
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE)
        == XML_STATUS_OK)
        return {};
    return std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line "
        + std::to_string(XML_GetCurrentLineNumber(parser.get()));
}

} // namespace torvel::testing
