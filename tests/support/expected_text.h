// The program's fixed texts, as its users see them, for comparing output.
#pragma once

#include <string>

namespace expected {

// Ends with an empty line, and also follows the complaint in invalidSwitch().
inline const std::string kUsage =
    "Usage: opcensus [-crx?] [-s <num>]\n"
    "Reports 32 bit counter values on certain floating point instructions\n"
    "The 32 bit counters wrap around to 0 after reaching 4,294,967,295.\n\n";

// Holds the list of switches without the usage text; the blank lines at both ends are part of the
// comparison.
inline const std::string kHelp =
    "\n  where:\n\n"
    "  -c     - comma separated output\n"
    "  -r     - reset FPU emulator statistics table\n"
    "  -s <n> - sleep interval (in seconds)\n"
    "  -x     - extended statistics information\n"
    "  -?     - display this message.\n\n\n";

inline const std::string kGreeting = "\nSeasons Greetings from:\nIlse Marwood\nTeodor Quillfeather\n\n";

// The summary when every count is zero, including the total in its last line.
inline const std::string kZeroSummary =
    "\nTotal number of floating point instructions = 0\n\n"
    "Number of FDIVs    = 0\n"
    "Number of FPREMs   = 0\n"
    "Number of FPREM1s  = 0\n"
    "Number of FPTANs   = 0\n"
    "Number of FPATANs  = 0\n"
    "\n0 of total 0 instructions may be at risk\n";

// For "-z" this gives "Invalid switch - -z" on a line of its own, then the usage text.
inline std::string invalidSwitch(const std::string& argument) { return "Invalid switch - " + argument + "\n" + kUsage; }

}  // namespace expected
