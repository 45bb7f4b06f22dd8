/*
 * Stands in for the counter service with an array in memory and a log of calls. install() zeroes
 * both and makes the fake the service in use, so it comes before the code under test. Operations
 * made through the service are logged and then act on the array; counter() reaches the same array
 * without a log entry.
 */
#include "support/fake_counter_service.h"

#include "counters/snapshot.h"

namespace fake_service {

Count counters[OPCENSUS_STORE_SLOT_COUNT];
std::vector<std::string> calls;

namespace {

std::string describeCall(const char* operation, CounterTable table, std::uint32_t byteOffset)
{
    return std::string(operation) + " " + describeTable(table).name + " " + std::to_string(byteOffset);
}

Count read(CounterTable table, std::uint32_t byteOffset)
{
    calls.push_back(describeCall("read", table, byteOffset));
    // Offsets count bytes and a counter takes four, so offset 252 is slot 63.
    return counter(table, static_cast<int>(byteOffset / 4));
}

std::int32_t increment(CounterTable table, std::uint32_t byteOffset)
{
    calls.push_back(describeCall("increment", table, byteOffset));
    // Returns the value after the increment.
    return static_cast<std::int32_t>(++counter(table, static_cast<int>(byteOffset / 4)));
}

void clearAll()
{
    calls.push_back("clear");
    for (Count& value : counters)
        value = 0;
}

const CounterService kFakeService = {read, increment, clearAll};

}  // namespace

void install()
{
    for (Count& value : counters)
        value = 0;
    calls.clear();
    useCounterService(kFakeService);
}

Count& counter(CounterTable table, int slot) { return counters[describeTable(table).firstStoreWord + slot]; }

}  // namespace fake_service

void clearSnapshot()
{
    for (const TableDescription& description : kCounterTables) {
        for (int slot = 0; slot < description.slotCount; ++slot)
            snapshotSlots(description.table)[slot] = 0;
    }
}
