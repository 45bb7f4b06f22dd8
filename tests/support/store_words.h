// The counter store's words as one value, to compare runs and to show in messages.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/store_layout.h"

using StoreWords = std::array<std::uint64_t, OPCENSUS_STORE_SLOT_COUNT>;

StoreWords readStore();

// The words whose value is not 0, as "word:value ...", or "(all zero)".
std::string describe(const StoreWords& words);
