// The ptrace engine: exact counts by single-stepping the real program.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ptrace_engine/step_tracer.h"
#include "ptrace_engine/tracee_attach.h"
#include "ptrace_engine/tracee_launch.h"
#include "ptrace_engine/wait_ticker.h"
#include "run/count_sink.h"
#include "run/engine.h"
#include "run/exit_status.h"

namespace {

int launchAndCount(const std::vector<std::string>& command)
{
    LaunchedProgram program;
    std::string error;
    if (!launchTraced(command, StepTracer::seizeOptions(StepTracer::Mode::Launched), program, error)) {
        std::fprintf(stderr, "opcensus-run: %s\n", error.c_str());
        return kExitOwnFailure;
    }
    StepTracer tracer(StepTracer::Mode::Launched, program.pid);
    // Counting starts off and is switched on by the tracer at the exec stop, so what the child
    // runs before the exec is not counted.
    tracer.track(program.pid, false);
    tracer.run();

    // Without an exec the command never ran; the reason is fetched before the failureReport
    // descriptor is closed below.
    if (!tracer.mainExecuted()) {
        const int failure = launchFailure(program);
        if (failure == ENOENT)
            std::fprintf(stderr, "opcensus-run: %s: command not found\n", command[0].c_str());
        else if (failure != 0)
            std::fprintf(stderr, "opcensus-run: %s: %s\n", command[0].c_str(), std::strerror(failure));
    }
    close(program.failureReport);
    // If run returned without seeing the main process end, there is no wait status to translate.
    return tracer.mainEnded() ? exitStatusOfWait(tracer.mainWaitStatus()) : kExitOwnFailure;
}

int attachAndCount(pid_t pid)
{
    StepTracer tracer(StepTracer::Mode::Attached, pid);
    std::string error;
    if (!attachProcess(pid, tracer, error)) {
        std::fprintf(stderr, "opcensus-run: %s\n", error.c_str());
        return kExitOwnFailure;
    }
    // Returns when no tracee is left, whether they ended or were detached after an interruption;
    // the result is 0 either way.
    tracer.run();
    return 0;
}

}  // namespace

int runPtraceEngine(const CountRequest& request)
{
    startWaitTicker();
    const int status = request.attachPid != 0 ? attachAndCount(request.attachPid) : launchAndCount(request.command);
    stopWaitTicker();
    // A failed final flush replaces the program's own status, so it shows even when the program
    // exited with 0.
    if (!countSinkFlushAtEnd())
        return kExitOwnFailure;
    return status;
}
