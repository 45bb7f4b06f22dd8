// Fuzzes the command line: arbitrary argument lists must parse without a
// fault, and every interval value must convert as the C library's strtoll
// would, clamped to the signed 32-bit range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "front/command_line.h"
#include "front/interval_value.h"

namespace {

std::int32_t referenceInterval(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Help and the messages are not what is fuzzed here.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Zero bytes separate the arguments.
    std::vector<std::string> arguments(1);
    for (std::size_t index = 0; index < size && arguments.size() <= 32; ++index) {
        if (data[index] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[index]));
    }
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
        if (parseIntervalValue(argument.c_str()) != referenceInterval(argument))
            std::abort();
    }
    RunSettings settings;
    if (parseCommandLine(static_cast<int>(pointers.size()), pointers.data(), settings)) {
        if (settings.intervalSeconds < 0 || (settings.intervalSeconds > 0 && !settings.repeat))
            std::abort();
    }
    return 0;
}
