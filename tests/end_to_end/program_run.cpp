/*
 * Runs a program as a child process and collects its output and its end. startProgram forks, sends
 * standard output to a pipe or a named file and standard error to a temporary file. runProgram
 * builds on it for a complete run, while readFor and stillRunning watch a child that stopProgram
 * later ends. Both runProgram and stopProgram reap the child, close the pipe and delete the error
 * file, so a RunningProgram is used up afterwards.
 */
#include "end_to_end/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

int statusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

std::string fileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The monotonic clock keeps deadlines right when the system time is changed.
long nowMilliseconds()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

}  // namespace

RunningProgram startProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& outputFile)
{
    RunningProgram running;
    char errorsPattern[] = "/tmp/opcensus-e2e-errors.XXXXXX";
    const int errorsFd = mkstemp(errorsPattern);
    running.errorsPath = errorsPattern;
    int output[2] = {-1, -1};
    if (outputFile.empty() && pipe(output) != 0)
        return running;
    running.pid = fork();
    if (running.pid == 0) {
        const int target = outputFile.empty() ? output[1] : open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(target, STDOUT_FILENO);
        dup2(errorsFd, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    close(errorsFd);
    if (outputFile.empty()) {
        // While the parent holds a write end, reading the pipe would never reach its end.
        close(output[1]);
        running.outputFd = output[0];
    }
    return running;
}

std::string readFor(RunningProgram& running, int milliseconds)
{
    std::string text;
    const long deadline = nowMilliseconds() + milliseconds;
    for (long left = milliseconds; left > 0; left = deadline - nowMilliseconds()) {
        struct pollfd ready = {running.outputFd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[4096];
        const ssize_t got = read(running.outputFd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

bool stillRunning(const RunningProgram& running)
{
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped, so stopProgram can still collect its status; si_pid
    // stays 0 while the child runs.
    return waitid(P_PID, static_cast<id_t>(running.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

int stopProgram(RunningProgram& running, int signal)
{
    kill(running.pid, signal);
    int raw = 0;
    waitpid(running.pid, &raw, 0);
    if (running.outputFd >= 0)
        close(running.outputFd);
    unlink(running.errorsPath.c_str());
    return statusOf(raw);
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    RunningProgram running = startProgram(program, arguments);
    ProgramResult result;
    char buffer[4096];
    // Reading comes before waiting: a child blocked on a full pipe would never end.
    for (ssize_t got; (got = read(running.outputFd, buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<std::size_t>(got));
    close(running.outputFd);
    int raw = 0;
    waitpid(running.pid, &raw, 0);
    result.status = statusOf(raw);
    result.errors = fileContents(running.errorsPath);
    unlink(running.errorsPath.c_str());
    return result;
}
