// The two engines agree: on every x87 form and behaviour of the shared
// fixtures, the Valgrind engine counts exactly what the ptrace engine counts,
// or, for a form Valgrind cannot decode, says so and keeps what ran before.
//   opcensus_valgrind_agreement_tests 64|32
#include <gtest/gtest.h>

#include <sstream>

#include "../private_store_guard.h"
#include "platform/counter_store.h"
#include "support/counted_command.h"
#include "support/program_runner.h"
#include "support/store_words.h"

namespace {

const std::string kRun = OPCENSUS_RUN;
std::string gBits;  // "64" or "32", from the command line

std::string fixture(const std::string& name)
{
    return std::string(OPCENSUS_AGREEMENT_FIXTURES) + "/opcensus_vg_" + name + gBits;
}

struct Counted {
    ProgramResult run;
    StoreWords words;
};

// Clears the store before the run and reads it after, so both engines are measured from zero. The
// store is shared, so two runs must not overlap.
Counted countWith(const std::string& engine, const std::vector<std::string>& command)
{
    EXPECT_TRUE(storeClear());
    Counted counted;
    counted.run = runProgram(countedCommand(kRun, engine, command));
    counted.words = readStore();
    return counted;
}

// Compares word by word, not by totals: {3, 0} does not cover {2, 1}, though both add up to 3.
bool covers(const StoreWords& larger, const StoreWords& smaller)
{
    for (std::size_t word = 0; word < larger.size(); ++word)
        if (smaller[word] > larger[word])
            return false;
    return true;
}

class EnginesAgree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the storeClear in
        // countWith is not reached outside a private store.
        ASSERT_TRUE(insidePrivateStore()) << "run me under tests/private_store.sh";
        ASSERT_TRUE(gBits == "64" || gBits == "32") << "say 64 or 32";
    }
};

TEST_F(EnginesAgree, OnEveryFormOrValgrindSaysItCannotDecodeIt)
{
    const ProgramResult list = runProgram({fixture("x87_forms"), "--list"});
    ASSERT_EQ(list.status, 0);
    std::istringstream names(list.output);
    std::string form;
    std::string undecodable;
    int forms = 0;
    while (std::getline(names, form)) {
        SCOPED_TRACE(form);
        ++forms;
        const Counted stepped = countWith("ptrace", {fixture("x87_forms"), form, "3"});
        const Counted fast = countWith("valgrind", {fixture("x87_forms"), form, "3"});
        // The ptrace run is the yardstick for the form, so the test ends here if it failed.
        ASSERT_EQ(stepped.run.status, 0) << stepped.run.errors;
        // A run that Valgrind gave up on stops early, so its counts may fall short of ptrace's but
        // must not exceed them in any word.
        if (fast.run.errors.find("opcensus-run: Valgrind cannot ") != std::string::npos) {
            undecodable += " " + form;
            EXPECT_EQ(fast.run.status, 125);
            EXPECT_TRUE(covers(stepped.words, fast.words)) << describe(fast.words);
            continue;
        }
        EXPECT_EQ(fast.run.status, 0) << fast.run.errors;
        EXPECT_EQ(fast.run.errors, "");
        // Compared as text so that a mismatch prints the nonzero words of both runs.
        EXPECT_EQ(describe(fast.words), describe(stepped.words));
    }
    // With an empty or short list the loop would pass having checked little.
    EXPECT_GT(forms, 100);
    std::printf("forms Valgrind cannot decode in %s-bit code:%s\n", gBits.c_str(), undecodable.c_str());
}

TEST_F(EnginesAgree, OnEveryBehaviour)
{
    const char* const behaviours[] = {
        "fld1", "fldz", "fldlg2", "fault_fld_m32", "handler_fldpi", "sigtrap_fldl2t", "int3_fldl2e",
        "threads_fldz", "fork_fld1", "vfork_exec_fldz", "exec_fldlg2", "stop_fld1", "exit42_fld1",
        "sigterm_fld1", "rounds_fld1"};
    for (const char* behaviour : behaviours) {
        SCOPED_TRACE(behaviour);
        const Counted stepped = countWith("ptrace", {fixture("x87_behaviours"), behaviour, "50"});
        const Counted fast = countWith("valgrind", {fixture("x87_behaviours"), behaviour, "50"});
        // Compared with the ptrace run rather than with fixed values, so a behaviour may end with
        // any status if both engines report the same one.
        EXPECT_EQ(fast.run.status, stepped.run.status) << stepped.run.errors << fast.run.errors;
        EXPECT_EQ(fast.run.errors, stepped.run.errors);
        EXPECT_EQ(fast.run.output, stepped.run.output);
        EXPECT_EQ(describe(fast.words), describe(stepped.words));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so argv[1] is the first argument
    // left. Without one, gBits stays empty and SetUp fails.
    if (argc > 1)
        gBits = argv[1];
    return RUN_ALL_TESTS();
}
