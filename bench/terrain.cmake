# SPDX-License-Identifier: MIT
# A 100 000 point route without heights over four terrain tiles, written by the benchmark
# itself (the tests' tile maker): the model's share of the analysis time, and memory with the
# tile cache full.
if(TARGET torvel_test_tiles)
    add_executable(bench_terrain terrain/bench_terrain.cpp)
    torvel_target_defaults(bench_terrain)
    target_link_libraries(bench_terrain PRIVATE torvel_terrain torvel_analysis torvel_test_tiles)
endif()
