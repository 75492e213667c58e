# SPDX-License-Identifier: MIT
# Tests of the service's pages, profile chart, PDF report and assets.

find_package(PkgConfig REQUIRED)
pkg_check_modules(TORVEL_REPORT_TEST_DEPS REQUIRED IMPORTED_TARGET expat)

torvel_add_test(test_server_pages
    SOURCES report/test_pages.cpp report/sampleanalyses.h report/sampleanalyses.cpp
            report/xmlcheck.h report/xmlcheck.cpp
    LIBS torvel_server_lib GTest::gtest_main PkgConfig::TORVEL_REPORT_TEST_DEPS)
torvel_add_test(test_server_profilechart
    SOURCES report/test_profilechart.cpp report/sampleanalyses.h report/sampleanalyses.cpp
            report/xmlcheck.h report/xmlcheck.cpp
    LIBS torvel_server_lib GTest::gtest_main PkgConfig::TORVEL_REPORT_TEST_DEPS)
torvel_add_test(test_server_pdfreport
    SOURCES report/test_pdfreport.cpp report/sampleanalyses.h report/sampleanalyses.cpp
    LIBS torvel_server_lib GTest::gtest_main)
torvel_add_test(test_server_assets
    SOURCES report/test_assets.cpp
    LIBS torvel_server_lib GTest::gtest_main Qt6::Gui)
torvel_add_test(test_server_figures
    SOURCES report/test_figures.cpp
    LIBS torvel_server_lib GTest::gtest_main)

# Under LeakSanitizer, fontconfig's process-wide caches read as leaks; nothing of ours is hidden.
set_tests_properties(test_server_pages test_server_profilechart test_server_pdfreport
    PROPERTIES ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/report/lsan.supp")
