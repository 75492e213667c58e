// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace torvel {

// The CPUs this process may run on (sched_getaffinity: what taskset, a cgroup's cpuset or
// systemd's CPUAffinity= leave it), at least one; the machine's count when that cannot be
// read. Pools are sized from this, not from the machine's cores: a process pinned to one CPU
// gains nothing from eight threads.
std::size_t usableCpus();

} // namespace torvel
