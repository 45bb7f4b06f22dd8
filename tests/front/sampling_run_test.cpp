/*
 * Drives runPasses against a fake counter service and a fake pause, so whole runs are checked
 * without real waiting. The helper run() resets the shared state, starts the FDIV counter at 3 and
 * returns the captured output. Each pause adds one FDIV, so successive passes print different
 * numbers, and an exception thrown from the pause ends a repeating run. The pauses recorded in
 * gPauses stay readable afterwards, until the next run() clears them.
 */
#include "front/sampling_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counters/snapshot.h"
#include "support/capture_output.h"
#include "support/expected_text.h"
#include "support/fake_counter_service.h"

namespace {

using expected::kUsage;

std::string summary(long total, long fdivs, long atRisk)
{
    return "\nTotal number of floating point instructions = " + std::to_string(total) +
           "\n\nNumber of FDIVs    = " + std::to_string(fdivs) +
           "\nNumber of FPREMs   = 0\nNumber of FPREM1s  = 0\nNumber of FPTANs   = 0\nNumber of FPATANs  = 0\n\n" +
           std::to_string(atRisk) + " of total " + std::to_string(total) + " instructions may be at risk\n";
}

// The fake pause records each wait, lets the counters move on, and ends a
// repeating run by throwing once enough passes are done.
struct EndOfRun {};
std::vector<std::uint64_t> gPauses;
std::size_t gPassesWanted = 1;

// The increment comes before the throw, and the pause follows the printing, so the number of
// recorded pauses equals the number of finished passes.
void fakePause(std::uint64_t milliseconds)
{
    gPauses.push_back(milliseconds);
    fake_service::counter(CounterTable::FPUTable, FPUTableSlot::eFDIVtop) += 1;
    if (gPauses.size() >= gPassesWanted)
        throw EndOfRun{};
}

// `passes` bounds a repeating run only. A single run returns by itself after one pause, so it
// needs a value above 1, or the throw would cut it off before its final line.
std::string run(RunSettings settings, std::size_t passes)
{
    fake_service::install();
    clearSnapshot();
    fake_service::counter(CounterTable::FPUTable, FPUTableSlot::eFDIVtop) = 3;
    gPauses.clear();
    gPassesWanted = passes;
    return capturedOutput([&] {
        try {
            EXPECT_EQ(runPasses(settings, fakePause), 0);
        } catch (const EndOfRun&) {
        }
    });
}

TEST(SamplingRun, SinglePassPrintsBannerSummaryAndFinalLine)
{
    // The 3 counts on the top register give a total of 3 but 6 FDIVs, all at risk. The single pass
    // still pauses once, for 0 ms.
    const std::string output = run(RunSettings{}, 2);
    EXPECT_EQ(output, kUsage + summary(3, 6, 6) + "\n");
    EXPECT_EQ(gPauses, std::vector<std::uint64_t>{0});
}

TEST(SamplingRun, ResetPassReportsZerosThenLaterPassesRead)
{
    RunSettings settings;
    settings.resetFirst = true;
    settings.intervalSeconds = 2;
    settings.repeat = true;
    const std::string output = run(settings, 3);
    // The clear zeroes the counter; each pause then adds one FDIV.
    EXPECT_EQ(output, kUsage + summary(0, 0, 0) + summary(1, 2, 2) + summary(2, 4, 4));
    EXPECT_EQ(gPauses, (std::vector<std::uint64_t>{2000, 2000, 2000}));
    // The clear has to be the first service call; a read before it would report the initial 3.
    EXPECT_EQ(fake_service::calls.front(), "clear");
}

TEST(SamplingRun, CommaOutputPrintsHeaderThenRows)
{
    RunSettings settings;
    settings.commaOutput = true;
    settings.extendedOutput = true;
    EXPECT_EQ(run(settings, 2),
              "Total,FDIV,FPREM,FPREM1,FPTAN,FPATAN,FYL2X,FYL2XP1,FADD,FSUB,FMUL,FCOM,FSIN,FCOS,FSINCOS\n"
              "3,6,0,0,0,0,0,0,0,0,0,0,0,0,0\n\n");
}

TEST(SamplingRun, VerboseResetDumpsZerosWithoutTraceThenTraces)
{
    RunSettings settings;
    settings.verbose = true;
    settings.resetFirst = true;
    settings.commaOutput = true;
    settings.repeat = true;
    const std::string output = run(settings, 2);
    // The first row splits the output: the clearing pass lies before it, the second pass after it.
    const std::size_t firstRow = output.find("\n0,0,0,0,0,0\n");
    ASSERT_NE(firstRow, std::string::npos);
    EXPECT_EQ(output.substr(0, firstRow).find(":i "), std::string::npos);  // no trace in the clearing pass
    EXPECT_NE(output.substr(0, firstRow).find("eFDIVtop   = 0\n"), std::string::npos);
    const std::string second = output.substr(firstRow);
    EXPECT_NE(second.find("FPUTable:i 0 ret 0\n"), std::string::npos);
    EXPECT_NE(second.find("eFDIVtop   = 1\n"), std::string::npos);
    // The pause added one count after the clear: total 1, FDIV 2.
    const std::string ending = "UNUSED03   = 0\n1,2,0,0,0,0\n";
    EXPECT_EQ(second.substr(second.size() - ending.size()), ending);
}

TEST(SamplingRun, PauseIsTheWholeIntervalWithoutWrapping)
{
    const std::int32_t intervals[] = {1, 536870912, 1073741824, 2147483647};  // 2^29 and 2^30 wrapped to 0 once
    for (std::int32_t seconds : intervals) {
        RunSettings settings;
        settings.intervalSeconds = seconds;
        settings.repeat = true;
        run(settings, 1);
        ASSERT_EQ(gPauses.size(), 1u);
        // Widened before multiplying: 2147483647 seconds are 2147483647000 ms.
        EXPECT_EQ(gPauses[0], static_cast<std::uint64_t>(seconds) * 1000u) << seconds;
    }
}

}  // namespace
