// Starts the command as a traced child of opcensus-run.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct LaunchedProgram {
    pid_t pid = 0;
    int failureReport = -1;  // read end of the pipe on which a failed exec reports its errno
};

// Forks, seizes the child with `options` and lets it exec the command. The
// child runs untraced-by-steps until its exec. Returns false with a reason
// when the child cannot be traced; a failed exec shows later as the child's
// exit status 126 or 127 and an errno on failureReport.
bool launchTraced(const std::vector<std::string>& command, long options, LaunchedProgram& program,
                  std::string& error);

// After the child ended without exec: the errno of the failed exec, or 0.
int launchFailure(const LaunchedProgram& program);
