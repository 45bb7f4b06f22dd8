/*
 * Prints the figures as comma-separated lines on standard output. The header and its rows need the
 * same `extended` value, or the columns do not match.
 */
#include "report/csv_output.h"

#include <cstdio>

#include "report/signed_count.h"

void printCsvHeader(bool extended)
{
    std::printf("Total,FDIV,FPREM,FPREM1,FPTAN,FPATAN");
    std::printf(extended ? ",FYL2X,FYL2XP1,FADD,FSUB,FMUL,FCOM,FSIN,FCOS,FSINCOS\n" : "\n");
}

void printCsvRow(const DerivedCounts& counts, bool extended)
{
    // The order of the values has to follow the names in printCsvHeader, since nothing else ties a
    // value to its column.
    std::printf("%ld,%ld,%ld,%ld,%ld,%ld", signedReading(counts.numTotalInstructions), signedReading(counts.numFDIVs),
                signedReading(counts.numFPREMs), signedReading(counts.numFPREM1s), signedReading(counts.numFPTANs),
                signedReading(counts.numFPATANs));
    // The short row ends here; the extended one continues the same line with a leading comma.
    if (!extended) {
        std::printf("\n");
        return;
    }
    std::printf(",%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld\n", signedReading(counts.numFYL2Xs),
                signedReading(counts.numFYL2XP1s), signedReading(counts.numFADDs), signedReading(counts.numFSUBs),
                signedReading(counts.numFMULs), signedReading(counts.numFCOMs), signedReading(counts.numFSINs),
                signedReading(counts.numFCOSs), signedReading(counts.numFSINCOS));
}
