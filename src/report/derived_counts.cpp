/*
 * Turns the raw opcode slots of the snapshot into the figures that the reports print. Each family
 * function adds up the slots of one kind of instruction, over register and memory forms where it
 * has both, and computeDerivedCounts gathers the results in one struct. Nothing is cached: the
 * functions read the tables as they stand at the call, so the snapshot has to be in place first
 * and stay unchanged until the struct is filled.
 */
#include "report/derived_counts.h"

#include "counters/snapshot.h"

// The weights below (FDIV on the top register and FCOMPP counting twice,
// FICOM16 left out of the comparisons, reversed divisions in but reversed
// subtractions out) are long-standing parts of these figures: logs and
// scripts compare them, so they stay as they are.

Count numTotalInstructions()
{
    // Takes in every slot of every listed table, including the group slots that are subtracted at
    // the end.
    Count total = 0;
    for (const TableDescription& description : kCounterTables) {
        const Count* slots = snapshotSlots(description.table);
        for (int slot = 0; slot < description.slotCount; ++slot)
            total += slots[slot];
    }
    // The group slots stand for instructions that their 8-slot tables count one by one.
    using namespace FPUTableSlot;
    // If 3 instructions were counted in FpremTable and again as 3 in GroupFPREM, the loop added 6
    // and this brings it back to 3. Since the arithmetic wraps, the result stays right modulo 2^32
    // even if the running total overflowed.
    return total - FPUTable[GroupFCHS] - FPUTable[GroupFLD1] - FPUTable[GroupF2XM1] - FPUTable[GroupFPREM] -
           FPUTable[GroupFENI];
}

Count numFDIVs()
{
    namespace reg = FPUTableSlot;
    namespace mem = MemTableSlot;
    // One eFDIVtop and one eFDIV32 give 2 * 1 + 1 = 3, so this figure can be larger than the
    // number of divisions executed.
    return 2 * FPUTable[reg::eFDIVtop] + FPUTable[reg::eFDIVRtop] + FPUTable[reg::eFDIVreg] +
           FPUTable[reg::eFDIVRreg] + FPUTable[reg::eFDIVPreg] + FPUTable[reg::eFDIVRPreg] +
           MemTable[mem::eFDIV32] + MemTable[mem::eFDIVR32] + MemTable[mem::eFDIV64] + MemTable[mem::eFDIVR64] +
           MemTable[mem::eFIDIV32] + MemTable[mem::eFIDIVR32] + MemTable[mem::eFIDIV16] + MemTable[mem::eFIDIVR16];
}

// The tables follow the rows of the x87 opcode map, which is why FPREM and FPREM1, or FYL2X and
// FYL2XP1, are read from different ones.
Count numFPREMs() { return FpremTable[FpremTableSlot::eFPREM]; }
Count numFPREM1s() { return F2xm1Table[F2xm1TableSlot::eFPREM1]; }
Count numFPTANs() { return F2xm1Table[F2xm1TableSlot::eFPTAN]; }
Count numFPATANs() { return F2xm1Table[F2xm1TableSlot::eFPATAN]; }
Count numFYL2Xs() { return F2xm1Table[F2xm1TableSlot::eFYL2X]; }
Count numFYL2XP1s() { return FpremTable[FpremTableSlot::eFYL2XP1]; }

Count numFADDs()
{
    namespace reg = FPUTableSlot;
    namespace mem = MemTableSlot;
    // Seven forms, each with weight one: three on registers, two on floating-point memory operands
    // and two on integer memory operands.
    return FPUTable[reg::eFADDtop] + FPUTable[reg::eFADDreg] + FPUTable[reg::eFADDPreg] + MemTable[mem::eFADD32] +
           MemTable[mem::eFADD64] + MemTable[mem::eFIADD32] + MemTable[mem::eFIADD16];
}

Count numFSUBs()
{
    namespace reg = FPUTableSlot;
    namespace mem = MemTableSlot;
    // The same seven forms as in numFADDs; a reversed subtraction shows only in the total.
    return FPUTable[reg::eFSUBtop] + FPUTable[reg::eFSUBreg] + FPUTable[reg::eFSUBPreg] + MemTable[mem::eFSUB32] +
           MemTable[mem::eFSUB64] + MemTable[mem::eFISUB32] + MemTable[mem::eFISUB16];
}

Count numFMULs()
{
    namespace reg = FPUTableSlot;
    namespace mem = MemTableSlot;
    return FPUTable[reg::eFMULtop] + FPUTable[reg::eFMULreg] + FPUTable[reg::eFMULPreg] + MemTable[mem::eFMUL32] +
           MemTable[mem::eFMUL64] + MemTable[mem::eFIMUL32] + MemTable[mem::eFIMUL16];
}

Count numFCOMs()
{
    namespace reg = FPUTableSlot;
    namespace mem = MemTableSlot;
    // One eFCOMPP and one eFCOM give 2 * 1 + 1 = 3, whereas eFUCOMPP has weight one. The numbered
    // slots such as eFCOM2 are counters of their own and have to be added separately.
    return 2 * FPUTable[reg::eFCOMPP] + FPUTable[reg::eFCOM] + FPUTable[reg::eFCOMP] + FPUTable[reg::eFCOM2] +
           FPUTable[reg::eFCOMP2] + FPUTable[reg::eFCOMP3] + FPUTable[reg::eFUCOM] + FPUTable[reg::eFUCOMP] +
           FPUTable[reg::eFUCOMPP] + MemTable[mem::eFCOM32] + MemTable[mem::eFCOMP32] + MemTable[mem::eFCOM64] +
           MemTable[mem::eFCOMP64] + MemTable[mem::eFICOM32] + MemTable[mem::eFICOMP32] + MemTable[mem::eFICOMP16];
}

Count numFSINs() { return FpremTable[FpremTableSlot::eFSIN]; }
Count numFCOSs() { return FpremTable[FpremTableSlot::eFCOS]; }
Count numFSINCOS() { return FpremTable[FpremTableSlot::eFSINCOS]; }

DerivedCounts computeDerivedCounts()
{
    DerivedCounts counts{};
    counts.numTotalInstructions = numTotalInstructions();
    counts.numFDIVs = numFDIVs();
    counts.numFPREMs = numFPREMs();
    counts.numFPREM1s = numFPREM1s();
    counts.numFPTANs = numFPTANs();
    counts.numFPATANs = numFPATANs();
    counts.numFYL2Xs = numFYL2Xs();
    counts.numFYL2XP1s = numFYL2XP1s();
    counts.numFADDs = numFADDs();
    counts.numFSUBs = numFSUBs();
    counts.numFMULs = numFMULs();
    counts.numFCOMs = numFCOMs();
    counts.numFSINs = numFSINs();
    counts.numFCOSs = numFCOSs();
    counts.numFSINCOS = numFSINCOS();
    // Only these five kinds enter the sum. Because eFDIVtop weighs two here but one in the total,
    // atRisk can exceed numTotalInstructions: a pass with a single such division gives 2 against
    // 1.
    counts.atRisk = counts.numFDIVs + counts.numFPREMs + counts.numFPREM1s + counts.numFPTANs + counts.numFPATANs;
    return counts;
}
