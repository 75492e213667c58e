// SPDX-License-Identifier: MIT
#include "descriptor_limit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace torvel {

// The hard limit is the ceiling: an unprivileged process can raise its soft limit only up to it.
std::size_t raiseDescriptorLimit()
{
    rlimit limit {};
    // Only a soft limit below the hard one is raised. A failed getrlimit or setrlimit is not
    // reported, and the value returned shows what actually holds.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    return descriptorLimit();
}

std::size_t descriptorLimit()
{
    rlimit limit {};
    // An unreadable or unlimited soft limit counts as 1u << 20 (1 048 576), so callers always get
    // a finite number.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1u << 20;
    return static_cast<std::size_t>(limit.rlim_cur);
}

// Every slot starts at -1, and restore() then opens as many as it can; a slot that fails stays -1.
SpareDescriptors::SpareDescriptors(int count) : m_fds(static_cast<std::size_t>(count), -1)
{
    restore();
}

SpareDescriptors::~SpareDescriptors()
{
    release();
}

void SpareDescriptors::release()
{
    for (int &fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
        // Every slot ends at -1, so a second release, or the destructor after one, closes nothing
        // twice.
        fd = -1;
    }
}

bool SpareDescriptors::restore()
{
    bool all = true;
    for (int &fd : m_fds) {
        // Only empty slots are opened again, so repeated calls take just the missing ones. all
        // stays true only if every slot now holds a descriptor.
        if (fd < 0)
            fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        all = all && fd >= 0;
    }
    return all;
}

} // namespace torvel
