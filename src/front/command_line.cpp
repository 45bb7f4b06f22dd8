/*
 * Turns the argument list into RunSettings, one switch at a time from left to right. Help or an
 * unknown switch prints its text and ends parsing with false, so later arguments are not looked
 * at. The interval switch also consumes the argument after it, which goes through
 * parseIntervalValue.
 */
#include "front/command_line.h"

#include <cstdio>

#include "front/interval_value.h"
#include "front/usage_message.h"

const char HelpMessage[] =
    "\n"
    "  where:\n"
    "\n"
    "  -c     - comma separated output\n"
    "  -r     - reset FPU emulator statistics table\n"
    "  -s <n> - sleep interval (in seconds)\n"
    "  -x     - extended statistics information\n"
    "  -?     - display this message.\n"
    "\n"
    "\n";

const char InvalidSwitchMessage[] = "Invalid switch - %s\n";

const char GreetingMessage[] =
    "\n"
    "Seasons Greetings from:\n"
    "Ilse Marwood\n"
    "Teodor Quillfeather\n"
    "\n";

namespace {

void printHelp()
{
    std::printf("%s", UsageMessage);
    std::printf("%s", HelpMessage);
}

void printInvalidSwitch(const char* argument)
{
    // The argument is data, never a format.
    std::printf(InvalidSwitchMessage, argument);
    std::printf("%s", UsageMessage);
}

// Only a positive value turns on repetition. Zero, a negative number or text without digits sets
// the interval to 0 and leaves repeat as an earlier switch set it.
void takeInterval(const char* value, RunSettings& settings)
{
    const std::int32_t seconds = parseIntervalValue(value);
    if (seconds > 0) {
        settings.intervalSeconds = seconds;
        settings.repeat = true;
    } else {
        settings.intervalSeconds = 0;
    }
}

}  // namespace

bool parseCommandLine(int count, const char* const* arguments, RunSettings& settings)
{
    for (int index = 0; index < count; ++index) {
        const char* argument = arguments[index];
        // Both "-x" and "/x" are switches; any other argument, an empty one included, is skipped
        // without a message.
        if (argument[0] != '-' && argument[0] != '/')
            continue;
        // Only the second character selects; the rest of the argument is ignored.
        switch (argument[1]) {
        case '?':
        case 'h':
            printHelp();
            return false;
        // Upper case only: "-a" is invalid. Parsing goes on after the greeting, so the run still
        // takes place.
        case 'A':
            std::printf("%s", GreetingMessage);
            break;
        case 'c':
        case 'C':
            settings.commaOutput = true;
            break;
        case 'i':
        case 'I':
            settings.incrementTest = true;
            break;
        case 'r':
        case 'R':
            settings.resetFirst = true;
            break;
        case 's':
        case 'S':
            // The value is taken whatever it looks like, so in "-s -x" the "-x" is read as an
            // interval of 0, not as a switch. With nothing after it, the switch has no effect.
            if (index + 1 < count)
                takeInterval(arguments[++index], settings);
            break;
        case 'v':
        case 'V':
            settings.verbose = true;
            break;
        case 'x':
        case 'X':
            settings.extendedOutput = true;
            break;
        default:
            printInvalidSwitch(argument);
            return false;
        }
    }
    return true;
}
