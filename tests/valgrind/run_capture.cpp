/*
 * Starts a program with its standard output and error on two pipes, and collects both texts and
 * the exit status. A run is either done in one call or started, watched for some text and then
 * finished. Finishing closes the pipes and reaps the child, so it is done once per run. Output
 * read while watching is not in the final result. The store helpers turn the counters into
 * comparable values.
 */
#include "run_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/counter_store.h"

namespace {

// Signal 15 gives 143 and a plain exit with 7 gives 7.
int statusOf(int waitStatus)
{
    return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

}  // namespace

StartedRun startCaptured(const std::vector<std::string>& argv)
{
    int out[2];
    int err[2];
    StartedRun run;
    // Close-on-exec keeps the pipe's original descriptors out of the started program; the copies
    // made by dup2 lack the flag and survive execv.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return run;
    run.pid = fork();
    if (run.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only if execv failed. _exit skips the exit handlers and buffered output copied
        // from the parent by fork.
        _exit(127);
    }
    // While the parent held these write ends, its reads would never see end of file.
    close(out[1]);
    close(err[1]);
    run.output = out[0];
    run.errors = err[0];
    return run;
}

bool waitForOutput(StartedRun& run, const std::string& text, int milliseconds)
{
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (seen.find(text) == std::string::npos) {
        // Worked out anew on each pass, so partial output does not extend the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watched{run.output, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[256];
        const ssize_t got = read(run.output, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        // Kept across reads, since the text may arrive in two pieces.
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

CapturedRun finishCaptured(StartedRun& run)
{
    CapturedRun result;
    // Both pipes are drained together so that neither fills up and stalls the run.
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        // poll ignores a negative descriptor and leaves its revents at 0, which takes a closed
        // pipe out of the loop.
        pollfd watched[] = {{outOpen ? run.output : -1, POLLIN, 0}, {errOpen ? run.errors : -1, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0 && errno != EINTR)
            break;
        char buffer[4096];
        // Any event counts, because a hang-up can come without POLLIN; read then returns 0 and
        // ends this pipe.
        if (outOpen && watched[0].revents != 0) {
            const ssize_t got = read(run.output, buffer, sizeof buffer);
            if (got <= 0)
                outOpen = false;
            else
                result.output.append(buffer, static_cast<std::size_t>(got));
        }
        if (errOpen && watched[1].revents != 0) {
            const ssize_t got = read(run.errors, buffer, sizeof buffer);
            if (got <= 0)
                errOpen = false;
            else
                result.errors.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(run.output);
    close(run.errors);
    int status = 0;
    while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR)
        ;
    result.status = statusOf(status);
    return result;
}

CapturedRun runCaptured(const std::vector<std::string>& argv)
{
    StartedRun run = startCaptured(argv);
    return finishCaptured(run);
}

StoreWords readStore()
{
    StoreWords words{};
    for (int word = 0; word < OPCENSUS_STORE_SLOT_COUNT; ++word)
        words[static_cast<std::size_t>(word)] = storeRead(word);
    return words;
}

std::string describe(const StoreWords& words)
{
    std::string text;
    for (std::size_t word = 0; word < words.size(); ++word)
        if (words[word] != 0)
            text += std::to_string(word) + ":" + std::to_string(words[word]) + " ";
    return text.empty() ? "(all zero)" : text;
}
