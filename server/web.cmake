# SPDX-License-Identifier: MIT
# The service's HTTP side: routes, streaming uploads, the analyses store, the executable.
find_package(PkgConfig REQUIRED)
# The .pc file carries the CPPHTTPLIB_*_SUPPORT defines the library was built with, so the
# header we compile matches the compiled library.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(SQLite3 REQUIRED)
find_package(Threads REQUIRED)

target_sources(torvel_server_lib PRIVATE
    analysis_json.h analysis_json.cpp
    analysis_store.h analysis_store.cpp
    multipart_reader.h multipart_reader.cpp
    options.h options.cpp
    random_token.h random_token.cpp
    request_log.h request_log.cpp
    request_rules.h request_rules.cpp
    temp_file.h temp_file.cpp
    torvel_service.h torvel_service.cpp
    upload_receiver.h upload_receiver.cpp)
target_link_libraries(torvel_server_lib PUBLIC PkgConfig::HTTPLIB SQLite::SQLite3 Threads::Threads)

add_executable(torvel-server main.cpp)
torvel_target_defaults(torvel-server)
target_link_libraries(torvel-server PRIVATE torvel_server_lib)
install(TARGETS torvel-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
