/*
 * Turns store words into "Table.slot" labels and back; the way back compares the label of each
 * word in turn, so both directions share one spelling.
 */
#include "slot_label.h"

#include "counters/counter_tables.h"

std::string slotLabel(int word)
{
    for (const TableDescription& table : kCounterTables) {
        if (word >= table.firstStoreWord && word < table.firstStoreWord + table.slotCount)
            return std::string(table.name) + "." + table.slotNames[word - table.firstStoreWord];
    }
    return "word " + std::to_string(word);
}

int wordOfLabel(const std::string& label)
{
    // Labels of the form "word N" with N past the last store word are not found.
    for (int word = 0; word < OPCENSUS_STORE_SLOT_COUNT; ++word) {
        if (slotLabel(word) == label)
            return word;
    }
    return -1;
}
