/*
 * Walks the counter tables in their listed order and prints each slot beside its name.
 */
#include "report/table_dump.h"

#include <cstdio>

#include "counters/snapshot.h"
#include "report/signed_count.h"

namespace {
constexpr int kSlotsPerGroup = 8;  // one opcode row of the x87 map
}

void printTables()
{
    bool first = true;
    for (const TableDescription& description : kCounterTables) {
        // Each slot line has already ended, so later tables are set off by two blank lines and the
        // first by one.
        std::printf(first ? "\n%s\n" : "\n\n%s\n", description.name);
        first = false;
        const Count* slots = snapshotSlots(description.table);
        for (int slot = 0; slot < description.slotCount; ++slot) {
            // The test for slot 0 avoids a blank line right under the heading; a table of 16 slots
            // gets its one break before slot 8.
            if (slot > 0 && slot % kSlotsPerGroup == 0)
                std::printf("\n");
            std::printf("%-11s= %ld\n", description.slotNames[slot], signedReading(slots[slot]));
        }
    }
}
