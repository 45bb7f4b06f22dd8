/*
 * Turns a failed trace into one sentence by testing possible causes in a fixed order. ESRCH and
 * errors other than EPERM are answered directly; for EPERM, /proc supplies the target's tracer and
 * user, the Yama scope and this process's capabilities. The first match wins, so later returns
 * rely on earlier ones having ruled their cause out.
 */
#include "ptrace_engine/ptrace_refusal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr int kCapSysPtrace = 19;

// The value after "Name:" in /proc/PID/status, or empty.
std::string statusField(const std::string& pid, const std::string& name)
{
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon is part of the match, so a longer field name with the same start does not
        // count. Of a line with several values, the first is returned.
        if (line.compare(0, name.size() + 1, name + ":") == 0) {
            std::istringstream rest(line.substr(name.size() + 1));
            std::string value;
            rest >> value;
            return value;
        }
    }
    return "";
}

int yamaScope()
{
    std::ifstream file("/proc/sys/kernel/yama/ptrace_scope");
    int scope = 0;
    // A missing or unreadable file counts as scope 0, no Yama restriction.
    if (!(file >> scope))
        return 0;
    return scope;
}

bool haveCapSysPtrace()
{
    const std::string effective = statusField("self", "CapEff");
    if (effective.empty())
        return geteuid() == 0;
    // CapEff is hexadecimal: 0000000000080000 shifted right by 19 gives 1, so the capability is
    // present.
    return (std::stoull(effective, nullptr, 16) >> kCapSysPtrace) & 1;
}

}  // namespace

std::string explainPtraceRefusal(pid_t pid, int error)
{
    const std::string id = std::to_string(pid);
    if (error == ESRCH)
        return "no process " + id;
    if (error != EPERM)
        return std::strerror(error);

    const std::string tracer = statusField(id, "TracerPid");
    if (!tracer.empty() && tracer != "0")
        return "process " + id + " is already traced by process " + tracer;
    const int scope = yamaScope();
    // Scope 3 is tested before the capability, which does not lift it.
    if (scope == 3)
        return "the Yama ptrace scope (/proc/sys/kernel/yama/ptrace_scope) is 3: no process may be traced";
    const std::string uid = statusField(id, "Uid");
    const bool sameUser = uid.empty() || uid == std::to_string(getuid());
    const bool capable = haveCapSysPtrace();
    if (scope > 0 && !capable)
        return "the Yama ptrace scope (/proc/sys/kernel/yama/ptrace_scope) is " + std::to_string(scope) +
               ": tracing needs CAP_SYS_PTRACE" + (scope == 1 ? " or a traced descendant" : "");
    if (!sameUser && !capable)
        return "process " + id + " belongs to another user and opcensus-run lacks CAP_SYS_PTRACE";
    if (!capable)
        return "tracing is not permitted (the process may be set-user-ID or not dumpable, "
               "and opcensus-run lacks CAP_SYS_PTRACE)";
    return "tracing is not permitted here (a seccomp filter, security module or container policy may forbid ptrace)";
}
