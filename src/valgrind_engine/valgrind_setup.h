// The pieces the Valgrind engine runs: Valgrind's launcher and tool folder,
// and the folder holding this project's tool (opcensus-<platform>).
#pragma once

#include <string>

struct ValgrindSetup {
    std::string launcher;    // the valgrind program to run
    std::string libraryDir;  // Valgrind's installed tool folder (none-amd64-linux, ...)
    std::string toolDir;     // where this project's tool files are
};

// Finds and checks everything needed to run a program of `platform`
// ("amd64-linux" or "x86-linux"); says what is missing otherwise.
bool findValgrindSetup(const std::string& platform, ValgrindSetup& setup, std::string& why);
