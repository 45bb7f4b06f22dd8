/*
 * Attaches to a running process by seizing its main thread and then the other threads listed under
 * /proc, interrupting each seized thread and handing it to the tracer. The main thread decides the
 * outcome: if it cannot be seized, the call fails with a reason, while a later thread that cannot
 * be seized is skipped.
 */
#include "ptrace_engine/tracee_attach.h"

#include <dirent.h>
#include <sys/ptrace.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>

#include "ptrace_engine/ptrace_refusal.h"

namespace {

std::set<pid_t> threadsOf(pid_t pid)
{
    std::set<pid_t> threads;
    DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (tasks == nullptr)
        return threads;
    while (const struct dirent* entry = readdir(tasks)) {
        // The entries "." and ".." convert to 0 and are dropped by the check below.
        const long tid = std::strtol(entry->d_name, nullptr, 10);
        if (tid > 0)
            threads.insert(static_cast<pid_t>(tid));
    }
    closedir(tasks);
    return threads;
}

}  // namespace

bool attachProcess(pid_t pid, StepTracer& tracer, std::string& error)
{
    if (pid == getpid()) {
        error = "opcensus-run cannot count itself";
        return false;
    }
    const long options = StepTracer::seizeOptions(StepTracer::Mode::Attached);
    if (ptrace(PTRACE_SEIZE, pid, nullptr, options) != 0) {
        error = "cannot trace process " + std::to_string(pid) + ": " + explainPtraceRefusal(pid, errno);
        return false;
    }
    // PTRACE_SEIZE does not stop the thread, so the interrupt is what brings it to a first stop
    // from which stepping can begin.
    ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr);
    tracer.track(pid, true);

    // Threads started by seized threads are seized by the kernel; the others
    // are found by looking again until a look finds nothing new.
    std::set<pid_t> seized = {pid};
    for (bool foundNew = true; foundNew;) {
        foundNew = false;
        for (pid_t tid : threadsOf(pid)) {
            if (seized.count(tid) != 0)
                continue;
            // Recorded before the seize is tried, so a thread that refuses does not look new on
            // every pass and keep the loop going.
            seized.insert(tid);
            foundNew = true;
            if (ptrace(PTRACE_SEIZE, tid, nullptr, options) != 0)
                continue;  // ended meanwhile, or already seized through a clone
            ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
            tracer.track(tid, true);
        }
    }
    return true;
}
