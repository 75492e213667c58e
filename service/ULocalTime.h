// SPDX-License-Identifier: MIT
#pragma once

#include <ctime>

// The local calendar time of t, safe to call from any thread (std::localtime is not).
inline std::tm LocalTime(std::time_t t)
{
    std::tm local {};
#if defined(_WIN32)
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return local;
}
