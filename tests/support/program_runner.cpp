/*
 * Starts a child process with its standard streams redirected and gathers what it prints. The
 * constructor forks and keeps the parent's pipe ends; the timed reads add to output_ until a
 * condition holds, the time is up or the stream ends. finish() closes the input, drains both
 * streams, then reaps the child and stores its status, which later calls return again. stop() and
 * the destructor reach the same path after sending a signal.
 */
#include "support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

using Clock = std::chrono::steady_clock;

int shellStatus(int waitStatus)
{
    // An exit with 3 gives 3; death by SIGKILL, signal 9, gives 128 + 9 = 137.
    return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

int millisecondsUntil(Clock::time_point deadline)
{
    // Rounded up, so that 0.4 ms left becomes 1 and not 0, which would end the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// One read of `fd` added to `into`; false at the end of the stream.
bool appendRead(int fd, std::string& into)
{
    char buffer[4096];
    ssize_t got;
    do {
        got = read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

void closeIfOpen(int& fd)
{
    if (fd >= 0)
        close(fd);
    // Marks the descriptor as closed, so that a second call cannot close a number reused since.
    fd = -1;
}

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const std::string& outputFile)
{
    // Built before the fork: the test may run programs from several threads at once.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    // Close-on-exec keeps these ends out of programs started by other threads, where a copy of a
    // write end would hold back the end of the stream. The copies made by dup2 below do not carry
    // the flag.
    const bool ready = pipe2(in, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0 &&
                       (outputFile.empty()
                            ? pipe2(out, O_CLOEXEC) == 0
                            : (out[1] = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) >= 0);
    if (ready) {
        // A program that stops reading its input must not end the test.
        std::signal(SIGPIPE, SIG_IGN);
        pid_ = fork();
    }
    if (pid_ == 0) {
        // Whoever started the tests may have left these ignored (a background job does).
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            std::signal(signal, SIG_DFL);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execv(args[0], args.data());
        // Reached only if execv fails; 127 is what a shell reports for a command not found.
        _exit(127);
    }
    // The parent must drop its copies of the write ends, or it would never see the output end.
    for (int childsEnd : {in[0], out[1], err[1]})
        closeIfOpen(childsEnd);
    input_ = in[1];
    outputFd_ = out[0];
    errorFd_ = err[0];
}

RunningProgram::~RunningProgram()
{
    if (!finished_ && pid_ > 0)
        stop(SIGKILL);
    closeIfOpen(input_);
    closeIfOpen(outputFd_);
    closeIfOpen(errorFd_);
}

void RunningProgram::write(const std::string& text)
{
    if (input_ >= 0 && ::write(input_, text.data(), text.size()) < 0)
        closeInput();
}

void RunningProgram::closeInput() { closeIfOpen(input_); }

bool RunningProgram::readOutputUntil(std::chrono::milliseconds limit, const std::function<bool()>& enough)
{
    const Clock::time_point deadline = Clock::now() + limit;
    // Tested before the deadline, so output already collected satisfies even a limit of zero.
    while (!enough()) {
        const int left = millisecondsUntil(deadline);
        if (left <= 0 || outputFd_ < 0)
            return false;
        pollfd ready{outputFd_, POLLIN, 0};
        if (poll(&ready, 1, left) <= 0)
            continue;
        if (!appendRead(outputFd_, output_))
            return false;
    }
    return true;
}

std::string RunningProgram::readFor(std::chrono::milliseconds limit)
{
    const std::size_t before = output_.size();
    // The condition never holds, so reading goes on until the limit or the end of the output.
    readOutputUntil(limit, [] { return false; });
    return output_.substr(before);
}

bool RunningProgram::waitForBytes(std::size_t count, std::chrono::milliseconds limit)
{
    return readOutputUntil(limit, [&] { return output_.size() >= count; });
}

bool RunningProgram::waitForText(const std::string& text, std::chrono::milliseconds limit)
{
    return readOutputUntil(limit, [&] { return output_.find(text) != std::string::npos; });
}

bool RunningProgram::stillRunning() const
{
    siginfo_t info{};
    // WNOWAIT leaves the child to be reaped by finish(); with WNOHANG, si_pid stays 0 while it
    // runs.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

int RunningProgram::stop(int signal)
{
    // Once reaped, the process ID may belong to another process, so no signal is sent.
    if (!finished_ && pid_ > 0)
        kill(pid_, signal);
    return finish();
}

void RunningProgram::collectToTheEnd()
{
    // Both streams are read together, so that neither fills up and stalls the program.
    while (outputFd_ >= 0 || errorFd_ >= 0) {
        // poll skips negative descriptors, so a stream already closed drops out while the other is
        // drained.
        pollfd watched[] = {{outputFd_, POLLIN, 0}, {errorFd_, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[0].revents != 0 && !appendRead(outputFd_, output_))
            closeIfOpen(outputFd_);
        if (watched[1].revents != 0 && !appendRead(errorFd_, errors_))
            closeIfOpen(errorFd_);
    }
    closeIfOpen(outputFd_);
    closeIfOpen(errorFd_);
}

int RunningProgram::finish()
{
    if (finished_ || pid_ <= 0)
        return status_;
    // The order matters: a program reading to the end of its input needs it closed, and one
    // blocked on a full pipe could not exit if waitpid came first.
    closeInput();
    collectToTheEnd();
    int waitStatus = 0;
    while (waitpid(pid_, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    finished_ = true;
    status_ = shellStatus(waitStatus);
    return status_;
}

ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& input)
{
    RunningProgram program(argv);
    program.write(input);
    const int status = program.finish();
    return {status, program.output(), program.errors()};
}
