// The command line that has opcensus-run count a command.
#pragma once

#include <string>
#include <vector>

// `run` (the opcensus-run under test) counting `command` with `engine`.
inline std::vector<std::string> countedCommand(const std::string& run, const std::string& engine,
                                               const std::vector<std::string>& command)
{
    std::vector<std::string> argv = {run, "--engine", engine, "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}
