// The real opcensus against the private store of its test namespace.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/counter_store.h"
#include "private_store_guard.h"
#include "support/expected_text.h"
#include "support/program_runner.h"

namespace {

using namespace std::chrono_literals;
const std::string kProgram = OPCENSUS_PROGRAM;
// The same folder and name go to useStoreLocation in SetUp, so this path names the very file that
// storeAdd and storeRead use in the test process.
const std::string kStore = std::string(OPCENSUS_STORE_DIRECTORY) + "/" + OPCENSUS_STORE_NAME;
using expected::kUsage;
using expected::kZeroSummary;

// Store words of a few slots, from the x87 opcode map.
constexpr int kFDIVtop = 6;        // D8 /6, register form
constexpr int kFADD64 = 64 + 32;   // DC /0, memory form
constexpr int kGroupFPREM = 15;    // D9 /7
constexpr int kFPREM = 152;        // D9 F8
constexpr int kFSINCOS = 155;      // D9 FB

// Puts the program's path in front, so one list carries the whole argv; opcensus({}) gives a list
// of one element, a run without arguments.
std::vector<std::string> opcensus(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

class Opcensus : public testing::Test {
protected:
    // The guard has to come first: a failed ASSERT_TRUE leaves SetUp before the unlink, so a store
    // outside the private namespace is not deleted, and the test body does not run.
    void SetUp() override
    {
        ASSERT_TRUE(insidePrivateStore()) << "run only through tests/private_store.sh";
        // The result is not checked, because a missing store is a normal state here. Each test
        // starts without one.
        unlink(kStore.c_str());
        useStoreLocation(OPCENSUS_STORE_DIRECTORY, OPCENSUS_STORE_NAME);
    }
    // Writes the counts from the test process, so the program can only learn them through the
    // store file. The values are chosen to tell the reporting rules apart: a doubled slot, an
    // ignored group slot and one beyond the signed range.
    void preload()
    {
        std::uint64_t deltas[OPCENSUS_STORE_SLOT_COUNT] = {};
        deltas[kFDIVtop] = 3;
        deltas[kFADD64] = 10;
        deltas[kGroupFPREM] = 4;
        deltas[kFPREM] = 4;
        // 2^31 fits the unsigned 32-bit slot but is printed as a signed number, -2147483648.
        deltas[kFSINCOS] = 0x80000000u;
        ASSERT_TRUE(storeAdd(deltas));
    }
};

TEST_F(Opcensus, NoArgumentsPrintBannerAndSummaryAndCreateNothing)
{
    const ProgramResult result = runProgram(opcensus({}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, kUsage + kZeroSummary + "\n");
    EXPECT_EQ(result.errors, "");
    // A plain report on a missing store must not leave a file behind.
    EXPECT_NE(access(kStore.c_str(), F_OK), 0);
}

TEST_F(Opcensus, ReportsTheStoresCounts)
{
    preload();
    // Total: 3 + 10 + 4 + 2^31, the group slot left out.
    const ProgramResult extended = runProgram(opcensus({"-x"}));
    // The sum 2147483665 is printed as signed 32-bit: minus 2^32 it gives -2147483631. The 3
    // counts on the top register show as 6 FDIVs, because that form counts twice there but once in
    // the total. The 10 at risk are 6 FDIVs plus 4 FPREMs; FADD and FSINCOS add nothing to them.
    EXPECT_EQ(extended.output, kUsage +
                                   "\nTotal number of floating point instructions = -2147483631\n\n"
                                   "Number of FDIVs    = 6\n"
                                   "Number of FPREMs   = 4\n"
                                   "Number of FPREM1s  = 0\n"
                                   "Number of FPTANs   = 0\n"
                                   "Number of FPATANs  = 0\n"
                                   "\n"
                                   "Number of FYL2Xs   = 0\n"
                                   "Number of FYL2XP1s = 0\n"
                                   "Number of FADDs    = 10\n"
                                   "Number of FSUBs    = 0\n"
                                   "Number of FMULs    = 0\n"
                                   "Number of FCOMs    = 0\n"
                                   "Number of FSINs    = 0\n"
                                   "Number of FCOSs    = 0\n"
                                   "Number of FSINCOS  = -2147483648\n"
                                   "\n10 of total -2147483631 instructions may be at risk\n\n");
    const ProgramResult csv = runProgram(opcensus({"-c", "-x"}));
    EXPECT_EQ(csv.output,
              "Total,FDIV,FPREM,FPREM1,FPTAN,FPATAN,FYL2X,FYL2XP1,FADD,FSUB,FMUL,FCOM,FSIN,FCOS,FSINCOS\n"
              "-2147483631,6,4,0,0,0,0,0,10,0,0,0,0,0,-2147483648\n\n");
    // A slash and a capital letter work like -c, and without -x the row stops at FPATAN while the
    // total still covers the slots not shown.
    EXPECT_EQ(runProgram(opcensus({"/C"})).output, "Total,FDIV,FPREM,FPREM1,FPTAN,FPATAN\n-2147483631,6,4,0,0,0\n\n");
}

TEST_F(Opcensus, ResetClearsTheStoreAndReportsZeros)
{
    // Nonzero counts are needed first, since a missing store would read zero as well.
    preload();
    const ProgramResult result = runProgram(opcensus({"-r"}));
    EXPECT_EQ(result.output, kUsage + kZeroSummary + "\n");
    for (int word = 0; word < OPCENSUS_STORE_SLOT_COUNT; ++word)
        EXPECT_EQ(storeRead(word), 0u) << word;
}

TEST_F(Opcensus, HelpInvalidSwitchAndGreeting)
{
    const std::string& help = expected::kHelp;
    const std::string& greeting = expected::kGreeting;
    // Help and an invalid switch end the run without a summary, while the greeting alone is
    // followed by a normal report. The last case holds format directives, which must come out
    // unchanged as text.
    const struct {
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {{"-c", "-?"}, kUsage + help},
        {{"-q"}, "Invalid switch - -q\n" + kUsage},
        {{"-A", "-?"}, greeting + kUsage + help},
        {{"-A"}, greeting + kUsage + kZeroSummary + "\n"},
        {{"-x", "-%s%s%s%n"}, "Invalid switch - -%s%s%s%n\n" + kUsage},
    };
    for (const auto& testCase : cases) {
        const ProgramResult result = runProgram(opcensus(testCase.arguments));
        // Even an invalid switch ends with status 0, and its message goes to standard output.
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, testCase.output) << testCase.arguments[0];
        EXPECT_EQ(result.errors, "");
    }
}

TEST_F(Opcensus, IncrementTestAndVerboseDump)
{
    const ProgramResult result = runProgram(opcensus({"-i", "-v", "-c"}));
    // SetUp removed the store, so one increment of each slot leaves exactly 1 everywhere.
    for (int word = 0; word < OPCENSUS_STORE_SLOT_COUNT; ++word)
        EXPECT_EQ(storeRead(word), 1u) << word;
    // Searching backwards from position 0 can only match at the start, so this checks a prefix.
    EXPECT_EQ(result.output.rfind("Total,FDIV,FPREM,FPREM1,FPTAN,FPATAN\nFPUTable:i 0 ret 1\n", 0), 0u);
    EXPECT_NE(result.output.find("FeniTable:i 7 ret 1\n\nFPUTable\neFADDtop   = 1\n"), std::string::npos);
    // 163 forms counted once, FDIV twice on the top register; the final empty line closes the run.
    const std::string ending = "UNUSED03   = 1\n163,15,1,1,1,1\n\n";
    EXPECT_EQ(result.output.substr(result.output.size() - ending.size()), ending);
}

// A repeating run shows every finished pass before it sleeps, through a pipe too.
TEST_F(Opcensus, RepeatingRunFlushesEachPassBeforeThePause)
{
    preload();
    // Passes fall at about 0, 3 and 6 seconds. The first read ends at 1.5 s, inside the first
    // pause; the second ends at about 4.5 s, so it sees the second pass but not the third.
    RunningProgram running(opcensus({"-c", "-s", "3"}));
    EXPECT_EQ(running.readFor(1500ms), "Total,FDIV,FPREM,FPREM1,FPTAN,FPATAN\n-2147483631,6,4,0,0,0\n");
    storeIncrement(kFDIVtop);
    // One more count on the top register raises the total by 1 and the FDIVs by 2, from 6 to 8.
    EXPECT_EQ(running.readFor(3000ms), "-2147483630,8,4,0,0,0\n");
    EXPECT_EQ(running.stop(SIGINT), 128 + SIGINT);
}

// An interval beyond the 32-bit range means a very long wait, not a short one or none.
TEST_F(Opcensus, HugeIntervalWaitsInsteadOfWrapping)
{
    // 2^31 is negative as a signed 32-bit number, and 2^29 seconds are 125 * 2^32 milliseconds,
    // which is 0 in 32 bits.
    for (const char* interval : {"2147483648", "4294967301", "536870912"}) {
        RunningProgram running(opcensus({"-c", "-s", interval}));
        EXPECT_EQ(running.readFor(1500ms), "Total,FDIV,FPREM,FPREM1,FPTAN,FPATAN\n0,0,0,0,0,0\n") << interval;
        EXPECT_TRUE(running.stillRunning()) << interval;
        EXPECT_EQ(running.stop(SIGTERM), 128 + SIGTERM);
    }
}

// A log file keeps every finished row when the run is interrupted.
TEST_F(Opcensus, InterruptedLogKeepsEveryFinishedRow)
{
    char pattern[] = "/tmp/opcensus-e2e-log.XXXXXX";
    // mkstemp fills in the name and creates the file; only the name is needed, so the descriptor
    // is closed at once.
    close(mkstemp(pattern));
    RunningProgram running(opcensus({"-c", "-x", "-s", "1"}), pattern);
    // With a pause of 1 s, passes fall at about 0, 1 and 2 seconds, so three rows are expected;
    // the check below also accepts two, for a slow start.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(running.stop(SIGINT), 128 + SIGINT);
    std::ifstream in(pattern);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    unlink(pattern);
    const std::string header = "Total,FDIV,FPREM,FPREM1,FPTAN,FPATAN,FYL2X,FYL2XP1,FADD,FSUB,FMUL,FCOM,FSIN,FCOS,FSINCOS\n";
    const std::string row = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n";
    EXPECT_TRUE(log == header + row + row + row || log == header + row + row) << log;
}

}  // namespace
