// How much the ptrace engine adds to each single step: the same program,
// stepped once by a bare PTRACE_SINGLESTEP and waitpid loop and once by the
// engine, whole runs timed, the best of several.  Prints steps per second
// and the ratio of the engine's time to the bare loop's.
#include <signal.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/counter_store.h"
#include "run/engine.h"

namespace {

constexpr int kRounds = 3;

double now()
{
    struct timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Steps `program` from its exec to its end; returns the seconds and the steps.
double bareStepping(const char* program, long& steps)
{
    const pid_t child = fork();
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);  // the stop at exec
    const double start = now();
    steps = 0;
    for (;;) {
        ptrace(PTRACE_SINGLESTEP, child, nullptr, nullptr);
        waitpid(child, &status, 0);
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        ++steps;
    }
    return now() - start;
}

double engineStepping(const char* program)
{
    CountRequest request;
    request.command = {program};
    const double start = now();
    const int status = runPtraceEngine(request);
    const double seconds = now() - start;
    if (status != 0)
        std::fprintf(stderr, "the engine's run ended with status %d\n", status);
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = argc > 1 ? argv[1] : OPCENSUS_STEP_WORKLOAD;
    // The counts go to a store of the benchmark's own, not the machine's.
    std::string folder = (std::filesystem::temp_directory_path() / "opcensus-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    useStoreLocation(folder, "opcensus");

    long steps = 0;
    double bare = 1e9;
    double engine = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        bare = std::min(bare, bareStepping(program, steps));
        engine = std::min(engine, engineStepping(program));
    }
    const unsigned x87 = storeRead(13) / kRounds;  // FPUTable.GroupFLD1: FLD1 and FLDPI

    std::printf("program:            %s\n", program);
    std::printf("steps:              %ld (%u x87 instructions counted per run)\n", steps, x87);
    std::printf("bare stepping:      %.3f s, %.0f steps/s, %.2f us/step\n", bare, steps / bare, 1e6 * bare / steps);
    std::printf("ptrace engine:      %.3f s, %.0f steps/s, %.2f us/step\n", engine, steps / engine,
                1e6 * engine / steps);
    std::printf("engine / bare:      %.3f (target at most 1.2)\n", engine / bare);

    std::filesystem::remove_all(folder);
    return 0;
}
