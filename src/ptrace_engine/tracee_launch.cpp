/*
 * Forks a child, seizes it, and only then lets it exec the command, with two pipes coordinating
 * the processes. One holds the child back until the parent writes a byte; the other carries the
 * errno of a failed exec to launchFailure. Both are close-on-exec, so a successful exec closes the
 * child's ends and leaves end of file instead of an errno.
 */
#include "ptrace_engine/tracee_launch.h"

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "ptrace_engine/ptrace_refusal.h"
#include "run/exit_status.h"
#include "run/interruption.h"

namespace {

[[noreturn]] void execInChild(const std::vector<std::string>& command, int go, int report)
{
    restoreSignalsForProgram();
    char ready = 0;
    ssize_t got;
    do
        got = read(go, &ready, 1);
    while (got < 0 && errno == EINTR);
    // End of file means the parent closed its end without a go-ahead.
    if (got != 1)
        _exit(kExitOwnFailure);  // opcensus-run could not trace this child
    close(go);

    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Saved at once, because the write below may change errno.
    const int failure = errno;
    ssize_t ignored = write(report, &failure, sizeof failure);
    (void)ignored;
    // _exit skips the exit handlers and buffered output that fork copied from the parent.
    _exit(failure == ENOENT || failure == ENOTDIR ? kExitNotFound : kExitCannotExecute);
}

}  // namespace

bool launchTraced(const std::vector<std::string>& command, long options, LaunchedProgram& program,
                  std::string& error)
{
    int go[2];
    int report[2];
    if (pipe2(go, O_CLOEXEC) != 0)
        return error = "cannot create a pipe", false;
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(go[0]);
        close(go[1]);
        return error = "cannot create a pipe", false;
    }
    const pid_t child = fork();
    if (child < 0) {
        for (int fd : {go[0], go[1], report[0], report[1]})
            close(fd);
        return error = "cannot fork", false;
    }
    if (child == 0) {
        // While the child held its own copy of this write end, its read could never see end of
        // file, and it would wait forever if the parent gave up.
        close(go[1]);
        close(report[0]);
        execInChild(command, go[0], report[1]);
    }
    close(go[0]);
    // With the parent's copy closed, the child's is the last, so the read in launchFailure ends
    // once the child has exited or executed.
    close(report[1]);
    program.pid = child;
    program.failureReport = report[0];

    if (ptrace(PTRACE_SEIZE, child, nullptr, options) != 0) {
        error = "cannot trace " + command[0] + ": " + explainPtraceRefusal(child, errno);
        close(go[1]);  // the child sees no go-ahead and ends
        waitpid(child, nullptr, 0);
        return false;
    }
    const char ready = 1;
    const bool told = write(go[1], &ready, 1) == 1;
    close(go[1]);
    if (!told) {
        error = "cannot start " + command[0];
        kill(child, SIGKILL);
        return false;
    }
    return true;
}

int launchFailure(const LaunchedProgram& program)
{
    int failure = 0;
    // End of file gives 0 bytes, which means no exec failure was reported.
    if (read(program.failureReport, &failure, sizeof failure) != sizeof failure)
        return 0;
    return failure;
}
