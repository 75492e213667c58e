# SPDX-License-Identifier: MIT
# Script mode: writes OUTPUT, a C++ file holding each of INPUTS (a ;-list of files) as a byte
# array, reachable through embeddedFile(name) of embedded_files.h by its file name.
#   cmake -DOUTPUT=out.cpp -DINPUTS="a.css;b.gif" -P embed.cmake

set(body "// Generated from server/assets by embed.cmake; do not edit.\n")
string(APPEND body "#include \"embedded_files.h\"\n\n#include <cstddef>\n\nnamespace torvel {\n\nnamespace {\n\n")
set(table "")
set(n 0)
foreach(input IN LISTS INPUTS)
    file(READ "${input}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # 16 bytes a line keep the generated file readable in a diff or a debugger.
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
    get_filename_component(name "${input}" NAME)
    string(APPEND body "const unsigned char file${n}[] = {\n    ${bytes}0x00};\n\n")
    string(APPEND table "    {\"${name}\", file${n}, ${size}},\n")
    math(EXPR n "${n} + 1")
endforeach()
string(APPEND body "struct Entry\n{\n    const char *name;\n    const unsigned char *data;\n"
                   "    std::size_t size;\n};\n\nconst Entry entries[] = {\n${table}};\n\n"
                   "} // namespace\n\n"
                   "std::optional<std::string_view> embeddedFile(std::string_view name)\n{\n"
                   "    for (const Entry &e : entries)\n"
                   "        if (name == e.name)\n"
                   "            return std::string_view(reinterpret_cast<const char *>(e.data), e.size);\n"
                   "    return std::nullopt;\n}\n\n} // namespace torvel\n")
# Rewrite only on change, so that an unchanged asset rebuilds nothing.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL body)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${body}")
