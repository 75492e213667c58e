# SPDX-License-Identifier: MIT
# Reading one generated route of a million points in GPX, FIT, KML, GeoJSON and gzip.
add_executable(bench_reading reading/bench_reading.cpp)
torvel_target_defaults(bench_reading)
find_package(ZLIB REQUIRED)
target_link_libraries(bench_reading PRIVATE torvel_reading torvel_bench_child ZLIB::ZLIB)
