# SPDX-License-Identifier: MIT
# Per-target settings shared by every target of the project: warnings and, in the
# test preset, AddressSanitizer and UndefinedBehaviorSanitizer.

option(TORVEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TORVEL_WARNINGS_AS_ERRORS "Fail the build on any compiler warning" OFF)

function(torvel_target_defaults target)
    target_compile_features(${target} PUBLIC cxx_std_17)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    if(WIN32)
        # windows.h without its min and max macros and without the old winsock.h.
        target_compile_definitions(${target} PRIVATE NOMINMAX WIN32_LEAN_AND_MEAN)
    endif()
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE
            -Wall -Wextra -Wpedantic -Wsuggest-override -Woverloaded-virtual)
        if(TORVEL_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
        if(TORVEL_SANITIZE)
            target_compile_options(${target} PRIVATE
                -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
            target_link_options(${target} PRIVATE -fsanitize=address,undefined)
        endif()
    elseif(MSVC)
        # The program's own texts are UTF-8 in the source.
        target_compile_options(${target} PRIVATE /W4 /utf-8 /permissive-)
        if(TORVEL_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE /WX)
        endif()
    endif()
endfunction()

# torvel_add_test(NAME SOURCES... [LIBS libs...] [GUI])
# A test executable registered with ctest. GUI tests need a display (scripts/test
# runs ctest under xvfb-run) and run without leak checking: Qt's and the web
# view's own libraries keep caches until exit. Qt 6.4's web engine also frees some of
# its own objects with a mismatched size (inside libQt6WebEngineCore, not in our code).
function(torvel_add_test name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    torvel_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    if(CMAKE_CROSSCOMPILING_EMULATOR)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED emulator)
    endif()
    if(ARG_GUI)
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"
            LABELS gui)
    endif()
endfunction()

# torvel_add_wine_fixture(FIXTURE WINE WINESERVER ENVIRONMENT...)
# Two tests around those that require FIXTURE: one makes the Wine prefix that ENVIRONMENT
# names (WINEPREFIX=...) and starts one wineserver for it, kept for a minute past the last
# program (a program that meets a server on its way out fails to start); the other stops it.
# Their output goes nowhere: Wine's own processes outlive a test, and a pipe they held
# would keep ctest waiting for them.
function(torvel_add_wine_fixture fixture wine wineserver)
    add_test(NAME ${fixture}_start COMMAND env ${ARGN} sh -c
             "mkdir -p \"$WINEPREFIX\" && ${wineserver} -p60 </dev/null >/dev/null 2>&1 && ${wine} wineboot --init </dev/null >/dev/null 2>&1")
    add_test(NAME ${fixture}_stop COMMAND env ${ARGN} sh -c "${wineserver} -k || true")
    set_tests_properties(${fixture}_start PROPERTIES FIXTURES_SETUP ${fixture})
    set_tests_properties(${fixture}_stop PROPERTIES FIXTURES_CLEANUP ${fixture})
endfunction()
