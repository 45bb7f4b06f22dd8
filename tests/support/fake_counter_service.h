// A counter service kept in memory, behind the same operations as the real
// one, that logs every call it receives.
#pragma once

#include <string>
#include <vector>

#include "counters/counter_service.h"

namespace fake_service {

extern Count counters[OPCENSUS_STORE_SLOT_COUNT];  // by store word
extern std::vector<std::string> calls;             // "read FPUTable 4", "increment MemTable 252", "clear"

// Installs the fake service with all counters zero and an empty log.
void install();

// The fake counter of `slot` of `table`.
Count& counter(CounterTable table, int slot);

}  // namespace fake_service

// Sets every slot of the program's snapshot to zero.
void clearSnapshot();
