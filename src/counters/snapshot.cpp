/*
 * Copies the counters from the active service into seven global arrays, which stay as they are
 * until the next snapshot. The service is looked up anew for each snapshot or clear, so one
 * installed in between takes effect.
 */
#include "counters/snapshot.h"

#include <cstdio>

#include "counters/counter_service.h"

// These array names must match the table names in OPCENSUS_TABLES, since snapshotSlots returns
// them by macro expansion.
Count FPUTable[FPUTableSlot::kSlotCount];
Count MemTable[MemTableSlot::kSlotCount];
Count Fld1Table[Fld1TableSlot::kSlotCount];
Count F2xm1Table[F2xm1TableSlot::kSlotCount];
Count FchsTable[FchsTableSlot::kSlotCount];
Count FpremTable[FpremTableSlot::kSlotCount];
Count FeniTable[FeniTableSlot::kSlotCount];

std::int32_t lastIncrementResult = 0;

Count* snapshotSlots(CounterTable table)
{
#define OPCENSUS_TABLE_CASE(name, slots, word) \
    case CounterTable::name:                   \
        return name;
    switch (table) { OPCENSUS_TABLES(OPCENSUS_TABLE_CASE) }
#undef OPCENSUS_TABLE_CASE
    // Reached only for a value that is not one of the enumerators.
    return nullptr;
}

void takeSnapshot(bool incrementTest, bool verbose)
{
    const CounterService& service = counterService();
    for (const TableDescription& description : kCounterTables) {
        Count* slots = snapshotSlots(description.table);
        for (int slot = 0; slot < description.slotCount; ++slot) {
            // The service addresses slots in bytes, four per slot: slot 13 is offset 52.
            const std::uint32_t byteOffset = 4 * static_cast<std::uint32_t>(slot);
            if (incrementTest)
                lastIncrementResult = service.increment(description.table, byteOffset);
            slots[slot] = service.read(description.table, byteOffset);
            if (verbose)
                std::printf("%s:i %ld ret %ld\n", description.name, static_cast<long>(slot),
                            static_cast<long>(lastIncrementResult));
        }
    }
}

void clearCounters() { counterService().clearAll(); }
