# SPDX-License-Identifier: MIT
# Upload throughput and peak memory of torvel-analyze against curl, on a loopback sink.
add_executable(bench_upload upload/bench_upload.cpp)
torvel_target_defaults(bench_upload)
target_link_libraries(bench_upload PRIVATE torvel_test_httpserver) # the loopback sink
target_compile_definitions(bench_upload PRIVATE
    TORVEL_ANALYZE_PATH="$<TARGET_FILE:torvel-analyze>")
add_dependencies(bench_upload torvel-analyze)
