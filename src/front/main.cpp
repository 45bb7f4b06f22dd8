#include <unistd.h>

#include <cstdio>

#include "front/command_line.h"
#include "front/sampling_run.h"
#include "platform/pause.h"

namespace {

// Redirected output goes out in 512-byte pieces (and at the end of every
// pass); on a terminal every print shows at once.
char gOutputBuffer[512];

void setUpStandardOutput()
{
    if (isatty(STDOUT_FILENO))
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    else
        std::setvbuf(stdout, gOutputBuffer, _IOFBF, sizeof gOutputBuffer);
}

}  // namespace

int main(int argc, char** argv)
{
    setUpStandardOutput();
    RunSettings settings;
    if (!parseCommandLine(argc - 1, argv + 1, settings))
        return 0;
    return runPasses(settings, pauseMilliseconds);
}
