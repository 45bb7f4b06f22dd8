#pragma once

#include <cstdint>

// Sleeps for the given number of milliseconds, the whole of it even when
// signals interrupt the sleep; 0 only gives up the processor.
void pauseMilliseconds(std::uint64_t milliseconds);
