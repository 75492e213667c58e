// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

namespace torvel {

// Raises this process's soft limit of open descriptors to its hard limit (systemd and most
// shells start a program at a soft 1 024 whatever the hard one allows). Returns the soft
// limit in force afterwards.
std::size_t raiseDescriptorLimit();

// The soft limit of open descriptors now.
std::size_t descriptorLimit();

// A few descriptors held open (on /dev/null) for the moment the process runs out: given back
// then, they let it log, close connections and answer while it makes room, and are taken
// again once it has.
class SpareDescriptors
{
public:
    explicit SpareDescriptors(int count);
    ~SpareDescriptors();
    SpareDescriptors(const SpareDescriptors &) = delete;
    SpareDescriptors &operator=(const SpareDescriptors &) = delete;

    void release();
    // Takes back those it can; false when some are still missing.
    bool restore();

private:
    std::vector<int> m_fds; // -1 where one is not held
};

} // namespace torvel
