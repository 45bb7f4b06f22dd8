// opcensus-run with the Valgrind engine, end to end, in a private store: the
// same counts as the ptrace engine, decode failures, statuses, counts that
// arrive while the program runs, interruptions and refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "../private_store_guard.h"
#include "platform/counter_store.h"
#include "support/counted_command.h"
#include "support/program_runner.h"
#include "support/store_words.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;
const std::string kRun = OPCENSUS_RUN;
// Index 0 is the 64-bit build and index 1 the 32-bit one, in step with kBits, so 1 - build picks
// the other.
const std::string kFixture[] = {OPCENSUS_FIXTURE64, OPCENSUS_FIXTURE32};
const char* const kBits[] = {"64", "32"};

// Words of one unit, FLD1 then FSTP ST(0): D9 row 5, Fld1Table slot 0, DD row 3.
StoreWords units(std::uint64_t n)
{
    StoreWords words{};
    // FLD1 adds to two words, 8 + 5 = 13 and 128, and FSTP to one, 40 + 3 = 43. So
    // describe(units(7)) gives "13:7 43:7 128:7 ".
    words[8 + 5] = n;
    words[128 + 0] = n;
    words[40 + 3] = n;
    return words;
}

// Leaves the counts in the store; the caller must read them before the next call clears it.
ProgramResult countWith(const std::string& engine, const std::vector<std::string>& command)
{
    EXPECT_TRUE(storeClear());
    return runProgram(countedCommand(kRun, engine, command));
}

class ValgrindEngine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(insidePrivateStore()) << "run me under tests/private_store.sh"; }
};

struct Scenario {
    std::vector<std::string> arguments;  // after the fixture; "OTHER" is the other build of it
    int status;
    std::uint64_t units;
};

TEST_F(ValgrindEngine, CountsLikeThePtraceEngineAcrossThreadsForksExecsAndEndings)
{
    // The units are summed over all threads and processes: 4 threads of 1000 give 4000, and the
    // exec row gives 100 before the switch plus 200 after it. An end by signal gives 128 plus its
    // number, so 15 becomes 143.
    const Scenario scenarios[] = {
        {{"threads", "4", "1000"}, 0, 4000},
        {{"fork", "1000"}, 0, 3000},
        {{"orphan", "500"}, 0, 500},
        {{"exec", "100", "OTHER", "exit", "200", "7"}, 7, 300},
        {{"exit", "1000", "3"}, 3, 1000},
        {{"signal", "1000", "15"}, 128 + SIGTERM, 1000},
        {{"signal", "1000", "11"}, 128 + SIGSEGV, 1000},
    };
    for (int build = 0; build < 2; ++build) {
        for (const Scenario& scenario : scenarios) {
            std::vector<std::string> command = {kFixture[build]};
            for (const std::string& argument : scenario.arguments)
                command.push_back(argument == "OTHER" ? kFixture[1 - build] : argument);
            for (const char* engine : {"valgrind", "ptrace"}) {
                SCOPED_TRACE(std::string(engine) + " " + kBits[build] + "-bit " + scenario.arguments[0]);
                const ProgramResult run = countWith(engine, command);
                EXPECT_EQ(run.status, scenario.status) << run.errors;
                // Standard error must stay empty even when signal 11 ends the program, so
                // Valgrind's own report of it must not show.
                EXPECT_EQ(run.errors, "");
                EXPECT_EQ(describe(readStore()), describe(units(scenario.units)));
            }
        }
    }
}

TEST_F(ValgrindEngine, SaysWhereValgrindCannotDecodeAndKeepsTheCountsBeforeIt)
{
    for (int build = 0; build < 2; ++build) {
        // "auto" is held to the same outcome as "valgrind": it ends with 125 and points to the
        // ptrace engine instead of switching to it by itself.
        for (const char* engine : {"valgrind", "auto"}) {
            SCOPED_TRACE(std::string(engine) + " " + kBits[build]);
            const ProgramResult run = countWith(engine, {kFixture[build], "nodecode", "700"});
            EXPECT_EQ(run.status, 125);
            EXPECT_NE(run.errors.find("opcensus-run: Valgrind cannot decode the instruction at 0x"),
                      std::string::npos)
                << run.errors;
            EXPECT_NE(run.errors.find("(bytes there: d9 d0"), std::string::npos) << run.errors;
            EXPECT_NE(run.errors.find("--engine ptrace"), std::string::npos) << run.errors;
            EXPECT_EQ(run.errors.find("valgrind:"), std::string::npos) << "Valgrind's own report shows:\n"
                                                                       << run.errors;
            EXPECT_EQ(describe(readStore()), describe(units(700)));
        }
    }
}

// Takes the first entry of the kernel's list of children started by the parent's main thread. The
// result stays -1 if the parent is gone or has no child.
pid_t childOf(pid_t parent)
{
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

bool storeReaches(const StoreWords& expected, int milliseconds)
{
    // Whole arrays are compared, so a stray count in some other word also keeps this false until
    // the limit.
    return waitUntil(std::chrono::milliseconds(milliseconds), [&] { return readStore() == expected; });
}

TEST_F(ValgrindEngine, CountsReachTheStoreWhileTheProgramRunsAndSurviveItsEnd)
{
    // Who ends the waiting program: opcensus-run told to stop (it passes the
    // signal on), or a SIGKILL straight to the program, which no tool outlives.
    struct Ending {
        const char* name;
        bool toProgram;
        int signal;
    };
    for (const Ending& ending : {Ending{"SIGTERM to opcensus-run", false, SIGTERM},
                                 Ending{"SIGHUP to opcensus-run", false, SIGHUP},
                                 Ending{"SIGKILL to the program", true, SIGKILL}}) {
        SCOPED_TRACE(ending.name);
        ASSERT_TRUE(storeClear());
        RunningProgram run({kRun, "--engine", "valgrind", kFixture[0], "sleep", "5000", "60"});
        ASSERT_TRUE(run.waitForText("ready", 20000ms));
        // This has to hold before the signal goes out: after a SIGKILL the program can pass
        // nothing on, so the counts must already be in the store.
        EXPECT_TRUE(storeReaches(units(5000), 5000)) << describe(readStore());
        const pid_t target = ending.toProgram ? childOf(run.pid()) : run.pid();
        // kill with 0 signals the caller's whole process group, and with -1 every process it may
        // signal, so a missing child must stop the test here.
        ASSERT_GT(target, 0);
        kill(target, ending.signal);
        const int status = run.finish();
        // The expected status does not depend on who received the signal: 129 for SIGHUP, 137 for
        // SIGKILL, 143 for SIGTERM.
        EXPECT_EQ(status, 128 + ending.signal) << run.errors();
        EXPECT_EQ(run.errors(), "");
        // Read again because the ending must neither lose counts nor add them a second time.
        EXPECT_EQ(describe(readStore()), describe(units(5000)));
    }
}

TEST_F(ValgrindEngine, RefusesWhatItCannotRunWithTheShellsStatuses)
{
    char pattern[] = "/tmp/opcensus-vg-refusal.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string text = dir + "/not-a-program";
    std::ofstream(text) << "plain text\n";
    // With the execute bit set, the refusal has to come from the file's content, status 125, and
    // not from its permissions, status 126.
    chmod(text.c_str(), 0755);

    struct Refusal {
        std::string command;
        int status;
        std::string message;
    };
    // One row for each kind of refusal: a name that is not found, a directory, which exists but
    // cannot be executed, and a file the engine itself turns down.
    for (const Refusal& refusal : {Refusal{"no-such-command-here", 127, "no-such-command-here"},
                                   Refusal{dir, 126, dir},
                                   Refusal{text, 125, "cannot count with valgrind: " + text}}) {
        SCOPED_TRACE(refusal.command);
        const ProgramResult run = countWith("valgrind", {refusal.command});
        EXPECT_EQ(run.status, refusal.status);
        EXPECT_NE(run.errors.find("opcensus-run: " + refusal.message), std::string::npos) << run.errors;
    }
    // rmdir removes only an empty directory, so the file has to go first.
    unlink(text.c_str());
    rmdir(dir.c_str());
}

}  // namespace
