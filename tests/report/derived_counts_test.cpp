/*
 * Checks the figures that computeDerivedCounts() and three of the per-figure functions work out
 * from the counter snapshot. Each case pairs a function that fills some slots with the sixteen
 * figures expected from them. The single test clears the snapshot, runs the fill and compares the
 * resulting record field by field. The snapshot is shared state and a fill sets only the slots it
 * needs, so the clearing has to come first.
 */
#include "report/derived_counts.h"

#include <gtest/gtest.h>

#include <functional>

#include "counters/snapshot.h"
#include "support/fake_counter_service.h"

namespace {

namespace reg = FPUTableSlot;
namespace mem = MemTableSlot;

struct DerivedCase {
    const char* name;
    std::function<void()> fill;  // sets slots of the snapshot
    // The rows below initialise this by position, so reordering the fields of DerivedCounts
    // changes what their numbers mean.
    DerivedCounts expected;      // fields in declaration order, atRisk last
};

// This writes the five group slots too, so with 1 everywhere a total of 163 rather than 168 shows
// that groups are left out.
void fillEverySlot(Count value)
{
    for (const TableDescription& description : kCounterTables) {
        for (int slot = 0; slot < description.slotCount; ++slot)
            snapshotSlots(description.table)[slot] = value;
    }
}

// Each form once: the figures show the weights and memberships they carry.
void fillEveryFormOnce() { fillEverySlot(1); }

const DerivedCase kCases[] = {
    {"all zero", [] {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"FDIV on the top register counts twice",
     [] { FPUTable[reg::eFDIVtop] = 1; },
     {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
    {"group slots stay out of the total",
     [] {
         // An FPREM is counted in its group slot and in its own slot, so 5 and 5 stand for five
         // instructions: the total is 5, not 10.
         FPUTable[reg::GroupFPREM] = 5;
         FpremTable[FpremTableSlot::eFPREM] = 5;
     },
     {5, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}},
    {"FICOM16 is not a comparison",
     [] { MemTable[mem::eFICOM16] = 7; },
     {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"FCOMPP counts twice, FUCOMPP once",
     [] {
         // The comparisons come to 3 x 2 + 10 x 1 = 16, while the total takes both slots
         // unweighted: 3 + 10 = 13.
         FPUTable[reg::eFCOMPP] = 3;
         FPUTable[reg::eFUCOMPP] = 10;
     },
     {13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0}},
    {"reversed subtractions are not subtractions",
     [] {
         FPUTable[reg::eFSUBRtop] = 1;
         FPUTable[reg::eFSUBRreg] = 1;
         FPUTable[reg::eFSUBRPreg] = 1;
         MemTable[mem::eFSUBR32] = 1;
         MemTable[mem::eFSUBR64] = 1;
         MemTable[mem::eFISUBR32] = 1;
         MemTable[mem::eFISUBR16] = 1;
     },
     {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"every form once",
     fillEveryFormOnce,
     // 168 slots less the 5 groups; FDIV 14 forms + 1, FCOM 16 forms + 1.
     {163, 15, 1, 1, 1, 1, 1, 1, 7, 7, 7, 17, 1, 1, 1, 19}},
    {"sums wrap modulo 2^32",
     [] {
         // FADD is 0xFFFFFFFF + 2, which wraps to 1. FDIV is 2 x 0x80000000, which wraps to 0 and
         // takes atRisk with it. The total adds the FDIV slot unweighted: 1 + 0x80000000.
         FPUTable[reg::eFADDtop] = 0xFFFFFFFFu;
         MemTable[mem::eFADD32] = 2;
         FPUTable[reg::eFDIVtop] = 0x80000000u;
     },
     {0x80000001u, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
    {"a group slot near 2^32 still cancels out",
     [] {
         FPUTable[reg::GroupFENI] = 0xFFFFFFFFu;
         FeniTable[FeniTableSlot::eFINIT] = 1;
     },
     {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"the one-slot figures",
     [] {
         // Of these only FPREM1, FPTAN and FPATAN are at risk: 2 + 3 + 4 = 9. The total is 2 + 3 +
         // ... + 9 = 44.
         F2xm1Table[F2xm1TableSlot::eFPREM1] = 2;
         F2xm1Table[F2xm1TableSlot::eFPTAN] = 3;
         F2xm1Table[F2xm1TableSlot::eFPATAN] = 4;
         F2xm1Table[F2xm1TableSlot::eFYL2X] = 5;
         FpremTable[FpremTableSlot::eFYL2XP1] = 6;
         FpremTable[FpremTableSlot::eFSIN] = 7;
         FpremTable[FpremTableSlot::eFCOS] = 8;
         FpremTable[FpremTableSlot::eFSINCOS] = 9;
     },
     {44, 0, 0, 2, 3, 4, 5, 6, 0, 0, 0, 0, 7, 8, 9, 9}},
};

TEST(DerivedCounts, FiguresOfSnapshots)
{
    for (const DerivedCase& testCase : kCases) {
        SCOPED_TRACE(testCase.name);
        clearSnapshot();
        testCase.fill();
        const DerivedCounts got = computeDerivedCounts();
        const DerivedCounts& want = testCase.expected;
        EXPECT_EQ(got.numTotalInstructions, want.numTotalInstructions);
        EXPECT_EQ(got.numFDIVs, want.numFDIVs);
        EXPECT_EQ(got.numFPREMs, want.numFPREMs);
        EXPECT_EQ(got.numFPREM1s, want.numFPREM1s);
        EXPECT_EQ(got.numFPTANs, want.numFPTANs);
        EXPECT_EQ(got.numFPATANs, want.numFPATANs);
        EXPECT_EQ(got.numFYL2Xs, want.numFYL2Xs);
        EXPECT_EQ(got.numFYL2XP1s, want.numFYL2XP1s);
        EXPECT_EQ(got.numFADDs, want.numFADDs);
        EXPECT_EQ(got.numFSUBs, want.numFSUBs);
        EXPECT_EQ(got.numFMULs, want.numFMULs);
        EXPECT_EQ(got.numFCOMs, want.numFCOMs);
        EXPECT_EQ(got.numFSINs, want.numFSINs);
        EXPECT_EQ(got.numFCOSs, want.numFCOSs);
        EXPECT_EQ(got.numFSINCOS, want.numFSINCOS);
        EXPECT_EQ(got.atRisk, want.atRisk);
        // The per-figure functions agree with the record.
        EXPECT_EQ(numTotalInstructions(), want.numTotalInstructions);
        EXPECT_EQ(numFDIVs(), want.numFDIVs);
        EXPECT_EQ(numFCOMs(), want.numFCOMs);
    }
    // Leaves zeros behind for the next test that uses the shared snapshot.
    clearSnapshot();
}

}  // namespace
