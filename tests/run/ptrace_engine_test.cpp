// opcensus-run with its ptrace engine, run for real on the x87 fixtures and
// judged by what reaches the counter store: every one of the 168 words exact.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../private_store_guard.h"
#include "platform/counter_store.h"
#include "slot_label.h"
#include "support/counted_command.h"
#include "support/program_runner.h"
#include "support/store_words.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using Counts = StoreWords;
using Labels = std::vector<std::string>;

// Counters wrap at 2^32, so differences are taken modulo 2^32.
Counts difference(const Counts& after, const Counts& before)
{
    // Unsigned subtraction cut to 32 bits gives the true increase even across a wrap: from
    // 0xFFFFFFFE to 3 the difference is 5. It holds as long as a word grows by less than 2^32
    // between the two readings.
    Counts delta{};
    for (int word = 0; word < OPCENSUS_STORE_SLOT_COUNT; ++word)
        delta[word] = static_cast<std::uint32_t>(after[word] - before[word]);
    return delta;
}

// Builds a whole store image in which each label adds `times` to its word and the rest stay zero,
// so a comparison also catches counts in slots that should not have moved. An empty label list
// expects no counts at all.
Counts expectedCounts(const Labels& labels, std::uint64_t times)
{
    Counts counts{};
    for (const std::string& label : labels) {
        const int word = wordOfLabel(label);
        // A misspelt label fails the test here, and the check below keeps its negative word from
        // being used as an index.
        EXPECT_GE(word, 0) << "no slot " << label;
        if (word >= 0)
            counts[word] += times;
    }
    return counts;
}

// Every word that differs, by name, for a readable failure.
std::string describeMismatch(const Counts& actual, const Counts& expected)
{
    std::ostringstream text;
    for (int word = 0; word < OPCENSUS_STORE_SLOT_COUNT; ++word) {
        if (actual[word] != expected[word])
            text << slotLabel(word) << ": " << actual[word] << " counted, " << expected[word] << " expected\n";
    }
    return text.str();
}

// Being a macro, it reports a failure at the line of the calling test. When the comparison fails,
// both arguments are evaluated a second time to build the message.
#define EXPECT_COUNTS(actual, expected) \
    EXPECT_EQ(actual, expected) << describeMismatch(actual, expected)

// The word size is the suffix of the fixture's file name, for example x87_forms64 and x87_forms32.
std::string fixture(const char* name, int bits) { return std::string(OPCENSUS_FIXTURE_DIR "/") + name + std::to_string(bits); }

std::vector<std::string> counted(const std::vector<std::string>& command)
{
    return countedCommand(OPCENSUS_RUN, "ptrace", command);
}

struct CountedRun {
    ProgramResult result;
    Counts counts;
};

// The store accumulates over all runs, so one run's share is the difference between a reading
// before it and one after it. runProgram() returns only once the command has ended. Anything else
// that counts in between would be added to the result.
CountedRun countRun(const std::vector<std::string>& command, const std::string& input = "")
{
    const Counts before = readStore();
    ProgramResult result = runProgram(counted(command), input);
    return {result, difference(readStore(), before)};
}

// What a run of N adds beyond a run of 0 of the same program: the C library's own x87 use cancels out.
struct NetRun {
    ProgramResult run;
    ProgramResult baseline;
    Counts net;
};

// Runs the same form with 0 and with n repetitions, so that what both runs have in common drops
// out. If start and exit of the program count 3 FLDCW, a run of 5 FLD1 shows both, and the net is
// the 5 FLD1 alone. Both results are kept so that a test can check their statuses too.
NetRun netCounts(const std::string& program, const std::string& form, long n)
{
    const CountedRun baseline = countRun({program, form, "0"});
    const CountedRun run = countRun({program, form, std::to_string(n)});
    return {run.result, baseline.result, difference(run.counts, baseline.counts)};
}

// An instruction in one of the five groups is counted twice over: in the group's slot of FPUTable
// and in its own slot of the finer table. Five FLD1 therefore give 5 in FPUTable.GroupFLD1 and 5
// in Fld1Table.eFLD1.
Labels grouped(const char* group, const char* table, const char* slot)
{
    return {std::string("FPUTable.") + group, std::string(table) + "." + slot};
}
// Ungrouped register forms and memory forms are counted in a single slot, so their label lists
// have one entry.
Labels fpu(const char* slot) { return {std::string("FPUTable.") + slot}; }
Labels mem(const char* slot) { return {std::string("MemTable.") + slot}; }

Labels fld1() { return grouped("GroupFLD1", "Fld1Table", "eFLD1"); }
Labels fldz() { return grouped("GroupFLD1", "Fld1Table", "eFLDZ"); }

// What one repetition of each x87_forms form counts. Forms marked 64 exist in 64-bit builds only.
struct FormExpectation {
    // The name is passed to x87_forms as its argument and has to match a line of its --list output
    // exactly.
    const char* form;
    Labels labels;
    bool only64 = false;
};

// The table is built on the first call and then lives until the process ends, so the returned
// reference stays valid.
const std::vector<FormExpectation>& formExpectations()
{
    // Some expectations are easy to take for mistakes. FCMOVcc, FCOMI, FUCOMI, their popping forms
    // and FISTTP are counted in slots whose names begin with UNUSED. Alias encodings have slots of
    // their own, as fxch_ddc9 has in eFXCH2. A lone FWAIT counts nothing, so fwait_fnstsw_ax
    // expects just the FSTSW. Prefixes and addressing modes do not change the slot: prefixes7_fld1
    // counts as fld1, and fld_m32_sib as fld_m32.
    static const std::vector<FormExpectation> forms = {
        {"fadd_st1", fpu("eFADDtop")}, {"fmul_st1", fpu("eFMULtop")}, {"fcom_st1", fpu("eFCOM")},
        {"fcomp_st1", fpu("eFCOMP")}, {"fsub_st1", fpu("eFSUBtop")}, {"fsubr_st1", fpu("eFSUBRtop")},
        {"fdiv_st1", fpu("eFDIVtop")}, {"fdivr_st1", fpu("eFDIVRtop")},
        {"fld_st1", fpu("eFLDreg")}, {"fxch_st1", fpu("eFXCH")}, {"fnop", fpu("eFNOP")},
        {"fstp_d9d9", fpu("eFSTP")},
        {"fchs", grouped("GroupFCHS", "FchsTable", "eFCHS")}, {"fabs", grouped("GroupFCHS", "FchsTable", "eFABS")},
        {"ftst", grouped("GroupFCHS", "FchsTable", "eFTST")}, {"fxam", grouped("GroupFCHS", "FchsTable", "eFXAM")},
        {"fld1", fld1()}, {"fldl2t", grouped("GroupFLD1", "Fld1Table", "eFLDL2T")},
        {"fldl2e", grouped("GroupFLD1", "Fld1Table", "eFLDL2E")}, {"fldpi", grouped("GroupFLD1", "Fld1Table", "eFLDPI")},
        {"fldlg2", grouped("GroupFLD1", "Fld1Table", "eFLDLG2")}, {"fldln2", grouped("GroupFLD1", "Fld1Table", "eFLDLN2")},
        {"fldz", fldz()},
        {"f2xm1", grouped("GroupF2XM1", "F2xm1Table", "eF2XM1")}, {"fyl2x", grouped("GroupF2XM1", "F2xm1Table", "eFYL2X")},
        {"fptan", grouped("GroupF2XM1", "F2xm1Table", "eFPTAN")}, {"fpatan", grouped("GroupF2XM1", "F2xm1Table", "eFPATAN")},
        {"fxtract", grouped("GroupF2XM1", "F2xm1Table", "eFXTRACT")},
        {"fprem1", grouped("GroupF2XM1", "F2xm1Table", "eFPREM1")},
        {"fdecstp", grouped("GroupF2XM1", "F2xm1Table", "eFDECSTP")},
        {"fincstp", grouped("GroupF2XM1", "F2xm1Table", "eFINCSTP")},
        {"fprem", grouped("GroupFPREM", "FpremTable", "eFPREM")}, {"fyl2xp1", grouped("GroupFPREM", "FpremTable", "eFYL2XP1")},
        {"fsqrt", grouped("GroupFPREM", "FpremTable", "eFSQRT")}, {"fsincos", grouped("GroupFPREM", "FpremTable", "eFSINCOS")},
        {"frndint", grouped("GroupFPREM", "FpremTable", "eFRNDINT")}, {"fscale", grouped("GroupFPREM", "FpremTable", "eFSCALE")},
        {"fsin", grouped("GroupFPREM", "FpremTable", "eFSIN")}, {"fcos", grouped("GroupFPREM", "FpremTable", "eFCOS")},
        {"fcmovb_st1", fpu("UNUSED01")}, {"fcmove_st1", fpu("UNUSED02")}, {"fcmovbe_st1", fpu("UNUSED03")},
        {"fcmovu_st1", fpu("UNUSED04")}, {"fucompp", fpu("eFUCOMPP")},
        {"fcmovnb_st1", fpu("UNUSED10")}, {"fcmovne_st1", fpu("UNUSED11")}, {"fcmovnbe_st1", fpu("UNUSED12")},
        {"fcmovnu_st1", fpu("UNUSED13")},
        {"feni", grouped("GroupFENI", "FeniTable", "eFENI")}, {"fdisi", grouped("GroupFENI", "FeniTable", "eFDISI")},
        {"fclex", grouped("GroupFENI", "FeniTable", "eFCLEX")}, {"finit", grouped("GroupFENI", "FeniTable", "eFINIT")},
        {"fsetpm", grouped("GroupFENI", "FeniTable", "eFSETPM")},
        {"fucomi_st1", fpu("UNUSED14")}, {"fcomi_st1", fpu("UNUSED15")},
        {"fadd_sti_st", fpu("eFADDreg")}, {"fmul_sti_st", fpu("eFMULreg")}, {"fcom_dcd1", fpu("eFCOM2")},
        {"fcomp_dcd9", fpu("eFCOMP2")}, {"fsubr_sti_st", fpu("eFSUBRreg")}, {"fsub_sti_st", fpu("eFSUBreg")},
        {"fdivr_sti_st", fpu("eFDIVRreg")}, {"fdiv_sti_st", fpu("eFDIVreg")},
        {"ffree_st1", fpu("eFFREE")}, {"fxch_ddc9", fpu("eFXCH2")}, {"fst_st1", fpu("eFST")}, {"fstp_st1", fpu("eFSTP2")},
        {"fucom_st1", fpu("eFUCOM")}, {"fucomp_st1", fpu("eFUCOMP")},
        {"faddp_st1", fpu("eFADDPreg")}, {"fmulp_st1", fpu("eFMULPreg")}, {"fcomp_ded1", fpu("eFCOMP3")},
        {"fcompp", fpu("eFCOMPP")}, {"fsubrp_st1", fpu("eFSUBRPreg")}, {"fsubp_st1", fpu("eFSUBPreg")},
        {"fdivrp_st1", fpu("eFDIVRPreg")}, {"fdivp_st1", fpu("eFDIVPreg")},
        {"ffreep_st1", fpu("eFFREE2")}, {"fxch_dfc9", fpu("eFXCH3")}, {"fstp_dfd1", fpu("eFSTP3")},
        {"fstp_dfd9", fpu("eFSTP4")}, {"fnstsw_ax", fpu("eFSTSWax")}, {"fucomip_st1", fpu("UNUSED30")},
        {"fcomip_st1", fpu("UNUSED31")},

        {"fadd_m32", mem("eFADD32")}, {"fmul_m32", mem("eFMUL32")}, {"fcom_m32", mem("eFCOM32")},
        {"fcomp_m32", mem("eFCOMP32")}, {"fsub_m32", mem("eFSUB32")}, {"fsubr_m32", mem("eFSUBR32")},
        {"fdiv_m32", mem("eFDIV32")}, {"fdivr_m32", mem("eFDIVR32")},
        {"fld_m32", mem("eFLD32")}, {"fst_m32", mem("eFST32")}, {"fstp_m32", mem("eFSTP32")},
        {"fldenv", mem("eFLDENV")}, {"fldcw", mem("eFLDCW")}, {"fnstenv", mem("eFSTENV")}, {"fnstcw", mem("eFSTCW")},
        {"fiadd_m32", mem("eFIADD32")}, {"fimul_m32", mem("eFIMUL32")}, {"ficom_m32", mem("eFICOM32")},
        {"ficomp_m32", mem("eFICOMP32")}, {"fisub_m32", mem("eFISUB32")}, {"fisubr_m32", mem("eFISUBR32")},
        {"fidiv_m32", mem("eFIDIV32")}, {"fidivr_m32", mem("eFIDIVR32")},
        {"fild_m32", mem("eFILD32")}, {"fisttp_m32", mem("UNUSED02")}, {"fist_m32", mem("eFIST32")},
        {"fistp_m32", mem("eFISTP32")}, {"fld_m80", mem("eFLD80")}, {"fstp_m80", mem("eFSTP80")},
        {"fadd_m64", mem("eFADD64")}, {"fmul_m64", mem("eFMUL64")}, {"fcom_m64", mem("eFCOM64")},
        {"fcomp_m64", mem("eFCOMP64")}, {"fsub_m64", mem("eFSUB64")}, {"fsubr_m64", mem("eFSUBR64")},
        {"fdiv_m64", mem("eFDIV64")}, {"fdivr_m64", mem("eFDIVR64")},
        {"fld_m64", mem("eFLD64")}, {"fisttp_m64", mem("UNUSED05")}, {"fst_m64", mem("eFST64")},
        {"fstp_m64", mem("eFSTP64")}, {"frstor", mem("eFRSTOR")}, {"fnsave", mem("eFSAVE")},
        {"fnstsw_m16", mem("eFSTSW")},
        {"fiadd_m16", mem("eFIADD16")}, {"fimul_m16", mem("eFIMUL16")}, {"ficom_m16", mem("eFICOM16")},
        {"ficomp_m16", mem("eFICOMP16")}, {"fisub_m16", mem("eFISUB16")}, {"fisubr_m16", mem("eFISUBR16")},
        {"fidiv_m16", mem("eFIDIV16")}, {"fidivr_m16", mem("eFIDIVR16")},
        {"fild_m16", mem("eFILD16")}, {"fisttp_m16", mem("UNUSED07")}, {"fist_m16", mem("eFIST16")},
        {"fistp_m16", mem("eFISTP16")}, {"fbld", mem("eFBLD")}, {"fild_m64", mem("eFILD64")},
        {"fbstp", mem("eFBSTP")}, {"fistp_m64", mem("eFISTP64")},
        {"fld_m32_disp32", mem("eFLD32")}, {"fld_m32_sib", mem("eFLD32")},

        {"fwait", {}}, {"fwait_fnstsw_ax", fpu("eFSTSWax")},
        {"opsize66_fld1", fld1()}, {"addr67_fld1", fld1()}, {"rep_f3_fld1", fld1()}, {"repne_f2_fld1", fld1()},
        {"seg2e_fadd_st1", fpu("eFADDtop")}, {"seg3e_fld_m32", mem("eFLD32")},
        {"seg26_seg36_fdivp_st1", fpu("eFDIVPreg")}, {"prefixes7_fld1", fld1()}, {"byte48_fld1", fld1()},
        {"rex40_fld1", fld1(), true}, {"rex48_fxch", fpu("eFXCH"), true}, {"rex48_fld_m64", mem("eFLD64"), true},
        {"rex40_opsize66_fld1", fld1(), true}, {"opsize66_rex41_fldz", fldz(), true},
        {"prefixes7_rex4f_fsin", grouped("GroupFPREM", "FpremTable", "eFSIN"), true},
        {"rex41_fadd_m32", mem("eFADD32"), true},
    };
    return forms;
}

// The parameter is the word size of the traced fixture, 64 or 32, and picks which build of the
// fixtures a test runs.
class PtraceEngine : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp() makes GoogleTest skip the test body, so no test of this class
        // writes to a store outside the private mount.
        ASSERT_TRUE(insidePrivateStore()) << "run under tests/private_store.sh: these tests write the counter store";
        std::string reason;
        ASSERT_TRUE(storeCheckWritable(reason)) << reason;
    }
    int bits() const { return GetParam(); }
    std::string forms() const { return fixture("x87_forms", bits()); }
    std::string behaviours() const { return fixture("x87_behaviours", bits()); }
};

TEST_P(PtraceEngine, EveryFormCountsExactlyInItsSlots)
{
    constexpr long kTimes = 5;
    std::set<std::string> expectedNames;
    for (const FormExpectation& form : formExpectations()) {
        // The 32-bit fixture does not have these forms. Skipping before the name is recorded also
        // keeps them out of the comparison with --list below.
        if (form.only64 && bits() != 64)
            continue;
        expectedNames.insert(form.form);
        SCOPED_TRACE(form.form);
        const NetRun run = netCounts(forms(), form.form, kTimes);
        // A run that failed has no meaningful counts, so the test stops here instead of reporting
        // a mismatch for each later form.
        ASSERT_EQ(run.run.status, 0) << run.run.errors;
        ASSERT_EQ(run.baseline.status, 0) << run.baseline.errors;
        EXPECT_EQ(run.run.errors, "");
        EXPECT_COUNTS(run.net, expectedCounts(form.labels, kTimes));
    }
    // A form added to the fixture needs its expectation here.
    const ProgramResult list = runProgram({forms(), "--list"});
    std::set<std::string> listed;
    std::istringstream names(list.output);
    for (std::string name; std::getline(names, name);)
        listed.insert(name);
    // Comparing the sets works in both directions: a form without an expectation fails, and so
    // does an expectation whose form is gone from the fixture.
    EXPECT_EQ(listed, expectedNames);
}

// x87_forms has no C library, so even a run of 0 must count nothing.
TEST_P(PtraceEngine, AProgramWithoutX87CountsNothing)
{
    const CountedRun run = countRun({forms(), "fld1", "0"});
    EXPECT_EQ(run.result.status, 0);
    EXPECT_COUNTS(run.counts, Counts{});
}

// The engine's own single steps arrive as SIGTRAP. The cases cover signals that come in between,
// among them a SIGTRAP and an INT3 trap of the program itself: these have to reach the program's
// handlers, and the instructions around them must be counted neither twice nor not at all.
TEST_P(PtraceEngine, SignalsReachTheProgramAndTheirTrapsAreNoSteps)
{
    constexpr long kTimes = 6;
    const struct {
        const char* behaviour;
        Labels labels;
    } cases[] = {
        {"fault_fld_m32", {}},  // a faulting instruction did not execute
        {"handler_fldpi", grouped("GroupFLD1", "Fld1Table", "eFLDPI")},
        {"sigtrap_fldl2t", grouped("GroupFLD1", "Fld1Table", "eFLDL2T")},
        {"int3_fldl2e", grouped("GroupFLD1", "Fld1Table", "eFLDL2E")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const NetRun run = netCounts(behaviours(), c.behaviour, kTimes);
        EXPECT_EQ(run.run.status, 0) << run.run.errors;  // its handlers ran as often as they should
        EXPECT_COUNTS(run.net, expectedCounts(c.labels, kTimes));
    }
}

TEST_P(PtraceEngine, TimerSignalsAmidTheStepsCountExactly)
{
    constexpr long kTimes = 3000;
    const NetRun run = netCounts(behaviours(), "itimer_fld1", kTimes);
    // The output is parsed as a number next, and std::stol throws on anything else, so a failed
    // run has to stop the test first.
    ASSERT_EQ(run.run.status, 0) << run.run.errors;
    const long handled = std::stol(run.run.output);
    const long handledAtZero = std::stol(run.baseline.output);
    EXPECT_GT(handled, 0) << "no timer signal arrived during the steps";
    // The program prints how many timer signals it handled, and each is expected to add one FLDPI
    // to the FLD1 of the main loop. Both belong to GroupFLD1, so their expectations are added word
    // by word: with 40 more signals than in the baseline, GroupFLD1 is 3040, eFLD1 3000 and eFLDPI
    // 40.
    Counts expected = expectedCounts(fld1(), kTimes);
    const Counts fldpi = expectedCounts(grouped("GroupFLD1", "Fld1Table", "eFLDPI"), handled - handledAtZero);
    for (int word = 0; word < OPCENSUS_STORE_SLOT_COUNT; ++word)
        expected[word] += fldpi[word];
    EXPECT_COUNTS(run.net, expected);
}

// The factor in each case is how often the n repetitions are executed over all threads and
// processes: threads_fldz expects 4 x 7 = 28, fork_fld1 2 x 7 = 14. An engine that followed only
// the first thread or process would come out below that.
TEST_P(PtraceEngine, ThreadsChildrenAndExecsAreCounted)
{
    constexpr long kTimes = 7;
    const struct {
        const char* behaviour;
        Labels labels;
        long times;
    } cases[] = {
        {"threads_fldz", fldz(), 4 * kTimes},
        {"fork_fld1", fld1(), 2 * kTimes},
        {"vfork_exec_fldz", fldz(), kTimes},
        {"exec_fldlg2", grouped("GroupFLD1", "Fld1Table", "eFLDLG2"), kTimes},
        {"stop_fld1", fld1(), 2 * kTimes},  // stopped and continued in between
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const NetRun run = netCounts(behaviours(), c.behaviour, kTimes);
        EXPECT_EQ(run.run.status, 0) << run.run.errors;
        EXPECT_COUNTS(run.net, expectedCounts(c.labels, c.times));
    }
}

// A normal exit passes its status through unchanged, and a death by signal becomes 128 + N as in a
// shell, 143 for SIGTERM. In both cases the counts gathered up to the end must still be in the
// store.
TEST_P(PtraceEngine, TheProgramsExitStatusIsPassedOn)
{
    constexpr long kTimes = 4;
    const NetRun exited = netCounts(behaviours(), "exit42_fld1", kTimes);
    EXPECT_EQ(exited.run.status, 42);
    EXPECT_EQ(exited.run.errors, "");
    EXPECT_COUNTS(exited.net, expectedCounts(fld1(), kTimes));

    const NetRun killed = netCounts(behaviours(), "sigterm_fld1", kTimes);
    EXPECT_EQ(killed.run.status, 128 + SIGTERM);
    EXPECT_COUNTS(killed.net, expectedCounts(fld1(), kTimes));

    // 2 is the fixture's answer to a form it does not know, and lies apart from the 125, 126 and
    // 127 that opcensus-run uses for its own failures.
    EXPECT_EQ(countRun({forms(), "no_such_form", "1"}).result.status, 2);
}

// Runs each TEST_P above once per word size. The generated suffixes, 64bit and 32bit, keep to
// letters and digits because GoogleTest test names allow little else.
INSTANTIATE_TEST_SUITE_P(Bits, PtraceEngine, testing::Values(64, 32),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "bit"; });

// Tests of the command itself rather than of single instructions; they use the 64-bit fixtures
// only.
class PtraceEngineRun : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(insidePrivateStore()) << "run under tests/private_store.sh: these tests write the counter store";
        std::string reason;
        ASSERT_TRUE(storeCheckWritable(reason)) << reason;
    }
    const std::string behaviours = fixture("x87_behaviours", 64);
    const std::string forms = fixture("x87_forms", 64);
};

// Reads the tracer's process id from /proc as text. It is "0" for a process nobody traces, and the
// result is empty when the process is gone and its status file cannot be opened.
std::string tracerOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // "TracerPid:" has 10 characters, so the search for the value starts at index 10 and skips
        // the blanks after the colon.
        if (line.rfind("TracerPid:", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", 10));
    }
    return "";
}

// The statuses follow the shell's convention: 127 for a command that is not found, 126 for one
// that is found but cannot be executed, such as a directory. 125 marks an error in the use of
// opcensus-run itself. None of these cases may leave a count behind.
TEST_F(PtraceEngineRun, CommandsThatCannotRunGetTheShellsStatuses)
{
    const Counts before = readStore();
    const struct {
        std::vector<std::string> argv;
        int status;
        const char* message;
    } cases[] = {
        {counted({"opcensus-no-such-command"}), 127, "opcensus-run: opcensus-no-such-command: command not found\n"},
        {counted({"/"}), 126, "opcensus-run: /: Permission denied\n"},
        {counted({OPCENSUS_NOT_EXECUTABLE}), 126, "opcensus-run: " OPCENSUS_NOT_EXECUTABLE ": Permission denied\n"},
        {{OPCENSUS_RUN, "--engine", "ptrace"}, 125,
         "opcensus-run: no command to run\nTry 'opcensus-run --help' for more information.\n"},
        {{OPCENSUS_RUN, "--bogus", "true"}, 125,
         "opcensus-run: unknown option '--bogus'\nTry 'opcensus-run --help' for more information.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.back());
        const ProgramResult result = runProgram(c.argv);
        EXPECT_EQ(result.status, c.status);
        if (c.message != nullptr) {
            EXPECT_EQ(result.errors, c.message);
        }
        EXPECT_EQ(result.output, "");
    }
    EXPECT_COUNTS(difference(readStore(), before), Counts{});
}

TEST_F(PtraceEngineRun, HelpAndVersion)
{
    const ProgramResult help = runProgram({OPCENSUS_RUN, "--help"});
    EXPECT_EQ(help.status, 0);
    // rfind() with position 0 can match only at the very start, so this asks whether the help text
    // begins with the usage line.
    EXPECT_EQ(help.output.rfind("Usage: opcensus-run [--engine ENGINE] [--] COMMAND [ARG...]\n", 0), 0u);
    EXPECT_NE(help.output.find("127 when"), std::string::npos);
    const ProgramResult version = runProgram({OPCENSUS_RUN, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "opcensus-run " OPCENSUS_VERSION "\n");
}

TEST_F(PtraceEngineRun, AStoreThatCannotBeWrittenIsAnErrorBeforeTheProgramRuns)
{
    const std::string store = storePath();
    const std::string aside = store + ".aside";
    // The store is moved aside within its directory, and a directory takes its name, which cannot
    // be opened for writing whatever the user's rights are.
    ASSERT_EQ(rename(store.c_str(), aside.c_str()), 0);
    ASSERT_EQ(mkdir(store.c_str(), 0755), 0);
    // The input would set off a round, and a finished round prints a byte, so the empty output
    // checked below shows that the program was never started.
    const ProgramResult result = runProgram(counted({behaviours, "rounds_fld1", "1"}), "x");
    // The store goes back before any check is made, so a failing expectation cannot leave the
    // directory in its place for later tests.
    rmdir(store.c_str());
    rename(aside.c_str(), store.c_str());
    EXPECT_EQ(result.status, 125);
    EXPECT_EQ(result.errors.rfind("opcensus-run: cannot count: ", 0), 0u) << result.errors;
    EXPECT_EQ(result.output, "") << "the program ran";
}

// Three engines add to the same two slots at once, so an update that is not atomic would show up
// as a sum below 3 x 2000 = 6000. No baseline is needed, since x87_forms counts nothing of its
// own.
TEST_F(PtraceEngineRun, SeveralAtOnceLoseNothing)
{
    constexpr int kRuns = 3;
    constexpr long kTimes = 2000;
    const Counts before = readStore();
    std::vector<std::thread> runs;
    // The vector has its full size before the threads start, and each thread writes only its own
    // element, so they need no lock. The statuses are read after the joins.
    std::vector<int> statuses(kRuns, -1);
    for (int i = 0; i < kRuns; ++i)
        runs.emplace_back([&, i] { statuses[i] = runProgram(counted({forms, "fld1", std::to_string(kTimes)})).status; });
    for (std::thread& run : runs)
        run.join();
    for (int status : statuses)
        EXPECT_EQ(status, 0);
    EXPECT_COUNTS(difference(readStore(), before), expectedCounts(fld1(), kRuns * kTimes));
}

// Counts reach the store while the program runs, and an interruption stops
// the program as it would stop it untraced, keeping what was counted.
TEST_F(PtraceEngineRun, InterruptingStopsTheProgramAndKeepsItsCounts)
{
    constexpr long kTimes = 9;
    // The baseline gets the same "x", so it also goes through one round, only with 0 repetitions.
    // What remains after subtracting it is the 9 FLD1.
    const Counts baseline = countRun({behaviours, "rounds_fld1", "0"}, "x").counts;
    const Counts before = readStore();
    RunningProgram run(counted({behaviours, "rounds_fld1", std::to_string(kTimes)}));
    run.write("x");
    // The byte appears once the round is over. From then on the program waits for more input and
    // adds no further FLD1, so the store can be polled for a fixed value.
    ASSERT_TRUE(run.waitForBytes(1, 60s)) << "the first round did not finish";
    const Counts expected = expectedCounts(fld1(), kTimes);
    EXPECT_TRUE(waitUntil(10s, [&] { return difference(difference(readStore(), before), baseline) == expected; }))
        << "counts did not reach the store while the program waited for input";
    // The signal goes to opcensus-run, not to the traced program. The status must still be 143,
    // and the comparison after it shows that ending neither loses counts nor writes them a second
    // time.
    kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.finish(), 128 + SIGTERM);
    EXPECT_COUNTS(difference(difference(readStore(), before), baseline), expected);
}

TEST_F(PtraceEngineRun, AttachCountsUntilInterruptedThenDetaches)
{
    constexpr long kTimes = 11;
    RunningProgram program({behaviours, "rounds_fld1", std::to_string(kTimes)});
    // This round runs before anyone traces the program, so its 11 FLD1 must not appear in the
    // store.
    program.write("x");
    ASSERT_TRUE(program.waitForBytes(1, 10s)) << "the untraced round did not finish";

    const Counts before = readStore();
    RunningProgram counter({OPCENSUS_RUN, "-p", std::to_string(program.pid())});
    // Without this wait the next rounds could run before the counter has attached, and would go
    // uncounted.
    ASSERT_TRUE(waitUntil(10s, [&] { return tracerOf(program.pid()) == std::to_string(counter.pid()); }));
    program.write("xx");
    // The output collected so far includes the byte of the untraced round, so two more rounds make
    // 3 bytes. The expected counts are those of the two traced rounds: 2 x 11 = 22.
    ASSERT_TRUE(program.waitForBytes(3, 60s)) << "the traced rounds did not finish";
    EXPECT_TRUE(waitUntil(10s, [&] { return difference(readStore(), before) == expectedCounts(fld1(), 2 * kTimes); }));

    // A second tracer is refused, and says why.
    const ProgramResult second = runProgram({OPCENSUS_RUN, "-p", std::to_string(program.pid())});
    EXPECT_EQ(second.status, 125);
    EXPECT_NE(second.errors.find("already traced by process " + std::to_string(counter.pid())), std::string::npos)
        << second.errors;

    // SIGINT is the regular way to end an attached count, so the counter exits with 0 rather than
    // 130. A TracerPid of 0 then shows that it let go of the program.
    kill(counter.pid(), SIGINT);
    EXPECT_EQ(counter.finish(), 0) << counter.errors();
    EXPECT_EQ(counter.errors(), "");
    EXPECT_EQ(tracerOf(program.pid()), "0");

    // Detached, the program goes on untraced and uncounted.
    program.write("x");
    // The fourth round proves that the program survived the detach. The total checked at the end
    // is still 22, so this round was not counted.
    ASSERT_TRUE(program.waitForBytes(4, 10s)) << "the program did not go on after the detach";
    EXPECT_EQ(program.finish(), 0);
    EXPECT_COUNTS(difference(readStore(), before), expectedCounts(fld1(), 2 * kTimes));
}

TEST_F(PtraceEngineRun, AttachEndsWhenTheProcessExits)
{
    constexpr long kTimes = 5;
    RunningProgram program({behaviours, "rounds_fld1", std::to_string(kTimes)});
    const Counts before = readStore();
    RunningProgram counter({OPCENSUS_RUN, "--engine", "ptrace", "--pid", std::to_string(program.pid())});
    ASSERT_TRUE(waitUntil(10s, [&] { return tracerOf(program.pid()) == std::to_string(counter.pid()); }));
    program.write("x");
    ASSERT_TRUE(program.waitForBytes(1, 60s));
    // End of input makes the program exit. The counter gets no signal here, so its finish()
    // returns only if it notices that exit by itself.
    program.closeInput();
    EXPECT_EQ(counter.finish(), 0) << counter.errors();
    EXPECT_EQ(program.finish(), 0);
    EXPECT_COUNTS(difference(readStore(), before), expectedCounts(fld1(), kTimes));
}

TEST_F(PtraceEngineRun, AttachToNoProcessIsAnError)
{
    // 2147483647 is the largest value a pid_t holds and lies far above the highest process id
    // Linux hands out, so no such process can exist.
    const ProgramResult result = runProgram({OPCENSUS_RUN, "-p", "2147483647"});
    EXPECT_EQ(result.status, 125);
    EXPECT_EQ(result.errors, "opcensus-run: cannot trace process 2147483647: no process 2147483647\n");
}

}  // namespace
