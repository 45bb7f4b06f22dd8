// Valgrind's own messages, which arrive on a FIFO instead of the program's
// terminal.  What concerns the user is passed on to standard error as
// "opcensus-run: valgrind: ..."; the report Valgrind adds when a signal ends
// the program is left out (opcensus-run's exit status says it).
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class ValgrindMessages {
public:
    explicit ValgrindMessages(std::FILE* out) : out_(out) {}

    void feed(const char* data, std::size_t length);
    // Shows what is still held back (at the end of the run).
    void finish();

private:
    void takeLine(const std::string& line);
    void endParagraph(const std::string& pid);

    std::FILE* out_;
    std::string partial_;
    std::map<std::string, std::vector<std::string>> paragraphs_;  // by process
};
