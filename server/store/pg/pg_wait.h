// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace torvel {

using PgClock = std::chrono::steady_clock;

enum class PgWaitFor { Read, Write, ReadOrWrite };

enum class PgReady { Read, Write, TimedOut, Failed };

// Waits until socket `fd` is ready as asked or `deadline` passes; a signal does not end
// the wait early. Read wins when both are ready. Failed for a bad socket.
PgReady waitForSocket(int fd, PgWaitFor what, PgClock::time_point deadline);

// Milliseconds from now until `deadline`, rounded up, 0 once it has passed.
long long millisecondsUntil(PgClock::time_point deadline);

} // namespace torvel
