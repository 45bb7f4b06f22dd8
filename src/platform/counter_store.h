// The machine-wide counter store (layout in store_layout.h), as the rest of
// the system uses it: read one counter, add to counters, clear them.
//
// Every operation opens, checks and maps the store itself and keeps the
// mapping for later calls; a store replaced or removed under the process is
// noticed within a few milliseconds.  Nothing here is thread-safe: one thread
// of a process uses the store.
#pragma once

#include <cstdint>
#include <string>

#include "platform/store_layout.h"

// Where the store lives. The machine's store is the default; tests point the
// process at a private folder instead.
void useStoreLocation(const std::string& directory, const std::string& name);
std::string storePath();

// The current value of counter word `word` (0..167); 0 when there is no store,
// or when what stands at the store's name is not a store.
std::uint32_t storeRead(int word);

// Adds 1 atomically, wrapping at 2^32, and returns the new value as a signed
// 32-bit number.  Creates the store first when it is missing. Returns -1 and
// changes nothing when the store cannot be written.
std::int32_t storeIncrement(int word);

// Adds deltas[w] (modulo 2^32) to every counter word w by atomic adds; words
// with a zero delta are not touched. Creates the store first when missing.
// Returns false, changing nothing, when the store cannot be written.
bool storeAdd(const std::uint64_t (&deltas)[OPCENSUS_STORE_SLOT_COUNT]);

// Sets every counter to zero; creates the store when missing; leaves alone
// anything it cannot write or that is not a store.  Returns whether it cleared.
bool storeClear();

// Opens the store for writing, creating it when missing, and says why when
// that cannot be done (the reason is empty on success).
bool storeCheckWritable(std::string& reason);
