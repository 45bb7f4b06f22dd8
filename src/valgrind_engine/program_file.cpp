/*
 * Finds the file a command name stands for and judges from its first bytes which Valgrind platform
 * fits it. findProgram gives either a path or a failure status with a message. valgrindPlatformOf
 * takes such a path, follows "#!" lines from script to interpreter until it meets an ELF file, and
 * reads that file's class and machine.
 */
#include "valgrind_engine/program_file.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "run/exit_status.h"

namespace {

// The kernel's limit on nested interpreters is 4, too.
constexpr int kMaxInterpreterDepth = 4;

// The path is what gets tested, while the name, as the user typed it, goes into the messages. A
// missing file or folder gives 127, any other obstacle 126.
ProgramFile checkCandidate(const std::string& name, const std::string& path)
{
    ProgramFile found;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        found.failure = errno == ENOENT || errno == ENOTDIR ? kExitNotFound : kExitCannotExecute;
        found.error = name + ": " + std::strerror(errno);
        return found;
    }
    if (!S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) {
        found.failure = kExitCannotExecute;
        found.error = name + ": " + std::strerror(S_ISDIR(info.st_mode) ? EISDIR : EACCES);
        return found;
    }
    found.path = path;
    return found;
}

// Needs at least the two bytes "#!", which it skips. "#! /bin/sh -e" gives "/bin/sh": leading
// blanks and arguments are dropped.
std::string interpreterOf(const char* head, ssize_t length)
{
    std::string line(head + 2, static_cast<std::size_t>(length - 2));
    line = line.substr(0, line.find('\n'));
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos)
        return "";
    const std::size_t end = line.find_first_of(" \t", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

ProgramFile findProgram(const std::string& name)
{
    if (name.empty()) {
        ProgramFile none;
        none.failure = kExitNotFound;
        none.error = "empty command name";
        return none;
    }
    if (name.find('/') != std::string::npos)
        return checkCandidate(name, name);

    const char* variable = std::getenv("PATH");
    const std::string path = variable != nullptr ? variable : "/usr/local/bin:/bin:/usr/bin";
    ProgramFile firstRefusal;
    std::size_t begin = 0;
    // The comparison is <= so that an empty last entry counts too. For "a:" the size is 2 and the
    // second round starts at 2, giving an empty folder, which stands for the current one.
    while (begin <= path.size()) {
        std::size_t end = path.find(':', begin);
        if (end == std::string::npos)
            end = path.size();
        std::string folder = path.substr(begin, end - begin);
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), F_OK) == 0) {
            ProgramFile found = checkCandidate(name, candidate);
            if (found.failure == 0)
                return found;
            // A file that cannot be run does not end the search, as a later folder may hold one
            // that can. The first refusal is kept and reported if none does.
            if (firstRefusal.failure == 0)
                firstRefusal = found;
        }
        begin = end + 1;
    }
    if (firstRefusal.failure != 0)
        return firstRefusal;
    ProgramFile none;
    none.failure = kExitNotFound;
    none.error = name + ": command not found";
    return none;
}

std::string valgrindPlatformOf(const std::string& path, std::string& why)
{
    std::string current = path;
    // Depths 0 to 4 allow five files to be opened: the program and up to four interpreters.
    for (int depth = 0; depth <= kMaxInterpreterDepth; ++depth) {
        const int fd = open(current.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            why = "cannot read " + current + ": " + std::strerror(errno);
            return "";
        }
        char head[256];
        const ssize_t length = read(fd, head, sizeof head);
        close(fd);
        if (length >= 2 && head[0] == '#' && head[1] == '!') {
            current = interpreterOf(head, length);
            if (current.empty()) {
                why = path + " is a script without an interpreter";
                return "";
            }
            continue;
        }
        // The header must reach past e_machine: 16 bytes of identification, 2 of e_type and 2 of
        // e_machine make 20. A failed read, with length -1, also ends here.
        if (length < static_cast<ssize_t>(EI_NIDENT + 4) || std::memcmp(head, ELFMAG, SELFMAG) != 0) {
            why = current + " is not an ELF program";
            return "";
        }
        // e_machine follows e_type at the same offset in both ELF classes.
        unsigned short machine = 0;
        std::memcpy(&machine, head + EI_NIDENT + 2, sizeof machine);
        // Class and machine must agree, so a 32-bit ELF file for EM_X86_64 matches neither case
        // and is refused.
        if (head[EI_CLASS] == ELFCLASS64 && machine == EM_X86_64)
            return "amd64-linux";
        if (head[EI_CLASS] == ELFCLASS32 && machine == EM_386)
            return "x86-linux";
        why = current + " is not an x86 or x86-64 program";
        return "";
    }
    why = path + " has too many nested interpreters";
    return "";
}
