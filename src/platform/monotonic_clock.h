#pragma once

#include <time.h>

// Milliseconds on the coarse monotonic clock: cheap enough for every step of
// an engine, and fine enough for recheck and flush intervals.
inline long monotonicMilliseconds()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
