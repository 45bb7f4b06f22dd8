/*
 * Finds the tool folder, the launcher and Valgrind's library folder, in that order, and stops at
 * the first one missing with a reason in `why`. The helpers return an empty string for "not
 * found", and findValgrindSetup turns that into false. The launcher must be known before the
 * library folder, because some candidates are derived from its path. On failure, the fields of
 * `setup` filled so far keep their values.
 */
#include "valgrind_engine/valgrind_setup.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

#include "vgtool/channel_record.h"

namespace {

bool isExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "valgrind" gives ".", "/valgrind" gives "/", and "/usr/bin/valgrind" gives "/usr/bin".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

std::string findInPath(const std::string& name)
{
    const char* variable = std::getenv("PATH");
    // The default list stands in only for an unset PATH; an empty one counts as a single empty
    // entry.
    const std::string path = variable != nullptr ? variable : "/usr/local/bin:/bin:/usr/bin";
    std::size_t begin = 0;
    // `<=` lets a trailing empty entry count: with "/bin:" the second round starts at 5, the size,
    // and tries the current folder.
    while (begin <= path.size()) {
        std::size_t end = path.find(':', begin);
        if (end == std::string::npos)
            end = path.size();
        const std::string folder = end == begin ? "." : path.substr(begin, end - begin);
        if (isExecutable(folder + "/" + name))
            return folder + "/" + name;
        begin = end + 1;
    }
    return "";
}

// Some distributions install valgrind as a shell script that sets debugging
// variables for memcheck and runs valgrind.bin; the program then sees them
// in its environment.  The real launcher beside it keeps that unchanged.
std::string findLauncher()
{
    const std::string valgrind = findInPath("valgrind");
    if (valgrind.empty())
        return "";
    // Links are resolved first, so a link in another folder still leads to the one where
    // valgrind.bin may sit.
    const std::string direct = folderOf(realPath(valgrind)) + "/valgrind.bin";
    return isExecutable(direct) ? direct : valgrind;
}

// Runs `launcher --version`: it must start and answer like Valgrind.
bool launcherAnswers(const std::string& launcher)
{
    // Remembers the answer per path for the life of the process, so later setups start no extra
    // child. A pipe2 failure returns before anything is stored and is tried again.
    static std::map<std::string, bool> answered;
    auto known = answered.find(launcher);
    if (known != answered.end())
        return known->second;

    int out[2];
    // Both ends close on exec, but the copy dup2 makes on standard output does not carry the flag
    // and stays open for the launcher.
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDERR_FILENO);
        execl(launcher.c_str(), launcher.c_str(), "--version", static_cast<char*>(nullptr));
        // A nonzero status makes a failed exec count as "does not answer".
        _exit(127);
    }
    // While the parent held this end open, read would never report end of file.
    close(out[1]);
    std::string text;
    char buffer[128];
    ssize_t got;
    // Reads to the end before waiting, so the child cannot block on a full pipe.
    while (child > 0 && (got = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    // The test of `child` comes first because waitpid(-1) would wait for any child of this
    // process.
    const bool ok = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0 && text.compare(0, 9, "valgrind-") == 0;
    answered[launcher] = ok;
    return ok;
}

bool isValgrindLibraryDir(const std::string& folder, const std::string& platform)
{
    // An empty folder is refused, since the path would otherwise point into the root folder. This
    // also covers VALGRIND_LIB being set but empty.
    return !folder.empty() && exists(folder + "/vgpreload_core-" + platform + ".so");
}

std::string findLibraryDir(const std::string& launcher, const std::string& platform)
{
    std::vector<std::string> candidates;
    // Order is priority: the user's VALGRIND_LIB, the folder fixed at build time, then those near
    // the launcher.
    if (const char* chosen = std::getenv("VALGRIND_LIB"))
        candidates.push_back(chosen);
    candidates.push_back(OPCENSUS_VALGRIND_TOOL_LIBDIR);
    // "/usr/bin/valgrind" gives the prefix "/usr", and so "/usr/libexec/valgrind" and its
    // siblings.
    const std::string prefix = folderOf(folderOf(realPath(launcher)));
    for (const char* below : {"/libexec/valgrind", "/lib/valgrind", "/lib64/valgrind"})
        candidates.push_back(prefix + below);
    for (const std::string& candidate : candidates)
        if (isValgrindLibraryDir(candidate, platform))
            return candidate;
    return "";
}

// Installed, the tool is at a fixed place relative to opcensus-run.  A
// program inside the build tree (opcensus-run, the tests) uses the tool the
// build made; an installed one never does.
std::string findToolDir(const std::string& platform)
{
    const std::string tool = std::string("/") + OPCENSUS_VGTOOL_NAME + "-" + platform;
    const std::string self = realPath("/proc/self/exe");
    std::vector<std::string> candidates = {folderOf(self) + "/" + OPCENSUS_VGTOOL_RELATIVE_INSTALL_DIR};
    // The closing slash keeps a program in "/src/build2" from matching a build tree "/src/build".
    const std::string buildTree = std::string(OPCENSUS_BUILD_TREE) + "/";
    if (self.compare(0, buildTree.size(), buildTree) == 0)
        candidates.push_back(OPCENSUS_VGTOOL_BUILD_DIR);
    for (const std::string& candidate : candidates)
        if (isExecutable(candidate + tool))
            return candidate;
    return "";
}

}  // namespace

bool findValgrindSetup(const std::string& platform, ValgrindSetup& setup, std::string& why)
{
    setup.toolDir = findToolDir(platform);
    // The comma expression stores the reason first; its value, and so the result, is false.
    if (setup.toolDir.empty())
        return why = std::string("the ") + OPCENSUS_VGTOOL_NAME + " Valgrind tool for " + platform +
                     " is not installed beside opcensus-run",
               false;
    setup.launcher = findLauncher();
    if (setup.launcher.empty())
        return why = "valgrind is not installed (not found in PATH)", false;
    if (!launcherAnswers(setup.launcher))
        return why = setup.launcher + " does not run", false;
    setup.libraryDir = findLibraryDir(setup.launcher, platform);
    if (setup.libraryDir.empty())
        return why = "Valgrind's own files for " + platform + " are not installed", false;
    return true;
}
