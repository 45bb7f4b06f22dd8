// The seven counter tables: their identities, sizes and slot names.
#pragma once

#include <cstdint>

#include "counters/slot_names.h"
#include "platform/store_layout.h"

// A counter value as the system keeps it: unsigned 32 bits, wrapping to 0.
using Count = std::uint32_t;

#define OPCENSUS_TABLE_ENUMERATOR(table, slots, word) table,
enum class CounterTable { OPCENSUS_TABLES(OPCENSUS_TABLE_ENUMERATOR) };
#undef OPCENSUS_TABLE_ENUMERATOR

constexpr int kCounterTableCount = 7;

// Slot indices by name. Each table has a scope of its own because the
// UNUSED names repeat between tables: FPUTableSlot::eFDIVtop, MemTableSlot::eFDIV32.
#define OPCENSUS_SLOT_ENUMERATOR(slot) slot,
#define OPCENSUS_SLOT_SCOPE(table, slots, word) \
    namespace table##Slot {                     \
    enum : int { slots(OPCENSUS_SLOT_ENUMERATOR) kSlotCount };   \
    }
OPCENSUS_TABLES(OPCENSUS_SLOT_SCOPE)
#undef OPCENSUS_SLOT_SCOPE
#undef OPCENSUS_SLOT_ENUMERATOR

struct TableDescription {
    CounterTable table;
    const char* name;          // as printed, "FPUTable"
    int slotCount;             // 64 or 8
    int firstStoreWord;        // where the table starts among the store's counters
    const char* const* slotNames;
};

// All seven tables in table order, the order of every snapshot and dump.
extern const TableDescription kCounterTables[kCounterTableCount];

const TableDescription& describeTable(CounterTable table);
