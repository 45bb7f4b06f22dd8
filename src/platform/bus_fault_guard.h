// A file mapping faults with SIGBUS when another process cuts the file short.
// A guarded region then turns into private zero memory and is marked lost, so
// the process goes on (reading zeros, writing nowhere) instead of dying.
#pragma once

#include <cstddef>

bool guardMappedRegion(void* base, std::size_t length);
void unguardMappedRegion(void* base);
bool mappedRegionWasLost(const void* base);
