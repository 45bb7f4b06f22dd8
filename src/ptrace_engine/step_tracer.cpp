#include "ptrace_engine/step_tracer.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <string>

#include "classify/x87_classify.h"
#include "ptrace_engine/code_reader.h"
#include "run/count_sink.h"
#include "run/interruption.h"

namespace {

constexpr unsigned long long kCodeSegment32 = 0x23;
constexpr std::uint64_t kSigtrapBit = std::uint64_t(1) << (SIGTRAP - 1);

// Far jumps, calls and returns, and IRET: the instructions after which a
// thread may run in the other mode. Unreadable bytes may be anything.
bool mayChangeCodeSegment(const unsigned char* code, unsigned length, bool is64)
{
    unsigned i = 0;
    while (i < length && (opcensus_is_legacy_prefix(code[i]) || (is64 && (code[i] & 0xF0) == 0x40)))
        ++i;
    if (i + 1 >= length)
        return true;
    switch (code[i]) {
    case 0x9A: case 0xEA: case 0xCA: case 0xCB: case 0xCF:
        return true;
    case 0xFF: {
        const int reg = (code[i + 1] >> 3) & 7;
        return reg == 3 || reg == 5;
    }
    default:
        return false;
    }
}

// SYSCALL, SYSENTER and INT 80h: the ways into the kernel of 64-bit and 32-bit code.
bool isSystemCall(const unsigned char* code, unsigned length)
{
    if (length < 2)
        return false;
    return (code[0] == 0x0F && (code[1] == 0x05 || code[1] == 0x34)) || (code[0] == 0xCD && code[1] == 0x80);
}

bool isStopSignal(int signal)
{
    return signal == SIGSTOP || signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

// The trap of a completed step: after an ordinary instruction (TRAP_TRACE)
// or on the way out of a system call (TRAP_BRKPT). int3 and signals sent by
// processes carry other codes.
bool isStepTrap(const siginfo_t& info)
{
    return info.si_signo == SIGTRAP && (info.si_code == TRAP_TRACE || info.si_code == TRAP_BRKPT);
}

// The stop the kernel makes after setting up a signal handler for a thread
// that is being stepped: the thread stands at the handler, having run nothing.
bool isHandlerEntry(const siginfo_t& info) { return info.si_signo == SIGTRAP && info.si_code == SIGTRAP; }

// The value of one "Name:" line of /proc/TID/status, or empty.
std::string statusField(pid_t tid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, name.size(), name) == 0)
            return line.substr(name.size());
    }
    return "";
}

// Whether thread `tid` has a SIGTRAP queued that it has not yet reported.
bool sigtrapPending(pid_t tid)
{
    const std::string pending = statusField(tid, "SigPnd:");
    return !pending.empty() && ((std::stoull(pending, nullptr, 16) >> (SIGTRAP - 1)) & 1);
}

pid_t processOf(pid_t tid)
{
    const std::string process = statusField(tid, "Tgid:");
    return process.empty() ? tid : static_cast<pid_t>(std::stol(process));
}

}  // namespace

StepTracer::StepTracer(Mode mode, pid_t mainPid) : mode_(mode), mainPid_(mainPid) {}

long StepTracer::seizeOptions(Mode mode)
{
    long options = PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC |
                   PTRACE_O_TRACEEXIT | PTRACE_O_TRACESYSGOOD;
    if (mode == Mode::Launched)
        options |= PTRACE_O_EXITKILL;
    return options;
}

void StepTracer::track(pid_t tid, bool countedFromStart)
{
    Tracee& tracee = tracees_[tid];
    tracee.counted = countedFromStart;
    tracee.running = true;
    if (countedFromStart)
        mainExecuted_ = true;
}

void StepTracer::run()
{
    for (;;) {
        if (interruptionPending())
            handleInterruptions();
        countSinkFlushIfDue();
        int status = 0;
        const pid_t tid = waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR)
                continue;
            break;  // ECHILD: every tracee is gone
        }
        handleStop(tid, status);
    }
}

void StepTracer::settle(Tracee& tracee, std::uint64_t pc)
{
    if (tracee.wordCount != 0 && pc != tracee.stepPc) {
        for (int i = 0; i < tracee.wordCount; ++i)
            countSinkAdd(tracee.words[i], 1);
    }
    tracee.wordCount = 0;
}

void StepTracer::restoreMask(pid_t tid, Tracee& tracee)
{
    if (!tracee.maskLifted)
        return;
    ptrace(PTRACE_SETSIGMASK, tid, sizeof tracee.mask, &tracee.mask);
    tracee.maskLifted = false;
}

void StepTracer::resume(pid_t tid, Tracee& tracee, std::uint64_t pc, int signal)
{
    tracee.running = true;
    tracee.injected = signal != 0;
    if (!tracee.counted) {
        ptrace(PTRACE_CONT, tid, nullptr, signal);
        return;
    }
    if (tracee.inSystemCall) {
        ptrace(PTRACE_SYSCALL, tid, nullptr, signal);
        return;
    }
    unsigned char code[OPCENSUS_X86_MAX_INSTRUCTION];
    const unsigned length = readCode(tid, pc, code, sizeof code);
    tracee.stepPc = pc;
    tracee.wordCount = opcensus_classify_x87(code, length, tracee.is64, tracee.words);
    tracee.segmentMayChange = mayChangeCodeSegment(code, length, tracee.is64);
    // A signal is delivered by a step, so that its handler is entered under
    // the step and reported; PTRACE_SYSCALL would let the handler run free.
    if (signal == 0 && isSystemCall(code, length)) {
        ptrace(PTRACE_SYSCALL, tid, nullptr, nullptr);
        return;
    }
    if (!tracee.maskKnown)
        tracee.maskKnown = ptrace(PTRACE_GETSIGMASK, tid, sizeof tracee.mask, &tracee.mask) == 0;
    // A delivered signal's handler saves the mask it finds: it must be the program's.
    if (signal == 0 && tracee.maskKnown && (tracee.mask & kSigtrapBit) != 0) {
        const std::uint64_t lifted = tracee.mask & ~kSigtrapBit;
        tracee.maskLifted = ptrace(PTRACE_SETSIGMASK, tid, sizeof lifted, &lifted) == 0;
    }
    ptrace(PTRACE_SINGLESTEP, tid, nullptr, signal);
}

void StepTracer::handleStop(pid_t tid, int status)
{
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
        if (tid == mainPid_) {
            mainEnded_ = true;
            mainWaitStatus_ = status;
        }
        tracees_.erase(tid);
        return;
    }
    if (!WIFSTOPPED(status))
        return;

    // A child can report its first stop before its parent reports the fork.
    Tracee& tracee = tracees_[tid];
    tracee.running = false;
    const bool injected = tracee.injected;
    tracee.injected = false;
    const int stopSignal = WSTOPSIG(status);
    const int event = status >> 16;

    const bool sigtrapWasLifted = tracee.maskLifted;
    restoreMask(tid, tracee);

    siginfo_t info {};
    if (event == 0 && stopSignal == SIGTRAP)
        ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info);
    // A plain step trap carries the new program counter; the registers are
    // read only when the code segment may have changed too.
    std::uint64_t pc = 0;
    if (info.si_code == TRAP_TRACE && info.si_signo == SIGTRAP && !tracee.segmentMayChange) {
        pc = reinterpret_cast<std::uintptr_t>(info.si_addr);
    } else {
        struct user_regs_struct regs {};
        if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0)
            return;  // killed meanwhile; its exit is still to be reported
        pc = regs.rip;
        tracee.is64 = regs.cs != kCodeSegment32;
    }

    int deliver = 0;
    if (event == 0 && stopSignal == (SIGTRAP | 0x80)) {
        struct __ptrace_syscall_info info {};
        ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info);
        tracee.inSystemCall = info.op == PTRACE_SYSCALL_INFO_ENTRY;
        tracee.maskKnown = false;
    } else if (event == 0 && stopSignal == SIGTRAP) {
        if (injected && isHandlerEntry(info)) {
            tracee.wordCount = 0;
            tracee.maskKnown = false;
        } else if (!isStepTrap(info)) {
            deliver = SIGTRAP;
        }
        if (deliver == SIGTRAP && sigtrapWasLifted) {
            // Sent while the program blocked it: it waits, as it would have.
            syscall(SYS_tkill, tid, SIGTRAP);
            deliver = 0;
        }
    } else if (event == 0) {
        deliver = stopSignal;
    } else if (event == PTRACE_EVENT_EXEC) {
        unsigned long formerTid = 0;
        ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &formerTid);
        if (static_cast<pid_t>(formerTid) != tid)
            tracees_.erase(static_cast<pid_t>(formerTid));
        tracee.wordCount = 0;
        tracee.maskKnown = false;
        if (!tracee.counted && tid == mainPid_)
            mainExecuted_ = true;
        tracee.counted = true;
    } else if (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK || event == PTRACE_EVENT_CLONE) {
        unsigned long child = 0;
        if (ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &child) == 0) {
            Tracee& added = tracees_[static_cast<pid_t>(child)];
            added.counted = tracee.counted;
            added.running = true;  // its first stop is on its way
        }
    }
    settle(tracee, pc);

    if (detaching_) {
        detach(tid, event, stopSignal, deliver);
        return;
    }
    if (event == PTRACE_EVENT_STOP && isStopSignal(stopSignal)) {
        // Group-stop: the thread stays stopped until SIGCONT, as it would untraced.
        ptrace(PTRACE_LISTEN, tid, nullptr, nullptr);
        tracee.running = true;
        return;
    }
    if (event == PTRACE_EVENT_EXIT) {
        ptrace(PTRACE_CONT, tid, nullptr, nullptr);
        tracee.running = true;
        return;
    }
    resume(tid, tracee, pc, deliver);
}

void StepTracer::detach(pid_t tid, int event, int stopSignal, int signal)
{
    Tracee& tracee = tracees_[tid];
    // Stopped by PTRACE_INTERRUPT, a thread can still hold the SIGTRAP of the
    // step it just made; detached with it, the program would die of it. One
    // more stop lets it arrive here, where it is consumed.
    if (event == PTRACE_EVENT_STOP && !isStopSignal(stopSignal) && tracee.drainTries < 3 && sigtrapPending(tid)) {
        ++tracee.drainTries;
        tracee.running = true;
        ptrace(PTRACE_SINGLESTEP, tid, nullptr, 0);
        return;
    }
    ptrace(PTRACE_DETACH, tid, nullptr, signal);
    tracees_.erase(tid);
}

void StepTracer::handleInterruptions()
{
    Interruption interruption;
    while (takeInterruption(interruption)) {
        if (mode_ == Mode::Attached)
            beginDetach();
        else
            forwardToProgram(interruption.signal, interruption.fromTerminal);
    }
}

void StepTracer::forwardToProgram(int signal, bool fromTerminal)
{
    // The terminal signals the whole foreground group: the program has its own copy.
    if (fromTerminal && getpgid(mainPid_) == getpgrp())
        return;
    if (!mainEnded_) {
        kill(mainPid_, signal);
        return;
    }
    std::set<pid_t> processes;
    for (const auto& [tid, tracee] : tracees_)
        processes.insert(processOf(tid));
    for (pid_t process : processes)
        kill(process, signal);
}

void StepTracer::beginDetach()
{
    if (detaching_)
        return;
    detaching_ = true;
    for (auto& [tid, tracee] : tracees_) {
        if (tracee.running)
            ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
    }
}
