// Counts taken by a counting engine, on their way to the machine's store.
//
// Engines add counts here as they find instructions; the sink hands them to
// the store by atomic adds, so readers see them grow and several counters at
// once lose nothing.  What the store cannot take yet stays pending.
#pragma once

#include <cstdint>

#include "platform/store_layout.h"

// How often pending counts reach the store while a program runs.
constexpr long kCountSinkFlushMilliseconds = 100;

// Counts `times` executions into counter word `word` of the store.
inline void countSinkAdd(int word, std::uint64_t times);

// Adds everything pending to the store. Returns false, keeping it pending,
// when the store cannot be written.
bool countSinkFlush();

// The last flush of a run: retries for a while when the store cannot take
// the counts, and otherwise tells on standard error how many were lost and why.
bool countSinkFlushAtEnd();

// Flushes when the last flush is at least kCountSinkFlushMilliseconds old;
// cheap enough to call at every engine step.
bool countSinkFlushIfDue();

// The counts not yet in the store, by word; for reports and tests.
const std::uint64_t (&countSinkPending())[OPCENSUS_STORE_SLOT_COUNT];

// The counts this process has taken in all, flushed or not, by word.
const std::uint64_t (&countSinkTotals())[OPCENSUS_STORE_SLOT_COUNT];

namespace count_sink_detail {
extern std::uint64_t pending[OPCENSUS_STORE_SLOT_COUNT];
extern std::uint64_t totals[OPCENSUS_STORE_SLOT_COUNT];
}  // namespace count_sink_detail

inline void countSinkAdd(int word, std::uint64_t times)
{
    if (word < 0 || word >= OPCENSUS_STORE_SLOT_COUNT)
        return;
    count_sink_detail::pending[word] += times;
    count_sink_detail::totals[word] += times;
}
