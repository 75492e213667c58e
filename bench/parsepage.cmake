# SPDX-License-Identifier: MIT
# Time per MiB of reading answer pages of 1, 8 and 64 MiB: it must stay flat.
add_executable(bench_parsepage parsepage/bench_parsepage.cpp)
torvel_target_defaults(bench_parsepage)
target_link_libraries(bench_parsepage PRIVATE torvel_client)
