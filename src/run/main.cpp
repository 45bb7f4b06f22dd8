// opcensus-run: runs a program, or attaches to one, and adds every x87
// instruction it executes to the machine's counter store.
#include <cstdio>
#include <string>

#include "platform/counter_store.h"
#include "run/engine.h"
#include "run/exit_status.h"
#include "run/interruption.h"
#include "run/run_options.h"

namespace {

void printUsage(std::FILE* stream);

// An engine named by the user is returned untested, so if it turns out unable to run the command,
// the engine itself has to say so. Under auto, valgrind needs both a command to start and a passed
// usability check; everything else goes to ptrace.
EngineChoice chooseEngine(const RunOptions& options)
{
    if (options.engine != EngineChoice::Auto)
        return options.engine;
    std::string why;
    // With -p the && skips the usability check altogether. The text left in why is not printed, so
    // falling back to ptrace is silent.
    if (options.request.attachPid == 0 && valgrindEngineUsable(options.request, why))
        return EngineChoice::Valgrind;
    return EngineChoice::Ptrace;
}

int countWith(EngineChoice engine, const CountRequest& request)
{
    std::string reason;
    // Tested before any program is started: an unwritable store ends the run with 125 while
    // nothing has been executed yet.
    if (!storeCheckWritable(reason)) {
        std::fprintf(stderr, "opcensus-run: cannot count: %s\n", reason.c_str());
        return kExitOwnFailure;
    }
    // This precedes both engines, so a signal that arrives while one is still starting its program
    // is queued for it.
    installInterruptionHandlers();
    if (engine == EngineChoice::Valgrind)
        return runValgrindEngine(request);
    return runPtraceEngine(request);
}

}  // namespace

int main(int argc, char** argv)
{
    RunOptions options;
    std::string error;
    if (!parseRunOptions(argc - 1, argv + 1, options, error)) {
        std::fprintf(stderr, "opcensus-run: %s\nTry 'opcensus-run --help' for more information.\n", error.c_str());
        return kExitOwnFailure;
    }
    // Help and version are handled before an engine is chosen, because the parser skips its final
    // checks for them and the request may hold neither a command nor a process. If both were
    // given, help wins.
    if (options.help) {
        printUsage(stdout);
        return 0;
    }
    if (options.version) {
        std::printf("opcensus-run %s\n", OPCENSUS_VERSION);
        return 0;
    }
    // The engine's result becomes the exit status unchanged; a program killed by signal 15 under
    // valgrind, for example, gives 128 + 15 = 143.
    return countWith(chooseEngine(options), options.request);
}

namespace {

void printUsage(std::FILE* stream)
{
    std::fputs(
        "Usage: opcensus-run [--engine ENGINE] [--] COMMAND [ARG...]\n"
        "       opcensus-run [--engine ptrace] -p PID\n"
        "Runs COMMAND, or attaches to the running process PID, and adds every x87\n"
        "floating-point instruction it executes to the machine's counter store, where\n"
        "opcensus reports them. Threads and child processes are counted too.\n"
        "\n"
        "  -e, --engine ENGINE  how to count: ptrace (single-steps every instruction;\n"
        "                       exact and native, but thousands of times slower),\n"
        "                       valgrind (fast, runs the program on Valgrind's CPU),\n"
        "                       or auto (the default: valgrind where it can run the\n"
        "                       command, ptrace otherwise and for -p)\n"
        "  -p, --pid PID        count a running process until it exits or opcensus-run\n"
        "                       is interrupted, then detach and leave it running\n"
        "  -h, --help           print this help and exit\n"
        "  -V, --version        print the version and exit\n"
        "\n"
        "SIGINT, SIGTERM and SIGHUP given to opcensus-run reach the program as well;\n"
        "every count taken so far is kept. With -p they detach from the process.\n"
        "\n"
        "Exit status: the program's own; 128+N when signal N killed it; 127 when\n"
        "COMMAND is not found; 126 when it cannot be executed; 125 when opcensus-run\n"
        "itself fails (bad options, tracing not permitted, store not writable).\n"
        "With -p: 0 after detaching or when the process has exited.\n",
        stream);
}

}  // namespace
