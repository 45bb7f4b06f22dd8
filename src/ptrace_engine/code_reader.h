// Reads the instruction bytes a stopped thread is about to execute.
#pragma once

#include <sys/types.h>

#include <cstdint>

// Copies up to `size` bytes of thread `tid`'s memory at `address` into
// `buffer` and returns how many it could read: fewer at the end of the
// readable memory, 0 when none.  The bytes are read afresh at every call, so
// code that the program rewrites or maps anew is never seen stale.
unsigned readCode(pid_t tid, std::uint64_t address, unsigned char* buffer, unsigned size);
