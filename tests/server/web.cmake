# SPDX-License-Identifier: MIT
# The service's HTTP side: multipart reading, admission rules, JSON, the store, options, and
# the service itself over real sockets on 127.0.0.1.
add_library(torvel_web_test_support STATIC web/web_test_support.h web/web_test_support.cpp)
torvel_target_defaults(torvel_web_test_support)
target_include_directories(torvel_web_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/web)
target_link_libraries(torvel_web_test_support PUBLIC torvel_server_lib)

set(torvel_web_test_libs torvel_web_test_support GTest::gtest GTest::gtest_main)
torvel_add_test(tst_multipart_reader SOURCES web/tst_multipart_reader.cpp
                LIBS ${torvel_web_test_libs})
torvel_add_test(tst_request_rules SOURCES web/tst_request_rules.cpp LIBS ${torvel_web_test_libs})
torvel_add_test(tst_analysis_json SOURCES web/tst_analysis_json.cpp LIBS ${torvel_web_test_libs})
torvel_add_test(tst_analysis_store SOURCES web/tst_analysis_store.cpp
                LIBS ${torvel_web_test_libs})
torvel_add_test(tst_options SOURCES web/tst_options.cpp LIBS ${torvel_web_test_libs})
find_package(ZLIB REQUIRED) # to send a gzip-encoded upload
torvel_add_test(tst_web_service SOURCES web/tst_web_service.cpp
                LIBS ${torvel_web_test_libs} ZLIB::ZLIB)

# The executable as a child process: start-up line, restart on the same data, signals.
torvel_add_test(tst_server_process SOURCES web/tst_server_process.cpp
                LIBS ${torvel_web_test_libs})
target_compile_definitions(tst_server_process PRIVATE
    TORVEL_SERVER_EXE="$<TARGET_FILE:torvel-server>")
add_dependencies(tst_server_process torvel-server)

# The program's own upload worker (service/) against the service, both run in this test.
torvel_add_test(tst_webthread_end_to_end SOURCES web/tst_webthread_end_to_end.cpp
                LIBS torvel_web_test_support torvel_service torvel_common GTest::gtest)

set_tests_properties(tst_web_service tst_server_process tst_webthread_end_to_end PROPERTIES
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/web/lsan.supp")
