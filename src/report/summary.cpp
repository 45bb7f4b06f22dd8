/*
 * Prints the figures of one pass as labelled lines on standard output. The total comes first, then
 * the five kinds that make up atRisk, then the nine further counts if asked for, and last the
 * at-risk line. It computes nothing itself beyond the signed reading of each value.
 */
#include "report/summary.h"

#include <cstdio>

#include "report/signed_count.h"

void printSummary(const DerivedCounts& counts, bool extended)
{
    // A total of 3,000,000,000 prints as -1294967296, its signed 32-bit reading.
    std::printf("\nTotal number of floating point instructions = %ld\n\n", signedReading(counts.numTotalInstructions));
    std::printf("Number of FDIVs    = %ld\n", signedReading(counts.numFDIVs));
    std::printf("Number of FPREMs   = %ld\n", signedReading(counts.numFPREMs));
    std::printf("Number of FPREM1s  = %ld\n", signedReading(counts.numFPREM1s));
    std::printf("Number of FPTANs   = %ld\n", signedReading(counts.numFPTANs));
    std::printf("Number of FPATANs  = %ld\n", signedReading(counts.numFPATANs));
    // These nine counts do not enter atRisk, so the closing line is the same with or without them.
    if (extended) {
        std::printf("\n");
        std::printf("Number of FYL2Xs   = %ld\n", signedReading(counts.numFYL2Xs));
        std::printf("Number of FYL2XP1s = %ld\n", signedReading(counts.numFYL2XP1s));
        std::printf("Number of FADDs    = %ld\n", signedReading(counts.numFADDs));
        std::printf("Number of FSUBs    = %ld\n", signedReading(counts.numFSUBs));
        std::printf("Number of FMULs    = %ld\n", signedReading(counts.numFMULs));
        std::printf("Number of FCOMs    = %ld\n", signedReading(counts.numFCOMs));
        std::printf("Number of FSINs    = %ld\n", signedReading(counts.numFSINs));
        std::printf("Number of FCOSs    = %ld\n", signedReading(counts.numFCOSs));
        std::printf("Number of FSINCOS  = %ld\n", signedReading(counts.numFSINCOS));
    }
    // The first number is a weighted sum and can be larger than the second.
    std::printf("\n%ld of total %ld instructions may be at risk\n", signedReading(counts.atRisk),
                signedReading(counts.numTotalInstructions));
}
