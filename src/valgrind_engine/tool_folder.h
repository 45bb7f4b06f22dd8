// A private temporary folder for one run: the folder that VALGRIND_LIB names
// (links to Valgrind's installed files plus this project's tool) and the
// FIFOs on which the tool's records and Valgrind's messages arrive.
#pragma once

#include <string>

#include "valgrind_engine/valgrind_setup.h"

class ToolFolder {
public:
    ToolFolder() = default;
    ToolFolder(const ToolFolder&) = delete;
    ToolFolder& operator=(const ToolFolder&) = delete;
    ~ToolFolder();  // removes everything it made

    bool create(const ValgrindSetup& setup, std::string& why);

    std::string libraryDir() const { return root_ + "/lib"; }
    std::string channelPath() const { return root_ + "/counts"; }
    std::string logPath() const { return root_ + "/log"; }

private:
    std::string root_;
};
