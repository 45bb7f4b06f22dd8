// The command line of opcensus-run.
#pragma once

#include <string>

#include "run/engine.h"

enum class EngineChoice { Auto, Ptrace, Valgrind };

struct RunOptions {
    EngineChoice engine = EngineChoice::Auto;
    CountRequest request;
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program's name. Options end at "--" or at the
// first argument that is not one, so the command's own options stay its own.
// Returns false with a message for the user when the line makes no sense.
bool parseRunOptions(int argc, const char* const* argv, RunOptions& options, std::string& error);

const char* engineName(EngineChoice engine);
