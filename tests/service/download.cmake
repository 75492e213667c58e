# SPDX-License-Identifier: MIT
# The PDF download (service/UDownloadFile) against the scripted server on 127.0.0.1.
torvel_add_test(tst_udownloadfile SOURCES tst_udownloadfile.cpp
                LIBS torvel_download torvel_test_httpserver torvel_test_tempdir torvel_test_system
                     GTest::gtest_main)
