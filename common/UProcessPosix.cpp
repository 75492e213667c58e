// SPDX-License-Identifier: MIT
#include "UProcess.h"

#include <unistd.h>

bool RunsAsSuperuser()
{
    // The effective id, so a set-user-id-root program counts even when another user runs it.
    return ::geteuid() == 0;
}

void EndProcessAtOnce(int code)
{
    ::_exit(code);
}
