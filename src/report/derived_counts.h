// The figures reported for one pass, derived from the snapshot. Every sum
// wraps modulo 2^32, like the counters themselves.
#pragma once

#include "counters/counter_tables.h"

struct DerivedCounts {
    Count numTotalInstructions;
    Count numFDIVs;
    Count numFPREMs;
    Count numFPREM1s;
    Count numFPTANs;
    Count numFPATANs;
    Count numFYL2Xs;
    Count numFYL2XP1s;
    Count numFADDs;
    Count numFSUBs;
    Count numFMULs;
    Count numFCOMs;
    Count numFSINs;
    Count numFCOSs;
    Count numFSINCOS;
    Count atRisk;
};

Count numTotalInstructions();
Count numFDIVs();
Count numFPREMs();
Count numFPREM1s();
Count numFPTANs();
Count numFPATANs();
Count numFYL2Xs();
Count numFYL2XP1s();
Count numFADDs();
Count numFSUBs();
Count numFMULs();
Count numFCOMs();
Count numFSINs();
Count numFCOSs();
Count numFSINCOS();

DerivedCounts computeDerivedCounts();
