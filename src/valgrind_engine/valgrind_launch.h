// Starts a command under Valgrind with the counting tool.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "valgrind_engine/tool_folder.h"
#include "valgrind_engine/valgrind_setup.h"

// The launcher's arguments: Valgrind's options, then the command.  `program`
// is the command's file as found; the command's own name is kept as typed
// unless Valgrind would take it for an option.
std::vector<std::string> valgrindArguments(const ValgrindSetup& setup, const ToolFolder& folder,
                                           const std::vector<std::string>& command,
                                           const std::string& program);

// Forks and execs the launcher with VALGRIND_LIB naming the run's folder.
// Returns the child's pid, or -1 with a reason.
pid_t launchUnderValgrind(const ValgrindSetup& setup, const ToolFolder& folder,
                          const std::vector<std::string>& arguments, std::string& why);
