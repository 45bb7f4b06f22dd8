// Comma-separated output: a header once, then one row per pass, six columns
// or, extended, fifteen.
#pragma once

#include "report/derived_counts.h"

void printCsvHeader(bool extended);
void printCsvRow(const DerivedCounts& counts, bool extended);
