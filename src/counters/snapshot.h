// The program's copy of the seven counter tables, and how it is taken.
#pragma once

#include <cstdint>

#include "counters/counter_tables.h"

// The snapshot: zero at start, overwritten slot by slot by every takeSnapshot.
extern Count FPUTable[FPUTableSlot::kSlotCount];
extern Count MemTable[MemTableSlot::kSlotCount];
extern Count Fld1Table[Fld1TableSlot::kSlotCount];
extern Count F2xm1Table[F2xm1TableSlot::kSlotCount];
extern Count FchsTable[FchsTableSlot::kSlotCount];
extern Count FpremTable[FpremTableSlot::kSlotCount];
extern Count FeniTable[FeniTableSlot::kSlotCount];

// The result of the most recent increment; shown by the trace lines.
extern std::int32_t lastIncrementResult;

// The slots of one table of the snapshot.
Count* snapshotSlots(CounterTable table);

// Reads all 168 slots in table order. With incrementTest each slot is
// incremented just before it is read; with verbose a trace line follows
// every read.
void takeSnapshot(bool incrementTest, bool verbose);

// Sets the machine's counters to zero; the snapshot is left as it is.
void clearCounters();
