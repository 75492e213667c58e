# SPDX-License-Identifier: MIT
# The service's pages, profile chart, PDF report and the assets compiled into it.

find_package(PkgConfig REQUIRED)
pkg_check_modules(TORVEL_REPORT_DEPS REQUIRED IMPORTED_TARGET pangocairo cairo-svg cairo-pdf)

set(torvel_report_assets
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/iestilos.css
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/pixel.gif
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/ico_oo.gif
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/ico_ko.gif
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/icono-pdf.gif)
set(torvel_report_embedded ${CMAKE_CURRENT_BINARY_DIR}/embedded_files.cpp)
add_custom_command(
    OUTPUT ${torvel_report_embedded}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${torvel_report_embedded}
            "-DINPUTS=${torvel_report_assets}" -P ${CMAKE_CURRENT_SOURCE_DIR}/assets/embed.cmake
    DEPENDS ${torvel_report_assets} ${CMAKE_CURRENT_SOURCE_DIR}/assets/embed.cmake
    COMMENT "Embedding the service's style sheet and pictures"
    VERBATIM)

target_sources(torvel_server_lib PRIVATE
    pages.h pages.cpp
    html_escape.h html_escape.cpp
    figures.h figures.cpp
    valid_utf8.h valid_utf8.cpp
    text_layout.h text_layout.cpp
    cairo_handles.h
    profile_chart.h profile_chart.cpp
    pdf_report.h pdf_report.cpp
    embedded_files.h assets.cpp ${torvel_report_embedded})
target_link_libraries(torvel_server_lib PUBLIC PkgConfig::TORVEL_REPORT_DEPS)
