# SPDX-License-Identifier: MIT
# Tests of the track readers and the Torvel index (fixtures in reading/fixtures).
set(torvel_reading_fixtures "${CMAKE_CURRENT_SOURCE_DIR}/reading/fixtures")

foreach(test tst_track_readers tst_read_errors tst_difficulty_index tst_analysis tst_reader_parts
             tst_samples)
    torvel_add_test(${test} SOURCES reading/${test}.cpp LIBS torvel_server_lib GTest::gtest_main)
    target_include_directories(${test} PRIVATE reading)
    target_compile_definitions(${test} PRIVATE
        TORVEL_READING_FIXTURES="${torvel_reading_fixtures}"
        TORVEL_SAMPLES="${PROJECT_SOURCE_DIR}/samples")
endforeach()
