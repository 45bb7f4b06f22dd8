#include "front/sampling_run.h"

#include <cstdio>

#include "counters/snapshot.h"
#include "front/usage_message.h"
#include "report/csv_output.h"
#include "report/derived_counts.h"
#include "report/summary.h"
#include "report/table_dump.h"

namespace {

void runPass(RunSettings& settings)
{
    if (settings.resetFirst) {
        // The clearing pass reports the untouched tables, all zero at this first pass.
        settings.resetFirst = false;
        clearCounters();
    } else {
        takeSnapshot(settings.incrementTest, settings.verbose);
    }
    if (settings.verbose)
        printTables();
    const DerivedCounts counts = computeDerivedCounts();
    if (settings.commaOutput)
        printCsvRow(counts, settings.extendedOutput);
    else
        printSummary(counts, settings.extendedOutput);
}

}  // namespace

int runPasses(RunSettings settings, PauseFunction pause)
{
    if (settings.commaOutput)
        printCsvHeader(settings.extendedOutput);
    else
        std::printf("%s", UsageMessage);

    // Computed in 64 bits: the longest interval, 2^31 - 1 seconds, is waited in full.
    const std::uint64_t pauseMilliseconds = static_cast<std::uint64_t>(settings.intervalSeconds) * 1000;
    do {
        runPass(settings);
        // Every finished pass is out before the wait, so a log or a pipe
        // shows it at once and an interruption loses nothing finished.
        std::fflush(stdout);
        pause(pauseMilliseconds);
    } while (settings.repeat);

    std::printf("\n");
    return 0;
}
