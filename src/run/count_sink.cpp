#include "run/count_sink.h"

#include <time.h>

#include "platform/counter_store.h"

namespace count_sink_detail {
std::uint64_t pending[OPCENSUS_STORE_SLOT_COUNT];
std::uint64_t totals[OPCENSUS_STORE_SLOT_COUNT];
}  // namespace count_sink_detail

namespace {

long gLastFlush = 0;

long nowMilliseconds()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool countSinkFlush()
{
    gLastFlush = nowMilliseconds();
    bool anything = false;
    for (std::uint64_t value : count_sink_detail::pending)
        anything = anything || value != 0;
    if (!anything)
        return true;
    if (!storeAdd(count_sink_detail::pending))
        return false;
    for (std::uint64_t& value : count_sink_detail::pending)
        value = 0;
    return true;
}

bool countSinkFlushIfDue()
{
    if (nowMilliseconds() - gLastFlush < kCountSinkFlushMilliseconds)
        return true;
    return countSinkFlush();
}

const std::uint64_t (&countSinkPending())[OPCENSUS_STORE_SLOT_COUNT] { return count_sink_detail::pending; }

const std::uint64_t (&countSinkTotals())[OPCENSUS_STORE_SLOT_COUNT] { return count_sink_detail::totals; }
