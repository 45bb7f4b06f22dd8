/*
 * Two steps in a fixed order: valgrindArguments builds the whole argument list, launcher first,
 * and launchUnderValgrind passes that list unchanged to a forked child that becomes the launcher.
 * The child's environment is the caller's, minus the settings filtered here, plus the run's own
 * VALGRIND_LIB. A failed fork is reported through `why`, but a failed exec happens after the pid
 * exists, so the caller learns of it only from the exit status kExitOwnFailure.
 */
#include "valgrind_engine/valgrind_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run/exit_status.h"
#include "run/interruption.h"
#include "vgtool/channel_record.h"

extern char** environ;

namespace {

// Valgrind's variables that would change how it runs (options meant for
// other tools would even stop it); the run's own VALGRIND_LIB replaces any.
bool isValgrindSetting(const char* entry)
{
    for (const char* name : {"VALGRIND_LIB=", "VALGRIND_OPTS=", "VALGRIND_LAUNCHER="})
        if (std::strncmp(entry, name, std::strlen(name)) == 0)
            return true;
    return false;
}

}  // namespace

std::vector<std::string> valgrindArguments(const ValgrindSetup& setup, const ToolFolder& folder,
                                           const std::vector<std::string>& command,
                                           const std::string& program)
{
    std::vector<std::string> arguments = {
        setup.launcher,
        std::string("--tool=") + OPCENSUS_VGTOOL_NAME,
        "--quiet",
        "--command-line-only=yes",  // no ~/.valgrindrc
        "--trace-children=yes",
        "--vgdb=no",
        "--sigill-diagnostics=no",  // the tool reports undecodable instructions itself
        "--log-file=" + folder.logPath(),
        std::string(OPCENSUS_VGTOOL_CHANNEL_OPTION) + "=" + folder.channelPath(),
    };
    // `command` must hold at least the program's name; front() has no meaning on an empty vector.
    const std::string& name = command.front();
    // A file found as "bin/-x" is passed as "./bin/-x", and an absolute path stays as it is, so
    // the word never begins with a dash.
    if (name.empty() || name[0] == '-')
        arguments.push_back(program[0] == '/' ? program : "./" + program);
    else
        arguments.push_back(name);
    arguments.insert(arguments.end(), command.begin() + 1, command.end());
    return arguments;
}

pid_t launchUnderValgrind(const ValgrindSetup& setup, const ToolFolder& folder,
                          const std::vector<std::string>& arguments, std::string& why)
{
    // Everything the child needs is made before fork.
    std::vector<char*> argv;
    // The pointers borrow the strings' storage, so `arguments` must stay unchanged until execve.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Named rather than temporary, because envp keeps a pointer into it.
    const std::string library = "VALGRIND_LIB=" + folder.libraryDir();
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!isValgrindSetting(*entry))
            envp.push_back(*entry);
    envp.push_back(const_cast<char*>(library.c_str()));
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        why = std::string("cannot fork: ") + std::strerror(errno);
        return -1;
    }
    if (child == 0) {
        // Must come before execve, which keeps the signal mask and ignored signals.
        restoreSignalsForProgram();
        execve(setup.launcher.c_str(), argv.data(), envp.data());
        // Reached only when execve failed. write and _exit leave alone the stdio buffers copied
        // from the parent, which would otherwise be flushed twice.
        const char message[] = "opcensus-run: cannot start valgrind\n";
        ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
        (void)ignored;
        _exit(kExitOwnFailure);
    }
    return child;
}
