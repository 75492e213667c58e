# SPDX-License-Identifier: MIT
# Upload throughput and peak memory of torvel-analyze against curl, on a loopback sink.
find_package(Threads REQUIRED)
add_executable(bench_upload upload/bench_upload.cpp upload/TSinkServer.cpp upload/TSinkServer.h)
torvel_target_defaults(bench_upload)
target_link_libraries(bench_upload PRIVATE Threads::Threads)
target_compile_definitions(bench_upload PRIVATE
    TORVEL_ANALYZE_PATH="$<TARGET_FILE:torvel-analyze>")
add_dependencies(bench_upload torvel-analyze)
