// SPDX-License-Identifier: MIT
#include "UProcess.h"

#include <windows.h>

bool RunsAsSuperuser()
{
    return false;
}

void EndProcessAtOnce(int code)
{
    // The other threads end first; the C runtime's exit handlers do not run.
    ExitProcess(static_cast<UINT>(code));
}
