// Turns the bytes that arrive on the counting channel into counts in the
// count sink and into the events the engine reports.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// An instruction Valgrind cannot run: one it cannot decode, or (32-bit
// code) a memory access with a segment prefix that it faults on.
struct DecodeFailure {
    bool segmentPrefix = false;
    unsigned pid = 0;
    unsigned long long address = 0;
    std::vector<unsigned char> bytes;  // as many as could be read there
};

class ChannelReader {
public:
    // Takes any number of bytes; whole records are used at once, the rest
    // waits for the next call.
    void feed(const char* data, std::size_t length);

    bool anyToolStarted() const { return started_ > 0; }
    // Decode failures not yet taken, each address once.
    std::vector<DecodeFailure> takeDecodeFailures();
    bool anyDecodeFailure() const { return !failureAddresses_.empty(); }
    // Bytes that were not part of a valid record, skipped to find the next one.
    std::size_t skippedBytes() const { return skipped_; }
    // Bytes of an incomplete record left when the channel closed.
    std::size_t leftoverBytes() const { return buffer_.size(); }

private:
    void useRecord(const char* bytes);

    std::string buffer_;
    unsigned started_ = 0;
    std::size_t skipped_ = 0;
    std::vector<DecodeFailure> newFailures_;
    std::vector<unsigned long long> failureAddresses_;
};
