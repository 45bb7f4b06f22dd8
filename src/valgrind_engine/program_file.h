// The program a command names, found as execvp would find it, and the
// Valgrind platform that runs it.
#pragma once

#include <string>

struct ProgramFile {
    std::string path;   // empty when not found
    int failure = 0;    // 0, or kExitNotFound / kExitCannotExecute (exit_status.h)
    std::string error;  // for the user when failure != 0
};

// Searches PATH (a default one when unset) for names without a slash.
ProgramFile findProgram(const std::string& name);

// "amd64-linux" or "x86-linux" for an x86 ELF program, or for a script whose
// interpreter is one; empty, with a reason, for anything else.
std::string valgrindPlatformOf(const std::string& path, std::string& why);
