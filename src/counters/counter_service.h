// The operations of the machine's counter service that the program calls.
// Every read and increment names a slot by its byte offset within its table,
// 4 x the slot index.
#pragma once

#include <cstdint>

#include "counters/counter_tables.h"

struct CounterService {
    Count (*read)(CounterTable table, std::uint32_t byteOffset);
    std::int32_t (*increment)(CounterTable table, std::uint32_t byteOffset);
    void (*clearAll)();
};

// The service in use: the machine's counter store, unless another was installed.
const CounterService& counterService();

// Installs another service (a fake one in tests).
void useCounterService(const CounterService& service);

// The machine's counter store behind the three operations.
const CounterService& storeCounterService();
