# SPDX-License-Identifier: MIT
# Uploads per second and latency at 32 and 128 clients, alone and beside slowloris
# connections and dripping uploads, and the peak memory of the service fed hostile inputs. The
# service is the real torvel-server, run as a child process (tests/wire's LocalService).
# load_phase: one phase of load against an address with the CPU time it costs, for
# load/run-load (the server pinned to 1, 2 and 4 CPUs beside nginx) and cluster/run-cluster.
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
add_executable(bench_load load/bench_load.cpp load/load_client.h load/load_client.cpp)
torvel_target_defaults(bench_load)
target_link_libraries(bench_load
    PRIVATE torvel_local_service torvel_compressed_bodies ZLIB::ZLIB Threads::Threads)

add_executable(load_phase load/load_phase.cpp load/load_client.h load/load_client.cpp)
torvel_target_defaults(load_phase)
target_link_libraries(load_phase PRIVATE torvel_wire Threads::Threads)
add_dependencies(load_phase torvel-server)
