/*
 * Buffers counts in memory and moves them to the store in batches. countSinkAdd raises both
 * arrays, while a successful flush clears only `pending`, so `totals` keeps the whole run. A
 * failed flush leaves `pending` untouched, and the next one sends the old and new counts together.
 */
#include "run/count_sink.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/counter_store.h"
#include "platform/monotonic_clock.h"

namespace count_sink_detail {
std::uint64_t pending[OPCENSUS_STORE_SLOT_COUNT];
std::uint64_t totals[OPCENSUS_STORE_SLOT_COUNT];
}  // namespace count_sink_detail

namespace {

long gLastFlush = 0;

constexpr int kFinalFlushTries = 50;

}  // namespace

bool countSinkFlush()
{
    // Set even when the flush then fails, so countSinkFlushIfDue waits a full interval before
    // trying again instead of retrying at every engine step.
    gLastFlush = monotonicMilliseconds();
    bool anything = false;
    for (std::uint64_t value : count_sink_detail::pending)
        anything = anything || value != 0;
    if (!anything)
        return true;
    if (!storeAdd(count_sink_detail::pending))
        return false;
    // Cleared only after the store took the counts; clearing earlier would lose them on failure,
    // and not clearing would add them twice.
    for (std::uint64_t& value : count_sink_detail::pending)
        value = 0;
    return true;
}

bool countSinkFlushIfDue()
{
    if (monotonicMilliseconds() - gLastFlush < kCountSinkFlushMilliseconds)
        return true;
    return countSinkFlush();
}

const std::uint64_t (&countSinkPending())[OPCENSUS_STORE_SLOT_COUNT] { return count_sink_detail::pending; }

const std::uint64_t (&countSinkTotals())[OPCENSUS_STORE_SLOT_COUNT] { return count_sink_detail::totals; }

bool countSinkFlushAtEnd()
{
    // 50 tries with a 100 ms pause after each give the store about 5 seconds.
    for (int attempt = 0; attempt < kFinalFlushTries; ++attempt) {
        if (countSinkFlush())
            return true;
        usleep(static_cast<useconds_t>(kCountSinkFlushMilliseconds) * 1000);
    }
    std::uint64_t lost = 0;
    for (std::uint64_t pending : count_sink_detail::pending)
        lost += pending;
    std::string reason;
    // Called for the explanation it puts in `reason`; its result is not used.
    storeCheckWritable(reason);
    std::fprintf(stderr, "opcensus-run: %llu counts could not be added to the store: %s\n",
                 static_cast<unsigned long long>(lost), reason.c_str());
    return false;
}
