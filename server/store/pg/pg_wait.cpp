// SPDX-License-Identifier: MIT
#include "pg_wait.h"

#include <cerrno>
#include <climits>
#include <poll.h>

namespace torvel {

long long millisecondsUntil(PgClock::time_point deadline)
{
    const auto left = deadline - PgClock::now();
    if (left <= PgClock::duration::zero())
        return 0;
    // Rounded up: 0.2 ms left polls for 1 ms, not 0, which would return at once and spin.
    return std::chrono::ceil<std::chrono::milliseconds>(left).count();
}

PgReady waitForSocket(int fd, PgWaitFor what, PgClock::time_point deadline)
{
    if (fd < 0)
        return PgReady::Failed;
    pollfd entry {};
    entry.fd = fd;
    // ReadOrWrite sets both flags; Read sets only POLLIN and Write only POLLOUT.
    entry.events
        = short((what != PgWaitFor::Write ? POLLIN : 0) | (what != PgWaitFor::Read ? POLLOUT : 0));
    for (;;) {
        const long long left = millisecondsUntil(deadline);
        // poll takes an int of milliseconds, so a longer wait is clamped and the loop polls again.
        const int ready = poll(&entry, 1, int(left > INT_MAX ? INT_MAX : left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (entry.revents & POLLNVAL))
            return PgReady::Failed;
        if (ready == 0) {
            // The clock is checked again because a clamped poll can time out before the deadline.
            if (PgClock::now() >= deadline)
                return PgReady::TimedOut;
            continue;
        }
        // A hang-up or an error shows as readable, so that libpq reads it and reports it.
        if (entry.revents & (POLLIN | POLLHUP | POLLERR))
            return PgReady::Read;
        return PgReady::Write;
    }
}

} // namespace torvel
