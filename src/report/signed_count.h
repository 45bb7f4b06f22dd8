#pragma once

#include <cstdint>

#include "counters/counter_tables.h"

// Figures print through %ld as the signed reading of their 32 bits, so a
// count of 2^31 or more shows as negative; long is 64 bits here, so the
// 32-bit reading has to be made before the value widens.
inline long signedReading(Count value) { return static_cast<long>(static_cast<std::int32_t>(value)); }
