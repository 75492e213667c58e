# SPDX-License-Identifier: MIT
# The PDF download (service/UDownloadFile) against a small scripted server on 127.0.0.1.
find_package(Threads REQUIRED)
torvel_add_test(tst_udownloadfile SOURCES tst_udownloadfile.cpp
                LIBS torvel_download GTest::gtest_main Threads::Threads)
