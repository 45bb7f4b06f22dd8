#pragma once

#include "report/derived_counts.h"

// The text summary of one pass; `extended` adds nine further counts.
void printSummary(const DerivedCounts& counts, bool extended);
