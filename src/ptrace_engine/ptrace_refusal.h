// Why the kernel refused to let opcensus-run trace a process.
#pragma once

#include <sys/types.h>

#include <string>

// A sentence for the user naming the likely cause of ptrace failing with
// `error` on process `pid`: the Yama ptrace scope, another tracer, another
// user's process without CAP_SYS_PTRACE, or a policy that forbids tracing.
std::string explainPtraceRefusal(pid_t pid, int error);
