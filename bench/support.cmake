# SPDX-License-Identifier: MIT
# What the benchmarks share: a measured body run in a child process of its own.
add_library(torvel_bench_child STATIC support/child_run.cpp support/child_run.h)
torvel_target_defaults(torvel_bench_child)
target_include_directories(torvel_bench_child PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
set_target_properties(torvel_bench_child PROPERTIES AUTOMOC OFF)
