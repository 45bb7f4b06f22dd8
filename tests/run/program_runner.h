// Runs a program for a test: its standard input on a pipe the test writes,
// its standard output and error collected.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& argv);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    void write(const std::string& text);
    void closeInput();
    // Waits for `count` bytes of standard output, up to `seconds`; false on a timeout or end.
    bool readOutput(std::size_t count, double seconds);
    // Closes standard input, waits for the end and returns the exit status as
    // a shell shows it (128 + N for signal N).
    int finish();

    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }

private:
    void drain(int fd, std::string& into);

    pid_t pid_ = -1;
    int input_ = -1;
    int outputFd_ = -1;
    int errorFd_ = -1;
    std::string output_;
    std::string errors_;
    bool finished_ = false;
};

struct ProgramResult {
    int status;
    std::string output;
    std::string errors;
};

ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& input = "");
