# SPDX-License-Identifier: MIT
# 16 uploads of a generated 5 MB track at once to the local service, every answer checked:
# wall time and requests per second.
add_executable(bench_concurrency concurrency/bench_concurrency.cpp)
torvel_target_defaults(bench_concurrency)
target_link_libraries(bench_concurrency PRIVATE torvel_web_test_support)
