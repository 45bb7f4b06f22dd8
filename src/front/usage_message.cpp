/*
 * Defines the usage text once, so banner, help and invalid-switch output agree.
 */
#include "front/usage_message.h"

const char UsageMessage[] =
    "Usage: opcensus [-crx?] [-s <num>]\n"
    "Reports 32 bit counter values on certain floating point instructions\n"
    "The 32 bit counters wrap around to 0 after reaching 4,294,967,295.\n"
    "\n";
