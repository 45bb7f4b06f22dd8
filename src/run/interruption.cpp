#include "run/interruption.h"

#include <signal.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kQueueSize = 16;

// A ring written by the handler and read by the engine, both in the one
// thread that runs them; the volatile indices are all the handler shares.
Interruption gQueue[kQueueSize];
volatile sig_atomic_t gWritten = 0;
volatile sig_atomic_t gRead = 0;

struct sigaction gPrevious[sizeof kSignals / sizeof kSignals[0]];
bool gInstalled = false;

void recordInterruption(int signal, siginfo_t* info, void*)
{
    if (gWritten - gRead >= kQueueSize)
        return;  // the same request many times over; the first ones carry it
    Interruption& slot = gQueue[gWritten % kQueueSize];
    slot.signal = signal;
    slot.fromTerminal = info != nullptr && info->si_code == SI_KERNEL;
    gWritten = gWritten + 1;
}

}  // namespace

void installInterruptionHandlers()
{
    struct sigaction action {};
    action.sa_sigaction = recordInterruption;
    action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocking wait must return to look
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    for (unsigned i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        sigaction(kSignals[i], nullptr, &gPrevious[i]);
        // A signal ignored by whoever started us (a background job, nohup)
        // stays ignored, for us and for the program.
        if (gPrevious[i].sa_handler != SIG_IGN)
            sigaction(kSignals[i], &action, nullptr);
    }
    gInstalled = true;
}

bool interruptionPending() { return gWritten != gRead; }

bool takeInterruption(Interruption& interruption)
{
    if (gWritten == gRead)
        return false;
    interruption = gQueue[gRead % kQueueSize];
    gRead = gRead + 1;
    return true;
}

void restoreSignalsForProgram()
{
    // The mask was never changed, and exec resets the handlers themselves;
    // this brings back a disposition of SIG_IGN that the program should inherit.
    if (!gInstalled)
        return;
    for (unsigned i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        sigaction(kSignals[i], &gPrevious[i], nullptr);
}
