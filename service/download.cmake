# SPDX-License-Identifier: MIT
# The synchronous download of the PDF report, used by the window and the CLI: its rules
# (UDownloadFile) over the system's transfer, libcurl here and WinHTTP on Windows.
add_library(torvel_download STATIC
    UDownloadFile.cpp UDownloadFile.h       # temporary file, bounds, rename on success
    UTPdfReportCheck.cpp UTPdfReportCheck.h # what makes the answer a report
    UReportTransfer.h)                      # the transfer, one per system
torvel_target_defaults(torvel_download)
target_include_directories(torvel_download PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(torvel_download PRIVATE torvel_system torvel_common)
if(WIN32)
    target_sources(torvel_download PRIVATE UReportTransferWinHttp.cpp)
    target_link_libraries(torvel_download PRIVATE winhttp)
else()
    find_package(CURL REQUIRED)
    target_sources(torvel_download PRIVATE UReportTransferCurl.cpp)
    target_link_libraries(torvel_download PRIVATE CURL::libcurl)
endif()
