/*
 * Sleeps until a deadline on the monotonic clock, or just yields for 0.
 */
#include "platform/pause.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

void pauseMilliseconds(std::uint64_t milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // An absolute deadline keeps the total right across interrupted sleeps.
    struct timespec deadline {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // The nanoseconds must stay below one second: 700000000 plus 500 ms gives 1200000000, which
    // becomes one more second and 200000000.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
