# SPDX-License-Identifier: MIT
# Peak memory of one analysis of a 200 MiB answer in each framing: under 1.5 times its size.
add_executable(bench_answer answer/bench_answer.cpp)
torvel_target_defaults(bench_answer)
target_link_libraries(bench_answer PRIVATE torvel_client torvel_test_httpserver)
