// Runs a program for a test as a shell would start it: its standard input on
// a pipe the test writes, its standard output on a pipe (or into a file), its
// standard error collected, its end told as a shell tells it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;  // exit status, or 128 + N for signal N
    std::string output;
    std::string errors;
};

// Runs `argv` to its end with `input` as its whole standard input.
ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& input = "");

// A program left running. One still running when this goes away is killed.
class RunningProgram {
public:
    // Standard output goes into `outputFile` when one is named, else to a pipe.
    explicit RunningProgram(const std::vector<std::string>& argv, const std::string& outputFile = "");
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    void write(const std::string& text);
    void closeInput();

    // What arrives on standard output within `limit` (less if the output ends first).
    std::string readFor(std::chrono::milliseconds limit);
    // Wait up to `limit` for the output so far to hold `count` bytes, or `text`;
    // false on a timeout or when the output ends first.
    bool waitForBytes(std::size_t count, std::chrono::milliseconds limit);
    bool waitForText(const std::string& text, std::chrono::milliseconds limit);

    // True while the program has not ended; its status is left to be collected.
    bool stillRunning() const;
    // Sends `signal`, then finishes.
    int stop(int signal);
    // Closes standard input, collects standard output and error to their ends,
    // waits for the program and returns its status, 128 + N for signal N.
    int finish();

    const std::string& output() const { return output_; }  // all read so far
    const std::string& errors() const { return errors_; }

private:
    bool readOutputUntil(std::chrono::milliseconds limit, const std::function<bool()>& enough);
    void collectToTheEnd();

    pid_t pid_ = -1;
    int input_ = -1;
    int outputFd_ = -1;
    int errorFd_ = -1;
    std::string output_;
    std::string errors_;
    bool finished_ = false;
    int status_ = -1;
};
