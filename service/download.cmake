# SPDX-License-Identifier: MIT
# The synchronous download of the PDF report (libcurl), used by the window and the CLI.
find_package(CURL REQUIRED)
add_library(torvel_download STATIC
    UDownloadFile.cpp UDownloadFile.h
    UTPdfReportCheck.cpp UTPdfReportCheck.h) # what makes the answer a report
torvel_target_defaults(torvel_download)
target_include_directories(torvel_download PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(torvel_download PRIVATE CURL::libcurl)
