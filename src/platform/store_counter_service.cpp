// The counter service of this system: the machine-wide counter store.
#include "counters/counter_service.h"
#include "platform/counter_store.h"

namespace {

// The store word of a slot, or -1 for an offset outside the table.
int storeWordOf(CounterTable table, std::uint32_t byteOffset)
{
    const TableDescription& description = describeTable(table);
    if (byteOffset % 4 != 0 || byteOffset / 4 >= static_cast<std::uint32_t>(description.slotCount))
        return -1;
    return description.firstStoreWord + static_cast<int>(byteOffset / 4);
}

Count readSlot(CounterTable table, std::uint32_t byteOffset)
{
    const int word = storeWordOf(table, byteOffset);
    return word < 0 ? 0 : storeRead(word);
}

std::int32_t incrementSlot(CounterTable table, std::uint32_t byteOffset)
{
    const int word = storeWordOf(table, byteOffset);
    return word < 0 ? -1 : storeIncrement(word);
}

void clearAllSlots() { storeClear(); }

const CounterService kStoreService = {readSlot, incrementSlot, clearAllSlots};

}  // namespace

const CounterService& storeCounterService() { return kStoreService; }
