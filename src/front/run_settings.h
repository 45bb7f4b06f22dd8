#pragma once

#include <cstdint>

// What the command line asked for; filled once before the first pass.
struct RunSettings {
    bool commaOutput = false;     // a comma-separated header and rows instead of the banner and summaries
    bool extendedOutput = false;  // nine further counts, or nine further columns
    bool resetFirst = false;      // the first pass clears the counters instead of reading them
    bool verbose = false;         // trace lines during each snapshot, and the table dump after it
    bool incrementTest = false;   // each slot is incremented just before it is read
    std::int32_t intervalSeconds = 0;  // the pause after each pass
    bool repeat = false;          // passes repeat until the process is interrupted
};
