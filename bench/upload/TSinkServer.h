// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// A loopback HTTP sink: takes one request per connection, reads and discards its body
// (answering "100 Continue" first when asked to), and answers 200 with a small page that
// names a result page. Port 0 on 127.0.0.1; serves until destroyed.
class TSinkServer
{
public:
    TSinkServer();
    ~TSinkServer();
    TSinkServer(const TSinkServer &) = delete;
    TSinkServer &operator=(const TSinkServer &) = delete;

    int Port() const { return FPort; }
    // Body bytes of the last request served completely.
    std::uint64_t LastBodyBytes() const { return FLastBody; }

private:
    void Serve();
    void Handle(int fd);

    int FListenFd = -1;
    int FPort = 0;
    std::atomic<bool> FStopping {false};
    std::atomic<std::uint64_t> FLastBody {0};
    std::thread FThread;
};
