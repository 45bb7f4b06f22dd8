#include "front/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/interval_value.h"
#include "support/capture_output.h"
#include "support/expected_text.h"

namespace {

using expected::kGreeting;
using expected::kHelp;
using expected::kUsage;
const auto invalid = expected::invalidSwitch;

// Settings written compactly: the set flags as letters c x r v i, then "s=N" and "repeat".
std::string describe(const RunSettings& s)
{
    std::string text;
    if (s.commaOutput) text += "c";
    if (s.extendedOutput) text += "x";
    if (s.resetFirst) text += "r";
    if (s.verbose) text += "v";
    if (s.incrementTest) text += "i";
    text += " s=" + std::to_string(s.intervalSeconds);
    if (s.repeat) text += " repeat";
    return text;
}

struct CommandLineCase {
    std::vector<const char*> arguments;
    bool goesOn;           // false: the program ends after the output
    std::string settings;  // as described above, when it goes on
    std::string output;
};

const std::vector<CommandLineCase> kCases = {
    {{}, true, " s=0", ""},
    {{"-c", "-x", "-s", "60"}, true, "cx s=60 repeat", ""},
    {{"-C", "-X", "-R", "-V", "-I"}, true, "cxrvi s=0", ""},
    {{"/c", "/verbose", "/increment"}, true, "cvi s=0", ""},
    {{"-cx"}, true, "c s=0", ""},               // only the second character counts
    {{"5", "x", "tmp", "c"}, true, " s=0", ""},  // not switches: ignored
    {{"-s"}, true, " s=0", ""},                 // a last -s changes nothing
    {{"-s", "-c"}, true, " s=0", ""},           // -s takes -c as its (non-numeric) value
    {{"-s", "5", "-s", "0"}, true, " s=0 repeat", ""},
    {{"-s", "5", "-s", "-3"}, true, " s=0 repeat", ""},
    {{"-s", "0"}, true, " s=0", ""},
    {{"-s10", "7"}, true, " s=7 repeat", ""},   // -s10 is -s; its digits are ignored
    {{"/sleep", "3"}, true, " s=3 repeat", ""},
    {{"-S", " \t+12abc"}, true, " s=12 repeat", ""},
    {{"-s", "2147483648"}, true, " s=2147483647 repeat", ""},  // saturates instead of wrapping negative
    {{"-s", "4294967301"}, true, " s=2147483647 repeat", ""},  // saturates instead of wrapping to 5
    {{"-s", "-99999999999"}, true, " s=0", ""},
    {{"-r", "-r", "-c", "-c"}, true, "cr s=0", ""},
    {{"-A"}, true, " s=0", kGreeting},
    {{"-A", "-A", "-x"}, true, "x s=0", kGreeting + kGreeting},
    {{"-?"}, false, "", kUsage + kHelp},
    {{"-h"}, false, "", kUsage + kHelp},
    {{"/?", "-q"}, false, "", kUsage + kHelp},  // processing stops at help
    {{"-A", "-?"}, false, "", kGreeting + kUsage + kHelp},
    {{"-c", "-?"}, false, "", kUsage + kHelp},
    {{"-H"}, false, "", invalid("-H")},
    {{"-a"}, false, "", invalid("-a")},
    {{"-q"}, false, "", invalid("-q")},
    {{"-"}, false, "", invalid("-")},
    {{"--"}, false, "", invalid("--")},
    {{"/tmp"}, false, "", invalid("/tmp")},
    {{"-c", "-%s%n%d"}, false, "", invalid("-%s%n%d")},  // printed as data, never as a format
    {{"-A", "-z", "-?"}, false, "", kGreeting + invalid("-z")},
};

TEST(CommandLine, ArgumentListsGiveSettingsOrOutput)
{
    for (const CommandLineCase& testCase : kCases) {
        std::string label;
        for (const char* argument : testCase.arguments)
            label += std::string("[") + argument + "]";
        SCOPED_TRACE(label);
        RunSettings settings;
        bool goesOn = false;
        const std::string output = capturedOutput([&] {
            goesOn = parseCommandLine(static_cast<int>(testCase.arguments.size()), testCase.arguments.data(), settings);
        });
        EXPECT_EQ(goesOn, testCase.goesOn);
        EXPECT_EQ(output, testCase.output);
        if (testCase.goesOn) {
            EXPECT_EQ(describe(settings), testCase.settings);
        }
    }
}

TEST(IntervalValue, Conversion)
{
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"", 0},           {"abc", 0},         {"42", 42},          {"  \t\n\v\f\r7", 7}, {"+8", 8},
        {"-9", -9},        {"- 9", 0},         {"+-9", 0},          {"12x34", 12},        {"007", 7},
        {"2147483647", 2147483647},            {"2147483648", 2147483647},              {"4294967301", 2147483647},
        {"99999999999999999999999", 2147483647}, {"-2147483648", -2147483647 - 1},      {"-2147483649", -2147483647 - 1},
        {"-0", 0},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(parseIntervalValue(testCase.text), testCase.value) << "[" << testCase.text << "]";
}

}  // namespace
