# SPDX-License-Identifier: MIT
# 16 uploads of a generated 5 MB track at once to the local service, every answer checked:
# wall time and requests per second. The service is the real torvel-server, run as a child
# process, and the benchmark its own small client.
find_package(Threads REQUIRED)
add_executable(bench_concurrency concurrency/bench_concurrency.cpp
                                 concurrency/local_service.h concurrency/local_service.cpp)
torvel_target_defaults(bench_concurrency)
target_compile_definitions(bench_concurrency PRIVATE
    TORVEL_SERVER_EXE="$<TARGET_FILE:torvel-server>")
target_link_libraries(bench_concurrency PRIVATE Threads::Threads)
add_dependencies(bench_concurrency torvel-server)
