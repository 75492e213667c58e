# SPDX-License-Identifier: MIT
# Uploads per second and latency at 32 and 128 clients, alone and beside slowloris
# connections, and the peak memory of the service fed hostile inputs. The service is the real
# torvel-server, run as a child process; the client is the concurrency benchmark's.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
add_executable(bench_load load/bench_load.cpp load/load_client.h load/load_client.cpp
                          concurrency/local_service.h concurrency/local_service.cpp)
torvel_target_defaults(bench_load)
target_include_directories(bench_load PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/concurrency)
target_compile_definitions(bench_load PRIVATE TORVEL_SERVER_EXE="$<TARGET_FILE:torvel-server>")
target_link_libraries(bench_load PRIVATE Threads::Threads ZLIB::ZLIB PkgConfig::BENCH_BROTLIENC)
add_dependencies(bench_load torvel-server)
