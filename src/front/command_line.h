#pragma once

#include "front/run_settings.h"

extern const char HelpMessage[];
extern const char InvalidSwitchMessage[];
extern const char GreetingMessage[];

// Reads the arguments that follow the program's name into `settings`.
// Returns false when the program must end now, after help or an invalid
// switch has been printed.
bool parseCommandLine(int count, const char* const* arguments, RunSettings& settings);
