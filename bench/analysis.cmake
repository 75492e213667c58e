# SPDX-License-Identifier: MIT
# Reading and rating a generated 1 million point GPX, beside gpsbabel reading the same file
# (bench/analysis/run-analysis installs gpsbabel when missing and runs it).
add_executable(bench_analysis analysis/bench_analysis.cpp)
torvel_target_defaults(bench_analysis)
target_link_libraries(bench_analysis PRIVATE torvel_report torvel_bench_child)

# The result page and the PDF report of a 10 000 km route with every figure.
add_executable(bench_report analysis/bench_report.cpp)
torvel_target_defaults(bench_report)
target_link_libraries(bench_report PRIVATE torvel_report)
