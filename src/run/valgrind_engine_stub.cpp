// Stands in for the Valgrind engine in builds without it, so that
// --engine auto falls back to ptrace and --engine valgrind says why it cannot.
#include <cstdio>

#include "run/engine.h"
#include "run/exit_status.h"

namespace {
constexpr const char* kNotBuilt = "the valgrind engine is not built into this opcensus-run";
}

bool valgrindEngineUsable(const CountRequest&, std::string& why)
{
    why = kNotBuilt;
    return false;
}

int runValgrindEngine(const CountRequest&)
{
    std::fprintf(stderr, "opcensus-run: %s; use --engine ptrace\n", kNotBuilt);
    return kExitOwnFailure;
}
