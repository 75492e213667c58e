# SPDX-License-Identifier: MIT
# Reading and rating: the five track readers behind one interface, and the Torvel index.
find_package(EXPAT REQUIRED)

target_sources(torvel_server_lib PRIVATE
    readerrors.h readerrors.cpp
    textfields.h textfields.cpp
    timeparse.h timeparse.cpp
    datum.h datum.cpp
    utm.h utm.cpp
    trackbuilder.h trackbuilder.cpp
    linereader.h linereader.cpp
    xmlstream.h xmlstream.cpp xmltext.h
    formatreader.h
    sniff.h sniff.cpp
    gpxreader.h gpxreader.cpp
    tcxreader.h tcxreader.cpp
    pltreader.h pltreader.cpp
    trkreader.h trkreader.cpp
    track.cpp
    difficultyindex.h difficultyindex.cpp
    category.h category.cpp
    analysis.cpp)
target_link_libraries(torvel_server_lib PUBLIC EXPAT::EXPAT)
