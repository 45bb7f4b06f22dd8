// Runs a program of the build with its standard output and error captured.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;  // exit status, or 128 + signal
    std::string output;
    std::string errors;
};

// Runs to the end.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments);

// A program left running, its standard output on a pipe.
struct RunningProgram {
    pid_t pid = -1;
    int outputFd = -1;
    std::string errorsPath;
};

RunningProgram startProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& outputFile = "");

// Reads what the program wrote within `milliseconds`.
std::string readFor(RunningProgram& running, int milliseconds);

// True while the program has not ended.
bool stillRunning(const RunningProgram& running);

// Sends `signal`, waits for the end and returns the status (128 + signal when killed).
int stopProgram(RunningProgram& running, int signal);
