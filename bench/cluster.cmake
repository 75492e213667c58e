# SPDX-License-Identifier: MIT
# One instance on SQLite, one on PostgreSQL, two on PostgreSQL behind nginx, side by side:
# bench/cluster/run-cluster starts each and runs cluster_load (the load client of bench/load)
# against it.
find_package(Threads REQUIRED)
add_executable(cluster_load cluster/cluster_load.cpp load/load_client.h load/load_client.cpp)
torvel_target_defaults(cluster_load)
target_include_directories(cluster_load PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/load)
target_link_libraries(cluster_load PRIVATE torvel_wire Threads::Threads)
add_dependencies(cluster_load torvel-server)
