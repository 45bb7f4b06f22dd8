/*
 * Fills a RunOptions in one pass from left to right: each option is matched by name, its value is
 * taken from the same argument or the next, and the text is converted to an engine or a process
 * ID. The first argument that is not an option ends the pass, and the rest become the command
 * unchanged. Conflicts between options are checked after the pass, so their order does not matter.
 * On failure the options may already be partly filled.
 */
#include "run/run_options.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Comparing with engineName keeps the accepted spellings and the printed ones the same. The match
// is exact, including case, and on failure the engine keeps its earlier value.
bool parseEngine(const std::string& text, EngineChoice& engine)
{
    for (EngineChoice choice : {EngineChoice::Auto, EngineChoice::Ptrace, EngineChoice::Valgrind}) {
        if (text == engineName(choice)) {
            engine = choice;
            return true;
        }
    }
    return false;
}

bool parsePid(const std::string& text, pid_t& pid)
{
    // Allowing digits alone rules out the sign and leading blanks that strtol would accept. Ten
    // digits are as many as INT_MAX has.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Zero is refused because attachPid == 0 means that no process was given. Without the upper
    // bound, the cast could turn 4294967297 into PID 1.
    if (value <= 0 || value > INT_MAX)
        return false;
    pid = static_cast<pid_t>(value);
    return true;
}

// The value of an option given as "--name=value", "--name value", "-xvalue" or
// "-x value"; advances `index` past a separate value.
bool takeValue(int argc, const char* const* argv, int& index, std::size_t nameLength, std::string& value)
{
    // The caller passes 2 as nameLength for a short option and the full length for a long one, so
    // argument[nameLength] is the character just after the name.
    const char* argument = argv[index];
    if (argument[nameLength] == '=' && argument[1] == '-') {
        value = argument + nameLength + 1;
        return true;
    }
    // "-p123" gives "123". A '=' after a short name belongs to the value, so "-e=ptrace" gives
    // "=ptrace", which parseEngine refuses.
    if (argument[nameLength] != '\0' && argument[1] != '-') {
        value = argument + nameLength;
        return true;
    }
    // The next argument is taken whatever it looks like: in "-e -- ls" the engine name is "--".
    if (argument[nameLength] != '\0' || index + 1 >= argc)
        return false;
    value = argv[++index];
    return true;
}

// A long name must end or meet '=' here, so "--pidfile" does not pass for "--pid". A short name
// needs just its two characters, because a value may be attached.
bool optionIs(const char* argument, const char* shortName, const char* longName)
{
    const std::size_t longLength = std::strlen(longName);
    if (std::strncmp(argument, longName, longLength) == 0 &&
        (argument[longLength] == '\0' || argument[longLength] == '='))
        return true;
    return shortName != nullptr && std::strncmp(argument, shortName, 2) == 0;
}

}  // namespace

const char* engineName(EngineChoice engine)
{
    switch (engine) {
    case EngineChoice::Ptrace: return "ptrace";
    case EngineChoice::Valgrind: return "valgrind";
    case EngineChoice::Auto: break;
    }
    return "auto";
}

bool parseRunOptions(int argc, const char* const* argv, RunOptions& options, std::string& error)
{
    int index = 0;
    for (; index < argc; ++index) {
        const char* argument = argv[index];
        if (std::strcmp(argument, "--") == 0) {
            ++index;
            break;
        }
        // A lone "-" is not an option; it starts the command.
        if (argument[0] != '-' || argument[1] == '\0')
            break;
        std::string value;
        if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
            options.help = true;
        } else if (std::strcmp(argument, "-V") == 0 || std::strcmp(argument, "--version") == 0) {
            options.version = true;
        } else if (optionIs(argument, "-e", "--engine")) {
            const std::size_t nameLength = argument[1] == '-' ? std::strlen("--engine") : 2;
            if (!takeValue(argc, argv, index, nameLength, value)) {
                error = std::string("option '") + argument + "' needs an engine name";
                return false;
            }
            if (!parseEngine(value, options.engine)) {
                error = "unknown engine '" + value + "' (choose ptrace, valgrind or auto)";
                return false;
            }
        } else if (optionIs(argument, "-p", "--pid")) {
            const std::size_t nameLength = argument[1] == '-' ? std::strlen("--pid") : 2;
            if (!takeValue(argc, argv, index, nameLength, value)) {
                error = std::string("option '") + argument + "' needs a process ID";
                return false;
            }
            if (!parsePid(value, options.request.attachPid)) {
                error = "'" + value + "' is not a process ID";
                return false;
            }
        } else {
            error = std::string("unknown option '") + argument + "'";
            return false;
        }
    }
    // Reached only if every option before this point was valid; a bad one has already returned
    // false, even next to --help.
    if (options.help || options.version)
        return true;
    for (; index < argc; ++index)
        options.request.command.emplace_back(argv[index]);

    if (options.request.attachPid != 0 && !options.request.command.empty()) {
        error = "give either a command or -p PID, not both";
        return false;
    }
    if (options.request.attachPid == 0 && options.request.command.empty()) {
        error = "no command to run";
        return false;
    }
    // Auto is accepted together with -p, since chooseEngine then picks ptrace.
    if (options.request.attachPid != 0 && options.engine == EngineChoice::Valgrind) {
        error = "the valgrind engine cannot attach to a running process; use --engine ptrace";
        return false;
    }
    return true;
}
