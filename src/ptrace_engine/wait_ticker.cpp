/*
 * Arms a repeating real-time timer whose signal interrupts blocking calls, and on stopping puts
 * the earlier SIGALRM handling back.
 */
#include "ptrace_engine/wait_ticker.h"

#include <signal.h>
#include <sys/time.h>

#include "run/count_sink.h"

namespace {

struct sigaction gPrevious;

// Needed although empty: an ignored SIGALRM would not interrupt a wait, and the default action
// would end the process.
void tick(int) {}

}  // namespace

void startWaitTicker()
{
    struct sigaction action {};
    action.sa_handler = tick;  // no SA_RESTART: the point is to end the wait
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &gPrevious);
    struct itimerval every {};
    every.it_interval.tv_usec = kCountSinkFlushMilliseconds * 1000;
    every.it_value = every.it_interval;
    setitimer(ITIMER_REAL, &every, nullptr);
}

void stopWaitTicker()
{
    struct itimerval never {};
    // Disarmed before the old handling returns, so that no later tick meets it.
    setitimer(ITIMER_REAL, &never, nullptr);
    sigaction(SIGALRM, &gPrevious, nullptr);
}
