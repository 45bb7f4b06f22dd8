#include "ptrace_engine/code_reader.h"

#include <sys/ptrace.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint64_t kPageSize = 4096;

bool gVmReadvWorks = true;

// PTRACE_PEEKTEXT one word at a time: slower, but allowed wherever ptrace is.
unsigned peekCode(pid_t tid, std::uint64_t address, unsigned char* buffer, unsigned size)
{
    unsigned done = 0;
    while (done < size) {
        errno = 0;
        const long word = ptrace(PTRACE_PEEKTEXT, tid, reinterpret_cast<void*>(address + done), nullptr);
        if (errno != 0)
            break;
        const unsigned take = size - done < sizeof word ? size - done : sizeof word;
        std::memcpy(buffer + done, &word, take);
        done += take;
    }
    return done;
}

}  // namespace

unsigned readCode(pid_t tid, std::uint64_t address, unsigned char* buffer, unsigned size)
{
    if (!gVmReadvWorks)
        return peekCode(tid, address, buffer, size);
    // A piece that reaches into an unreadable page fails whole, so the bytes
    // before a page end form a piece of their own.
    const std::uint64_t pageEnd = (address | (kPageSize - 1)) + 1;
    const unsigned first = pageEnd - address < size ? static_cast<unsigned>(pageEnd - address) : size;
    struct iovec local = {buffer, size};
    struct iovec remote[2] = {
        {reinterpret_cast<void*>(address), first},
        {reinterpret_cast<void*>(pageEnd), size - first},
    };
    const ssize_t got = process_vm_readv(tid, &local, 1, remote, first < size ? 2 : 1, 0);
    if (got >= 0)
        return static_cast<unsigned>(got);
    if (errno == ENOSYS || errno == EPERM) {
        gVmReadvWorks = false;
        return peekCode(tid, address, buffer, size);
    }
    return 0;
}
