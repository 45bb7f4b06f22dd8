/*
 * Starts a child program with three pipes and collects what it prints. The constructor forks and
 * executes; a test may then write input and wait for output in steps, and finish() ends the
 * exchange: it closes the input, reads both outputs to their end and reaps the child. runProgram()
 * does all of this in one call.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "run/exit_status.h"

namespace {

double now()
{
    struct timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& argv)
{
    int in[2], out[2], err[2];
    // Close-on-exec keeps these ends out of children started at the same time by other threads; an
    // inherited write end would hold back the end of file that drain() waits for.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        // Whoever started the tests may have left these ignored (a background job does).
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            std::signal(signal, SIG_DFL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(99);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    input_ = in[1];
    outputFd_ = out[0];
    errorFd_ = err[0];
    // Writing to a program that has ended must fail with an error, which write() handles, rather
    // than kill the test process.
    signal(SIGPIPE, SIG_IGN);
}

RunningProgram::~RunningProgram()
{
    if (!finished_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        finish();
    }
}

void RunningProgram::write(const std::string& text)
{
    if (input_ >= 0 && ::write(input_, text.data(), text.size()) < 0)
        closeInput();
}

void RunningProgram::closeInput()
{
    if (input_ >= 0)
        close(input_);
    input_ = -1;
}

bool RunningProgram::readOutput(std::size_t count, double seconds)
{
    const double deadline = now() + seconds;
    while (output_.size() < count) {
        const double left = deadline - now();
        if (left <= 0)
            return false;
        struct pollfd p = {outputFd_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check. The added millisecond
        // keeps a remainder below 1 ms from becoming a zero timeout.
        if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0)
            continue;
        char buffer[256];
        const ssize_t got = read(outputFd_, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        output_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

void RunningProgram::drain(int fd, std::string& into)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0)
            into.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(fd);
}

int RunningProgram::finish()
{
    closeInput();
    // Reading comes before waiting, since a child blocked on a full pipe would never exit.
    drain(outputFd_, output_);
    drain(errorFd_, errors_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    finished_ = true;
    return exitStatusOfWait(status);
}

ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& input)
{
    RunningProgram program(argv);
    program.write(input);
    const int status = program.finish();
    return {status, program.output(), program.errors()};
}
