// Runs opcensus-run (or any program) from a test and captures what it says.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/store_layout.h"

struct CapturedRun {
    int status = -1;  // exit status, or 128 + signal
    std::string output;
    std::string errors;
};

CapturedRun runCaptured(const std::vector<std::string>& argv);

// A run left going, its standard output readable line by line.
struct StartedRun {
    pid_t pid = -1;
    int output = -1;
    int errors = -1;
};

StartedRun startCaptured(const std::vector<std::string>& argv);
// Waits up to `milliseconds` for `text` on the run's standard output.
bool waitForOutput(StartedRun& run, const std::string& text, int milliseconds);
// Waits for the end and returns the status and standard error.
CapturedRun finishCaptured(StartedRun& run);

using StoreWords = std::array<std::uint64_t, OPCENSUS_STORE_SLOT_COUNT>;
StoreWords readStore();
// The words whose value is not 0, as "word:value ..." for messages.
std::string describe(const StoreWords& words);
