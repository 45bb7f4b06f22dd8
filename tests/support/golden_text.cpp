/*
 * Reads a whole expected-text file; binary mode keeps its line endings as stored.
 */
#include <fstream>
#include <sstream>

#include "support/capture_output.h"

std::string goldenText(const std::string& name)
{
    std::ifstream file(std::string(OPCENSUS_GOLDEN_DIRECTORY) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
