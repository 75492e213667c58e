# SPDX-License-Identifier: MIT
# Tests of the service's pages, profile chart, PDF report and assets.

find_package(PkgConfig REQUIRED)
pkg_check_modules(TORVEL_REPORT_TEST_DEPS REQUIRED IMPORTED_TARGET expat)

torvel_add_test(tst_pages
    SOURCES report/tst_pages.cpp report/sample_analyses.h report/sample_analyses.cpp
            report/xml_check.h report/xml_check.cpp
    LIBS torvel_server_lib GTest::gtest_main PkgConfig::TORVEL_REPORT_TEST_DEPS)
torvel_add_test(tst_profile_chart
    SOURCES report/tst_profile_chart.cpp report/sample_analyses.h report/sample_analyses.cpp
            report/xml_check.h report/xml_check.cpp
    LIBS torvel_server_lib GTest::gtest_main PkgConfig::TORVEL_REPORT_TEST_DEPS)
torvel_add_test(tst_pdf_report
    SOURCES report/tst_pdf_report.cpp report/sample_analyses.h report/sample_analyses.cpp
    LIBS torvel_server_lib GTest::gtest_main)
torvel_add_test(tst_assets
    SOURCES report/tst_assets.cpp
    LIBS torvel_server_lib GTest::gtest_main Qt6::Gui)
torvel_add_test(tst_figures
    SOURCES report/tst_figures.cpp
    LIBS torvel_server_lib GTest::gtest_main)

# Under LeakSanitizer, fontconfig's process-wide caches read as leaks; nothing of ours is hidden.
set_tests_properties(tst_pages tst_profile_chart tst_pdf_report
    PROPERTIES ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/report/lsan.supp")
