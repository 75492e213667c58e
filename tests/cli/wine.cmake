# SPDX-License-Identifier: MIT
# torvel-analyze.exe of a windows-cross build (TORVEL_WINDOWS_BUILD) under Wine, against the
# scripted server and this build's torvel-server: scripts/test-windows sets the folder.
set(TORVEL_WINDOWS_BUILD "" CACHE PATH "A windows-cross build folder whose torvel-analyze.exe is tested under Wine")
find_program(TORVEL_WINE_PROGRAM NAMES wine wine64)
find_program(TORVEL_WINESERVER_PROGRAM NAMES wineserver)
if(TORVEL_WINDOWS_BUILD AND TORVEL_WINE_PROGRAM AND TORVEL_WINESERVER_PROGRAM
   AND TARGET torvel-server)
    torvel_add_test(tst_torvel_analyze_exe SOURCES tst_torvel_analyze_exe.cpp
                    LIBS torvel_test_httpserver torvel_test_tempdir torvel_test_system
                         GTest::gtest_main)
    target_compile_definitions(tst_torvel_analyze_exe PRIVATE
        TORVEL_ANALYZE_LINUX="$<TARGET_FILE:torvel-analyze>"
        TORVEL_ANALYZE_WINDOWS="${TORVEL_WINDOWS_BUILD}/cli/torvel-analyze.exe"
        TORVEL_SERVER="$<TARGET_FILE:torvel-server>"
        TORVEL_WINE="${TORVEL_WINE_PROGRAM}"
        TORVEL_SAMPLES="${PROJECT_SOURCE_DIR}/samples")
    add_dependencies(tst_torvel_analyze_exe torvel-analyze torvel-server)
    # Wine's state in this build's folder, its own messages off, no Mono or Gecko offered.
    set(wine_environment WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
        WINEDLLOVERRIDES=mscoree,mshtml=)
    torvel_add_wine_fixture(wine ${TORVEL_WINE_PROGRAM} ${TORVEL_WINESERVER_PROGRAM}
                            ${wine_environment})
    set_tests_properties(wine_start wine_stop PROPERTIES LABELS windows)
    # The service's known leaks (its libraries') are not the test's business.
    set_tests_properties(tst_torvel_analyze_exe PROPERTIES LABELS windows FIXTURES_REQUIRED wine
        ENVIRONMENT "${wine_environment};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/server/lsan.supp")
endif()
