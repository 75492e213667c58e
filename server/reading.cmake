# SPDX-License-Identifier: MIT
# Reading and rating: the five track readers behind one interface, and the Torvel index.
find_package(EXPAT REQUIRED)

target_sources(torvel_server_lib PRIVATE
    read_errors.h read_errors.cpp
    text_fields.h text_fields.cpp
    time_parse.h time_parse.cpp
    datum.h datum.cpp
    utm.h utm.cpp
    track_builder.h track_builder.cpp
    line_reader.h line_reader.cpp
    xml_stream.h xml_stream.cpp xml_text.h
    format_reader.h
    sniff.h sniff.cpp
    gpx_reader.h gpx_reader.cpp
    tcx_reader.h tcx_reader.cpp
    plt_reader.h plt_reader.cpp
    trk_reader.h trk_reader.cpp
    track.cpp
    difficulty_index.h difficulty_index.cpp
    category.h category.cpp
    analysis.cpp)
target_link_libraries(torvel_server_lib PUBLIC EXPAT::EXPAT)
