// Seizes every thread of a running process.
#pragma once

#include <sys/types.h>

#include <string>

#include "ptrace_engine/step_tracer.h"

// Seizes and interrupts each thread of `pid`, handing it to `tracer`, until
// no thread is left unseized. Returns false with a reason when the process
// cannot be traced.
bool attachProcess(pid_t pid, StepTracer& tracer, std::string& error);
