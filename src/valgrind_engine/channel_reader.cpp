/*
 * Cuts a byte stream into fixed-size records and acts on each: counts go to the count sink, start
 * notices are tallied, and decode failures queue up until the engine takes them. Input is buffered
 * because a read may end in the middle of a record. Where no record starts, the reader moves on
 * byte by byte and tallies what it passes, so the engine can tell that counts are missing.
 */
#include "valgrind_engine/channel_reader.h"

#include <algorithm>
#include <cstring>

#include "run/count_sink.h"
#include "vgtool/channel_record.h"

static_assert(sizeof(opcensus_record) == OPCENSUS_RECORD_BYTES, "records differ between the tool and here");
static_assert(offsetof(opcensus_record, body) == 16, "records differ between the tool and here");

namespace {

bool startsRecord(const char* bytes)
{
    opcensus_record head;
    // Copied rather than cast, because after a skip the record may start at any alignment.
    std::memcpy(&head, bytes, 8);
    return head.magic == OPCENSUS_RECORD_MAGIC && head.version == OPCENSUS_RECORD_VERSION;
}

}  // namespace

void ChannelReader::feed(const char* data, std::size_t length)
{
    buffer_.append(data, length);
    std::size_t at = 0;
    while (buffer_.size() - at >= OPCENSUS_RECORD_BYTES) {
        if (!startsRecord(buffer_.data() + at)) {
            ++at;
            ++skipped_;
            continue;
        }
        useRecord(buffer_.data() + at);
        at += OPCENSUS_RECORD_BYTES;
    }
    buffer_.erase(0, at);
}

void ChannelReader::useRecord(const char* bytes)
{
    opcensus_record record;
    std::memcpy(&record, bytes, sizeof record);
    switch (record.kind) {
    case OPCENSUS_RECORD_STARTED:
        ++started_;
        break;
    case OPCENSUS_RECORD_COUNTS:
        for (int word = 0; word < OPCENSUS_STORE_SLOT_COUNT; ++word)
            if (record.body.deltas[word] != 0)
                countSinkAdd(word, record.body.deltas[word]);
        break;
    case OPCENSUS_RECORD_NODECODE:
    case OPCENSUS_RECORD_SEGMENT_FAULT: {
        const unsigned long long address = record.body.nodecode.address;
        // Addresses stay listed after their failures are taken, and the list is shared by both
        // kinds and all processes, so a repeat is dropped for the whole run.
        if (std::find(failureAddresses_.begin(), failureAddresses_.end(), address) != failureAddresses_.end())
            break;
        failureAddresses_.push_back(address);
        DecodeFailure failure;
        failure.segmentPrefix = record.kind == OPCENSUS_RECORD_SEGMENT_FAULT;
        failure.pid = record.pid;
        failure.address = address;
        // The clamp keeps the copy inside the record's byte array, whatever length was sent.
        const unsigned length = std::min<unsigned>(record.body.nodecode.length, OPCENSUS_NODECODE_MAX_BYTES);
        failure.bytes.assign(record.body.nodecode.bytes, record.body.nodecode.bytes + length);
        newFailures_.push_back(failure);
        break;
    }
    default:
        break;  // a kind from a newer tool: nothing here to do with it
    }
}

std::vector<DecodeFailure> ChannelReader::takeDecodeFailures()
{
    std::vector<DecodeFailure> taken;
    taken.swap(newFailures_);
    return taken;
}
