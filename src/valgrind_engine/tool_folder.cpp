/*
 * Builds a temporary folder with a directory of symbolic links and two FIFOs, and takes it down
 * again. The links come from two source folders, divided by the tool's name prefix so that no name
 * is taken from both. root_ is set once the folder exists and the destructor goes by it, so a
 * create that fails half-way is still cleared up.
 */
#include "valgrind_engine/tool_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vgtool/channel_record.h"

namespace {

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// Valgrind expands '%' in --log-file, so the folder must not contain one.
std::string temporaryParent()
{
    const char* chosen = std::getenv("TMPDIR");
    if (chosen != nullptr && chosen[0] == '/' && std::strchr(chosen, '%') == nullptr)
        return chosen;
    return "/tmp";
}

}  // namespace

bool ToolFolder::create(const ValgrindSetup& setup, std::string& why)
{
    std::string pattern = temporaryParent() + "/opcensus-run.XXXXXX";
    // mkdtemp replaces the X's in the pattern with the name it chose, hence the assignment to
    // root_ afterwards. If it fails, root_ stays empty and the destructor has nothing to do.
    if (mkdtemp(&pattern[0]) == nullptr)
        return why = "cannot create a temporary folder in " + temporaryParent() + ": " + std::strerror(errno),
               false;
    root_ = pattern;
    if (mkdir(libraryDir().c_str(), 0700) != 0 || mkfifo(channelPath().c_str(), 0600) != 0 ||
        mkfifo(logPath().c_str(), 0600) != 0)
        return why = "cannot prepare " + root_ + ": " + std::strerror(errno), false;

    // Tool files already present in Valgrind's own folder are left out, as their links would take
    // the names needed by those from toolDir.
    const std::string ours = std::string(OPCENSUS_VGTOOL_NAME) + "-";
    for (const std::string& name : entriesOf(setup.libraryDir))
        if (name.compare(0, ours.size(), ours) != 0 &&
            symlink((setup.libraryDir + "/" + name).c_str(), (libraryDir() + "/" + name).c_str()) != 0)
            return why = "cannot link Valgrind's " + name + ": " + std::strerror(errno), false;
    for (const std::string& name : entriesOf(setup.toolDir))
        if (name.compare(0, ours.size(), ours) == 0 &&
            symlink((setup.toolDir + "/" + name).c_str(), (libraryDir() + "/" + name).c_str()) != 0)
            return why = "cannot link the tool " + name + ": " + std::strerror(errno), false;
    return true;
}

ToolFolder::~ToolFolder()
{
    if (root_.empty())
        return;
    // unlink removes the links, not the files they point to. rmdir accepts only an empty folder,
    // so contents go first and the root last.
    for (const std::string& name : entriesOf(libraryDir()))
        unlink((libraryDir() + "/" + name).c_str());
    rmdir(libraryDir().c_str());
    unlink(channelPath().c_str());
    unlink(logPath().c_str());
    rmdir(root_.c_str());
}
