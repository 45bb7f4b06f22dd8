/*
 * Checks the layout of the counter tables, then runs snapshots and clearing against a fake service
 * that logs its calls and lets a test set any counter. The fake, the snapshot tables and
 * lastIncrementResult are shared global state. The tests that use them therefore install the fake
 * first and clear the snapshot at the end, so that no values leak into the next test.
 */
#include "counters/snapshot.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/capture_output.h"
#include "support/fake_counter_service.h"

namespace {

TEST(CounterTables, SlotNamesAndStoreWordsFollowTheOpcodeMap)
{
    // Running total of slots: each table must start where the one before it ended, without gap or
    // overlap, and the sum must fill the store exactly.
    int nextWord = 0;
    for (const TableDescription& description : kCounterTables) {
        EXPECT_EQ(description.firstStoreWord, nextWord) << description.name;
        nextWord += description.slotCount;
        // A set drops duplicates, so a repeated name makes it smaller than slotCount.
        std::set<std::string> names(description.slotNames, description.slotNames + description.slotCount);
        EXPECT_EQ(names.size(), static_cast<std::size_t>(description.slotCount)) << "names repeat in " << description.name;
    }
    EXPECT_EQ(nextWord, OPCENSUS_STORE_SLOT_COUNT);
    EXPECT_STREQ(describeTable(CounterTable::FPUTable).slotNames[FPUTableSlot::GroupFPREM], "GroupFPREM");
    // Eight slots belong to each opcode byte from 0xD8 on, so 0xDB starts at 24 and this slot is
    // 28.
    EXPECT_EQ(FPUTableSlot::GroupFENI, 8 * (0xDB - 0xD8) + 4);
    EXPECT_STREQ(describeTable(CounterTable::MemTable).slotNames[63], "eFISTP64");
    EXPECT_STREQ(describeTable(CounterTable::FeniTable).name, "FeniTable");
}

TEST(Snapshot, ReadsEverySlotInTableOrderByByteOffset)
{
    fake_service::install();
    fake_service::counter(CounterTable::MemTable, 5) = 42;
    fake_service::counter(CounterTable::FeniTable, 7) = 0xFFFFFFFFu;
    // The first argument turns on the increment test, the second the trace; with both off nothing
    // may be printed.
    const std::string output = capturedOutput([] { takeSnapshot(false, false); });
    EXPECT_EQ(output, "");
    // 64 reads each for FPUTable and MemTable, then 40 for the smaller tables.
    ASSERT_EQ(fake_service::calls.size(), 168u);
    EXPECT_EQ(fake_service::calls[0], "read FPUTable 0");
    // Offsets count bytes of 4-byte counters: slot 63 is at 63 * 4 = 252.
    EXPECT_EQ(fake_service::calls[63], "read FPUTable 252");
    EXPECT_EQ(fake_service::calls[64], "read MemTable 0");
    EXPECT_EQ(fake_service::calls[128], "read Fld1Table 0");
    EXPECT_EQ(fake_service::calls[167], "read FeniTable 28");
    EXPECT_EQ(MemTable[5], 42u);
    EXPECT_EQ(FeniTable[7], 0xFFFFFFFFu);
    clearSnapshot();
}

TEST(Snapshot, IncrementTestIncrementsJustBeforeEachReadAndTraces)
{
    fake_service::install();
    lastIncrementResult = 0;
    // One below the sign bit: the increment gives 0x80000000, which the table holds as unsigned
    // and the trace prints as -2147483648.
    fake_service::counter(CounterTable::FPUTable, 1) = 0x7FFFFFFFu;
    const std::string output = capturedOutput([] { takeSnapshot(true, true); });
    // Two calls for each of the 168 slots, the increment directly before its read.
    ASSERT_EQ(fake_service::calls.size(), 336u);
    EXPECT_EQ(fake_service::calls[0], "increment FPUTable 0");
    EXPECT_EQ(fake_service::calls[1], "read FPUTable 0");
    EXPECT_EQ(fake_service::calls[334], "increment FeniTable 28");
    EXPECT_EQ(fake_service::calls[335], "read FeniTable 28");
    EXPECT_EQ(FPUTable[0], 1u);
    EXPECT_EQ(FPUTable[1], 0x80000000u);
    // The trace shows the increment's result (signed), not the value read.
    EXPECT_EQ(output.substr(0, 56), "FPUTable:i 0 ret 1\nFPUTable:i 1 ret -2147483648\nFPUTable");
    // Where two tables meet, the next one's slot 0 follows directly, with no line between.
    EXPECT_NE(output.find("\nMemTable:i 63 ret 1\nFld1Table:i 0 ret 1\n"), std::string::npos);
    EXPECT_NE(output.find("\nFpremTable:i 7 ret 1\nFeniTable:i 0 ret 1\n"), std::string::npos);
    EXPECT_EQ(output.substr(output.size() - 21), "\nFeniTable:i 7 ret 1\n");
    clearSnapshot();
}

TEST(Snapshot, TraceWithoutIncrementShowsTheLastResultKept)
{
    fake_service::install();
    lastIncrementResult = 0;
    // A value the trace must not show. Slot numbers end at 63, so "99" in the output could come
    // only from this counter.
    fake_service::counter(CounterTable::F2xm1Table, 3) = 99;
    std::string output = capturedOutput([] { takeSnapshot(false, true); });
    EXPECT_EQ(output.substr(0, 38), "FPUTable:i 0 ret 0\nFPUTable:i 1 ret 0\n");
    EXPECT_NE(output.find("F2xm1Table:i 3 ret 0\n"), std::string::npos);
    EXPECT_EQ(output.find("99"), std::string::npos);

    // A different leftover proves that the trace prints the kept variable and not a constant 0.
    lastIncrementResult = -1;  // left by an earlier increment test
    output = capturedOutput([] { takeSnapshot(false, true); });
    EXPECT_EQ(output.substr(0, 20), "FPUTable:i 0 ret -1\n");
    lastIncrementResult = 0;
    clearSnapshot();
}

TEST(Snapshot, ClearCountersClearsTheServiceNotTheSnapshot)
{
    fake_service::install();
    // Snapshot and service get different values, so the checks can tell which of the two was
    // cleared.
    FPUTable[3] = 12;
    fake_service::counter(CounterTable::FPUTable, 3) = 77;
    clearCounters();
    // Exactly one call: clearing must not read or increment counters one by one.
    EXPECT_EQ(fake_service::calls, std::vector<std::string>{"clear"});
    EXPECT_EQ(fake_service::counter(CounterTable::FPUTable, 3), 0u);
    EXPECT_EQ(FPUTable[3], 12u);
    clearSnapshot();
}

}  // namespace
