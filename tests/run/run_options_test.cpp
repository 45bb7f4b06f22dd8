// The command line of opcensus-run.
#include "run/run_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the result, the options and the message together, so that a test can look at one field of
// a temporary, as in parse({"--help"}).options.help.
struct Parsed {
    bool ok;
    RunOptions options;
    std::string error;
};

// The arguments start at the first word after the program's own name: there is no argv[0], and an
// empty list is passed on as a count of zero.
Parsed parse(const std::vector<const char*>& arguments)
{
    Parsed parsed;
    parsed.ok = parseRunOptions(static_cast<int>(arguments.size()), arguments.data(), parsed.options, parsed.error);
    return parsed;
}

using Words = std::vector<std::string>;

TEST(RunOptions, AcceptedLines)
{
    // The first word that is not an option starts the command, and the rest belongs to it unread:
    // in the second row "-p 1" leaves the process ID at 0 and the engine name "x" is not refused.
    // "--" ends the options and is dropped, while a lone "-" is a command word. A pid of 0 means
    // that no process is to be attached to.
    const struct {
        std::vector<const char*> arguments;
        EngineChoice engine;
        pid_t pid;
        Words command;
    } cases[] = {
        {{"prog"}, EngineChoice::Auto, 0, {"prog"}},
        {{"prog", "-p", "1", "--engine", "x"}, EngineChoice::Auto, 0, {"prog", "-p", "1", "--engine", "x"}},
        {{"--engine", "ptrace", "prog", "a"}, EngineChoice::Ptrace, 0, {"prog", "a"}},
        {{"--engine=valgrind", "prog"}, EngineChoice::Valgrind, 0, {"prog"}},
        {{"-e", "auto", "prog"}, EngineChoice::Auto, 0, {"prog"}},
        {{"-eptrace", "prog"}, EngineChoice::Ptrace, 0, {"prog"}},
        {{"--", "-p", "x"}, EngineChoice::Auto, 0, {"-p", "x"}},
        {{"-e", "ptrace", "--", "--help"}, EngineChoice::Ptrace, 0, {"--help"}},
        {{"-", "x"}, EngineChoice::Auto, 0, {"-", "x"}},
        {{"-p", "42"}, EngineChoice::Auto, 42, {}},
        {{"-p42", "--engine", "ptrace"}, EngineChoice::Ptrace, 42, {}},
        {{"--pid=2147483647"}, EngineChoice::Auto, 2147483647, {}},
        {{"--pid", "7"}, EngineChoice::Auto, 7, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Parsed parsed = parse(c.arguments);
        // Ends the test at the first refused row, whose options would not be worth comparing, and
        // prints the parser's reason.
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.options.engine, c.engine);
        EXPECT_EQ(parsed.options.request.attachPid, c.pid);
        EXPECT_EQ(parsed.options.request.command, c.command);
        EXPECT_FALSE(parsed.options.help || parsed.options.version);
    }
}

TEST(RunOptions, HelpAndVersionNeedNothingElse)
{
    EXPECT_TRUE(parse({"--help"}).options.help);
    // Only the help flag is checked here; the unknown option after -h must not keep it from being
    // set.
    EXPECT_TRUE(parse({"-h", "--bogus-after-help-is-not-read"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    EXPECT_TRUE(parse({"-V"}).ok);
    // Once "prog" has started the command, --help is a word for that program.
    EXPECT_FALSE(parse({"prog", "--help"}).options.help);
}

TEST(RunOptions, RefusedLinesSayWhy)
{
    // Messages are compared whole, so a change of wording must be made here too. The word after -p
    // is taken as its value even with a leading dash, hence "'-5' is not a process ID" and not an
    // unknown option. 2147483648 is one more than the largest ID accepted above. Long names must
    // match in full: --pidfile is not read as --pid.
    const struct {
        std::vector<const char*> arguments;
        const char* error;
    } cases[] = {
        {{}, "no command to run"},
        {{"--engine", "ptrace"}, "no command to run"},
        {{"--"}, "no command to run"},
        {{"--engine"}, "option '--engine' needs an engine name"},
        {{"--engine", "qemu", "prog"}, "unknown engine 'qemu' (choose ptrace, valgrind or auto)"},
        {{"--engine=", "prog"}, "unknown engine '' (choose ptrace, valgrind or auto)"},
        {{"-p"}, "option '-p' needs a process ID"},
        {{"-p", "0"}, "'0' is not a process ID"},
        {{"-p", "-5"}, "'-5' is not a process ID"},
        {{"-p", "12x"}, "'12x' is not a process ID"},
        {{"-p", "2147483648"}, "'2147483648' is not a process ID"},
        {{"-p", "99999999999999999999"}, "'99999999999999999999' is not a process ID"},
        {{"-p", "12", "prog"}, "give either a command or -p PID, not both"},
        {{"--engine", "valgrind", "-p", "12"},
         "the valgrind engine cannot attach to a running process; use --engine ptrace"},
        {{"-x", "prog"}, "unknown option '-x'"},
        {{"--pidfile", "prog"}, "unknown option '--pidfile'"},
        {{"--engines=ptrace", "prog"}, "unknown option '--engines=ptrace'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Parsed parsed = parse(c.arguments);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, c.error);
    }
}

}  // namespace
