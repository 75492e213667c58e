# SPDX-License-Identifier: MIT
# 16 uploads of a generated 5 MB track at once to the local service, every answer checked:
# wall time and requests per second. The service is the real torvel-server, run as a child
# process (tests/wire's LocalService), and the benchmark talks to it as the program does.
find_package(Threads REQUIRED)
add_executable(bench_concurrency concurrency/bench_concurrency.cpp)
torvel_target_defaults(bench_concurrency)
target_link_libraries(bench_concurrency PRIVATE torvel_local_service Threads::Threads)
