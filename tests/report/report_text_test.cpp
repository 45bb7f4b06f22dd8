// The printed forms of a pass: text summary, comma-separated rows, table dump.
#include <gtest/gtest.h>

#include "counters/snapshot.h"
#include "report/csv_output.h"
#include "report/summary.h"
#include "report/table_dump.h"
#include "support/capture_output.h"
#include "support/expected_text.h"
#include "support/fake_counter_service.h"

namespace {

// The values follow the field order of DerivedCounts. Printed as signed 32-bit numbers, 0x80000000
// becomes -2147483648 and 4000000000 becomes 4000000000 - 4294967296 = -294967296. The last one,
// 20, is the at-risk figure and equals 2 + 3 + 4 + 5 + 6.
DerivedCounts sampleCounts()
{
    // Distinct values, one of them 2^31 or more, which prints negative.
    return {0x80000000u, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 4000000000u, 20};
}

// The extended form inserts its nine further figures, after a blank line, between the FPATAN line
// and the at-risk line, which stays last in both forms.
TEST(Summary, PlainAndExtended)
{
    const char* plain =
        "\nTotal number of floating point instructions = -2147483648\n\n"
        "Number of FDIVs    = 2\n"
        "Number of FPREMs   = 3\n"
        "Number of FPREM1s  = 4\n"
        "Number of FPTANs   = 5\n"
        "Number of FPATANs  = 6\n"
        "\n20 of total -2147483648 instructions may be at risk\n";
    EXPECT_EQ(capturedOutput([] { printSummary(sampleCounts(), false); }), plain);

    const char* extended =
        "\nTotal number of floating point instructions = -2147483648\n\n"
        "Number of FDIVs    = 2\n"
        "Number of FPREMs   = 3\n"
        "Number of FPREM1s  = 4\n"
        "Number of FPTANs   = 5\n"
        "Number of FPATANs  = 6\n"
        "\n"
        "Number of FYL2Xs   = 7\n"
        "Number of FYL2XP1s = 8\n"
        "Number of FADDs    = 9\n"
        "Number of FSUBs    = 10\n"
        "Number of FMULs    = 11\n"
        "Number of FCOMs    = 12\n"
        "Number of FSINs    = 13\n"
        "Number of FCOSs    = 14\n"
        "Number of FSINCOS  = -294967296\n"
        "\n20 of total -2147483648 instructions may be at risk\n";
    EXPECT_EQ(capturedOutput([] { printSummary(sampleCounts(), true); }), extended);
}

TEST(Summary, AllZero)
{
    EXPECT_EQ(capturedOutput([] { printSummary(DerivedCounts{}, false); }), expected::kZeroSummary);
}

// Header and row must agree in their columns: 6 in the plain form, 15 in the extended one. The
// at-risk figure has no column, so the 20 of the sample appears in neither row.
TEST(CsvOutput, HeaderAndRows)
{
    EXPECT_EQ(capturedOutput([] { printCsvHeader(false); }), "Total,FDIV,FPREM,FPREM1,FPTAN,FPATAN\n");
    EXPECT_EQ(capturedOutput([] { printCsvHeader(true); }),
              "Total,FDIV,FPREM,FPREM1,FPTAN,FPATAN,FYL2X,FYL2XP1,FADD,FSUB,FMUL,FCOM,FSIN,FCOS,FSINCOS\n");
    EXPECT_EQ(capturedOutput([] { printCsvRow(sampleCounts(), false); }), "-2147483648,2,3,4,5,6\n");
    EXPECT_EQ(capturedOutput([] { printCsvRow(sampleCounts(), true); }),
              "-2147483648,2,3,4,5,6,7,8,9,10,11,12,13,14,-294967296\n");
    EXPECT_EQ(capturedOutput([] { printCsvRow(DerivedCounts{}, true); }), "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n");
}

TEST(TableDump, AllZeroAndPattern)
{
    clearSnapshot();
    EXPECT_EQ(capturedOutput(printTables), goldenText("dump_zero.txt"));

    // Store word w holds w x 33554467 modulo 2^32, so the values tell the slots apart.
    for (const TableDescription& description : kCounterTables) {
        // The product is taken in unsigned Count, so it wraps instead of overflowing: word 1 gets
        // 33554467, and word 128 gets 4294971776 - 4294967296 = 4480. The multiplier is odd, so no
        // two words get the same value.
        for (int slot = 0; slot < description.slotCount; ++slot)
            snapshotSlots(description.table)[slot] =
                static_cast<Count>(static_cast<Count>(description.firstStoreWord + slot) * 33554467u);
    }
    EXPECT_EQ(capturedOutput(printTables), goldenText("dump_pattern.txt"));
    clearSnapshot();
}

}  // namespace
