// What opcensus-run asks of a counting engine, and the engines it has.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct CountRequest {
    std::vector<std::string> command;  // the program and its arguments; empty when attaching
    pid_t attachPid = 0;               // the process to attach to, or 0
};

// Each engine runs the request, adds what it counts to the count sink
// (count_sink.h) while the program runs and at its end, prints its own errors
// on standard error as "opcensus-run: ...", and returns the exit status that
// opcensus-run ends with: the program's, 128 + N when signal N killed it, or
// a status of its own (see opcensus-run's manual page) when counting failed.
int runPtraceEngine(const CountRequest& request);
int runValgrindEngine(const CountRequest& request);

// Whether the fast engine can count this request here; `why` says why not.
bool valgrindEngineUsable(const CountRequest& request, std::string& why);
