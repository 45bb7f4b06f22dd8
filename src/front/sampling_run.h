#pragma once

#include <cstdint>

#include "front/run_settings.h"

using PauseFunction = void (*)(std::uint64_t milliseconds);

// Prints the start-up output, then performs passes, each followed by a pause
// of the interval; returns the exit status once a run that does not repeat
// is done. A repeating run returns only if `pause` ends it by throwing.
int runPasses(RunSettings settings, PauseFunction pause);
