/*
 * Cuts Valgrind's log stream into lines, collects them into one paragraph per process id, and
 * prints each paragraph when a blank line from that process ends it. Lines without a process
 * prefix are printed at once, so they can overtake paragraphs still held. finish must follow the
 * last feed, or an unended line and open paragraphs stay unshown.
 */
#include "valgrind_engine/valgrind_messages.h"

namespace {

// Valgrind starts this paragraph when a signal's default action ends a process.
const std::string kTerminatingBySignal = "Process terminating with default action of signal";

// "==1234== text" gives "1234" and "text"; other lines have no process.
bool splitLine(const std::string& line, std::string& pid, std::string& text)
{
    if (line.compare(0, 2, "==") != 0)
        return false;
    const std::size_t close = line.find("==", 2);
    // "====" has no digits and "==12a==" stops at the letter, so both count as lines without a
    // process.
    if (close == std::string::npos || close == 2 ||
        line.find_first_not_of("0123456789", 2) != close)
        return false;
    pid = line.substr(2, close - 2);
    text = line.substr(close + 2);
    // Only one space goes; deeper indentation is part of the message.
    if (!text.empty() && text[0] == ' ')
        text.erase(0, 1);
    return true;
}

}  // namespace

void ValgrindMessages::feed(const char* data, std::size_t length)
{
    partial_.append(data, length);
    std::size_t newline;
    // Input may be split anywhere: after "==12== a\n==1" one line is taken and "==1" waits for the
    // next call.
    while ((newline = partial_.find('\n')) != std::string::npos) {
        takeLine(partial_.substr(0, newline));
        partial_.erase(0, newline + 1);
    }
}

void ValgrindMessages::takeLine(const std::string& line)
{
    std::string pid;
    std::string text;
    if (!splitLine(line, pid, text)) {
        const std::string own = "valgrind: ";
        // Valgrind's own prefix is skipped so that the word does not appear twice.
        const bool named = line.compare(0, own.size(), own) == 0;
        if (!line.empty())
            std::fprintf(out_, "opcensus-run: valgrind: %s\n", line.c_str() + (named ? own.size() : 0));
        return;
    }
    if (text.find_first_not_of(" \t") == std::string::npos) {
        endParagraph(pid);
        return;
    }
    paragraphs_[pid].push_back(text);
}

void ValgrindMessages::endParagraph(const std::string& pid)
{
    auto held = paragraphs_.find(pid);
    if (held == paragraphs_.end())
        return;
    const std::vector<std::string>& lines = held->second;
    // Only the first line decides, so the lines after a signal heading are dropped with it.
    if (!lines.empty() && lines.front().compare(0, kTerminatingBySignal.size(), kTerminatingBySignal) != 0)
        for (const std::string& text : lines)
            std::fprintf(out_, "opcensus-run: valgrind: %s\n", text.c_str());
    // finish loops until the map is empty and relies on this erase. `pid` may refer to the key
    // erased here, so it must not be used afterwards.
    paragraphs_.erase(held);
}

void ValgrindMessages::finish()
{
    if (!partial_.empty())
        takeLine(partial_);
    partial_.clear();
    while (!paragraphs_.empty())
        endParagraph(paragraphs_.begin()->first);
    std::fflush(out_);
}
