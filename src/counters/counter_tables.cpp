/*
 * Expands the slot lists into printable name arrays and one description per table. The static
 * checks stop the build if a list's length, a table's place in the store or the total of 168 slots
 * disagrees. Callers then reach a table's name, size and first word through kCounterTables or
 * describeTable.
 */
#include "counters/counter_tables.h"

namespace {

#define OPCENSUS_SLOT_NAME(slot) #slot,
#define OPCENSUS_NAME_LIST(table, slots, word) const char* const table##Names[] = {slots(OPCENSUS_SLOT_NAME)};
OPCENSUS_TABLES(OPCENSUS_NAME_LIST)
#undef OPCENSUS_NAME_LIST
#undef OPCENSUS_SLOT_NAME

// The store's word offsets must agree with the slot lists, table after table.
#define OPCENSUS_CHECK_TABLE(table, slots, word)                                                    \
    static_assert(sizeof(table##Names) / sizeof(table##Names[0]) == table##Slot::kSlotCount, #table); \
    static_assert(word >= 0 && word + table##Slot::kSlotCount <= OPCENSUS_STORE_SLOT_COUNT, #table);
OPCENSUS_TABLES(OPCENSUS_CHECK_TABLE)
#undef OPCENSUS_CHECK_TABLE

#define OPCENSUS_SLOT_TOTAL(table, slots, word) +table##Slot::kSlotCount
static_assert(0 OPCENSUS_TABLES(OPCENSUS_SLOT_TOTAL) == OPCENSUS_STORE_SLOT_COUNT, "168 slots");
#undef OPCENSUS_SLOT_TOTAL

}  // namespace

#define OPCENSUS_DESCRIPTION(table, slots, word) \
    {CounterTable::table, #table, table##Slot::kSlotCount, word, table##Names},
const TableDescription kCounterTables[kCounterTableCount] = {OPCENSUS_TABLES(OPCENSUS_DESCRIPTION)};
#undef OPCENSUS_DESCRIPTION

// Indexing by the enumerator works because the enum and the array both expand from
// OPCENSUS_TABLES, in the same order.
const TableDescription& describeTable(CounterTable table) { return kCounterTables[static_cast<int>(table)]; }
