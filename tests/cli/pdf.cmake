# SPDX-License-Identifier: MIT
# torvel-analyze --pdf: the report saved after the analysis, run against the scripted server.
torvel_add_test(tst_torvel_analyze_pdf SOURCES tst_torvel_analyze_pdf.cpp
                LIBS torvel_test_httpserver torvel_test_tempdir torvel_test_system
                     GTest::gtest_main)
target_compile_definitions(tst_torvel_analyze_pdf PRIVATE
    TORVEL_ANALYZE_RELATIVE="${torvel_analyze_relative}")
add_dependencies(tst_torvel_analyze_pdf torvel-analyze)
