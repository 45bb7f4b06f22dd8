// The exit statuses of opcensus-run, as a shell reports them for a command.
#pragma once

#include <sys/wait.h>

constexpr int kExitOwnFailure = 125;     // bad options, tracing not permitted, store not writable
constexpr int kExitCannotExecute = 126;  // the command exists but cannot be run
constexpr int kExitNotFound = 127;       // no such command
constexpr int kExitSignalBase = 128;     // 128 + N: signal N killed the program

// The status a shell would report for a program that ended with `waitStatus`.
inline int exitStatusOfWait(int waitStatus)
{
    if (WIFSIGNALED(waitStatus))
        return kExitSignalBase + WTERMSIG(waitStatus);
    return WEXITSTATUS(waitStatus);
}
