// Single-steps every traced thread and counts the x87 instructions they run.
//
// At each stop the thread shows the next instruction it will execute: it is
// classified there, before the step, and counted at the following stop if
// the thread's program counter has moved on.  x87 instructions never branch
// to themselves, so a program counter that did not move means the
// instruction did not complete (it faulted, or a signal came first).  The
// one move without execution is the entry into a signal handler, which the
// kernel reports as its own stop.
//
// The kernel reports each step by forcing a SIGTRAP on the thread, and a
// forced signal that the thread blocks resets its handler to the default.
// So a blocked SIGTRAP is lifted from the thread's mask for the one step, and
// system calls, which may change the mask, are not stepped but run to their
// exit stop with PTRACE_SYSCALL.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <unordered_map>

class StepTracer {
public:
    // Launched tracees are killed with opcensus-run; attached ones are
    // detached on interruption and left running.
    enum class Mode { Launched, Attached };

    StepTracer(Mode mode, pid_t mainPid);

    // The ptrace options every tracee gets from PTRACE_SEIZE.
    static long seizeOptions(Mode mode);

    // Adds a thread that the caller has seized. A launched program is not
    // counted until its exec: the code before it is opcensus-run's own.
    void track(pid_t tid, bool countedFromStart);

    // Traces until no tracee is left.
    void run();

    bool mainEnded() const { return mainEnded_; }
    int mainWaitStatus() const { return mainWaitStatus_; }
    bool mainExecuted() const { return mainExecuted_; }

private:
    struct Tracee {
        bool counted = true;       // single-stepped and counted, or just run
        bool running = false;      // resumed; its next stop is still to come
        bool injected = false;     // its last resume delivered a signal
        bool inSystemCall = false; // between its entry and exit stops
        bool is64 = true;          // runs 64-bit code, as its code segment last said
        bool segmentMayChange = true;  // the instruction being stepped may switch modes
        bool maskKnown = false;    // `mask` is the thread's signal mask
        bool maskLifted = false;   // SIGTRAP is unblocked for the current step
        std::uint64_t mask = 0;
        int drainTries = 0;        // detaching: stops spent waiting out a step trap
        std::uint64_t stepPc = 0;  // where the instruction being stepped starts
        int wordCount = 0;         // the store words it counts in
        unsigned short words[2] = {0, 0};
    };

    void handleStop(pid_t tid, int status);
    void settle(Tracee& tracee, std::uint64_t pc);
    void restoreMask(pid_t tid, Tracee& tracee);
    void resume(pid_t tid, Tracee& tracee, std::uint64_t pc, int signal);
    void detach(pid_t tid, int event, int stopSignal, int signal);
    void handleInterruptions();
    void forwardToProgram(int signal, bool fromTerminal);
    void beginDetach();

    Mode mode_;
    pid_t mainPid_;
    bool mainEnded_ = false;
    bool mainExecuted_ = false;
    int mainWaitStatus_ = 0;
    bool detaching_ = false;
    std::unordered_map<pid_t, Tracee> tracees_;
};
