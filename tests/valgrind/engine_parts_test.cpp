// The Valgrind engine's parts that need no Valgrind: the channel's records,
// the filter on Valgrind's messages, and finding the program and its platform.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "run/count_sink.h"
#include "run/exit_status.h"
#include "valgrind_engine/channel_reader.h"
#include "valgrind_engine/program_file.h"
#include "valgrind_engine/valgrind_messages.h"
#include "vgtool/channel_record.h"

namespace {

opcensus_record makeRecord(unsigned short kind)
{
    opcensus_record record;
    // Zeroes the whole struct, padding and unused body included, because bytesOf copies every byte
    // of it into the stream.
    std::memset(&record, 0, sizeof record);
    record.magic = OPCENSUS_RECORD_MAGIC;
    record.version = OPCENSUS_RECORD_VERSION;
    record.kind = kind;
    record.pid = 42;
    return record;
}

std::string bytesOf(const opcensus_record& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

TEST(ChannelReader, AddsCountsFromRecordsSplitAnywhereAndSkipsGarbageBetweenThem)
{
    opcensus_record counts = makeRecord(OPCENSUS_RECORD_COUNTS);
    counts.body.deltas[0] = 5;
    counts.body.deltas[167] = 1ull << 40;  // more than a store word holds: the sink wraps it, not us
    // One started record, five stray bytes, then the same counts twice: word 0 must grow by 5 + 5
    // = 10 and word 167 by 2^40 + 2^40 = 2^41.
    const std::string stream = bytesOf(makeRecord(OPCENSUS_RECORD_STARTED)) + "junk!" + bytesOf(counts) +
                               bytesOf(counts);
    // The totals are not tied to one reader, so the checks below use their growth from here
    // instead of absolute values.
    const std::uint64_t before0 = countSinkTotals()[0];
    const std::uint64_t before167 = countSinkTotals()[167];

    ChannelReader reader;
    for (std::size_t at = 0; at < stream.size(); at += 7)  // pieces that cut every record
        reader.feed(stream.data() + at, std::min<std::size_t>(7, stream.size() - at));

    EXPECT_TRUE(reader.anyToolStarted());
    EXPECT_EQ(countSinkTotals()[0] - before0, 10u);
    EXPECT_EQ(countSinkTotals()[167] - before167, 2ull << 40);
    EXPECT_EQ(reader.skippedBytes(), 5u);
    EXPECT_EQ(reader.leftoverBytes(), 0u);

    reader.feed(stream.data(), 100);  // a record cut short by the end of the run
    EXPECT_EQ(reader.leftoverBytes(), 100u);
}

// Three records give two failures, because the second repeats the address and pid of the first.
TEST(ChannelReader, ReportsEachUndecodableAddressOnceWithTheBytesThatWereRead)
{
    opcensus_record failure = makeRecord(OPCENSUS_RECORD_NODECODE);
    failure.body.nodecode.address = 0x401000;
    failure.body.nodecode.length = 2;
    failure.body.nodecode.bytes[0] = 0xd9;
    failure.body.nodecode.bytes[1] = 0xd0;
    opcensus_record other = failure;
    other.body.nodecode.address = 0x402000;
    other.body.nodecode.length = 200;  // damaged: at most the record's bytes are used
    const std::string stream = bytesOf(failure) + bytesOf(failure) + bytesOf(other);

    ChannelReader reader;
    EXPECT_FALSE(reader.anyDecodeFailure());
    reader.feed(stream.data(), stream.size());
    const std::vector<DecodeFailure> failures = reader.takeDecodeFailures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].address, 0x401000u);
    EXPECT_EQ(failures[0].pid, 42u);
    EXPECT_EQ(failures[0].bytes, (std::vector<unsigned char>{0xd9, 0xd0}));
    EXPECT_EQ(failures[1].bytes.size(), std::size_t{OPCENSUS_NODECODE_MAX_BYTES});
    // Taking the failures empties the list but leaves the flag set, so a caller can still tell
    // that decoding failed after it has taken them.
    EXPECT_TRUE(reader.takeDecodeFailures().empty());
    EXPECT_TRUE(reader.anyDecodeFailure());
}

// Feeds the log in pieces of five bytes, so that prefixes and line ends are split between calls,
// and returns what the filter wrote.
std::string filtered(const std::string& log)
{
    char* text = nullptr;
    std::size_t size = 0;
    // The stream sets text and size when it is flushed or closed, so they are read after fclose.
    // The buffer then has to be freed here.
    std::FILE* out = open_memstream(&text, &size);
    {
        // The inner block ends the filter's life while the stream it writes to is still open.
        ValgrindMessages messages(out);
        for (std::size_t at = 0; at < log.size(); at += 5)
            messages.feed(log.data() + at, std::min<std::size_t>(5, log.size() - at));
        messages.finish();
    }
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

TEST(ValgrindMessages, PassesOnValgrindsWarningsAndLeavesOutTheReportOfAFatalSignal)
{
    // Lines of two processes are mixed. Those of 10 are all part of the signal report and must
    // vanish; those of 11 must stay, with "==11==" turned into "opcensus-run: valgrind:".
    const std::string log =
        "==10== \n"
        "==10== Process terminating with default action of signal 11 (SIGSEGV)\n"
        "==11== WARNING: unhandled amd64-linux syscall: 999\n"
        "==10==  Access not within mapped region at address 0x0\n"
        "==10==    at 0x401136: main (in /x)\n"
        "==10== \n"
        "valgrind: a line of its own\n"
        "==11==    You may be able to write your own handler.";  // no newline: the run ended
    // The line without a process prefix is expected first, although a warning from 11 precedes it
    // in the log: prefixed lines come out later. The unfinished last line gains a newline.
    EXPECT_EQ(filtered(log),
              "opcensus-run: valgrind: a line of its own\n"
              "opcensus-run: valgrind: WARNING: unhandled amd64-linux syscall: 999\n"
              "opcensus-run: valgrind:    You may be able to write your own handler.\n");
}

class ProgramFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/opcensus-vg-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string write(const std::string& name, const std::string& content, mode_t mode)
    {
        const std::string path = dir_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the content is in the file
        // before anyone opens it. The chmod after it sets the mode exactly, as the umask does not
        // apply to chmod.
        std::ofstream(path) << content;
        chmod(path.c_str(), mode);
        return path;
    }
    std::string dir_;
};

TEST_F(ProgramFileTest, FindsProgramsAsExecvpDoesAndSaysWhyNot)
{
    const std::string tool = write("tool", "#!/bin/sh\n", 0755);
    write("plain", "data\n", 0644);
    mkdir((dir_ + "/folder").c_str(), 0755);
    // Copied into a string because the setenv below may replace the text that getenv points to.
    const std::string savedPath = std::getenv("PATH");
    // The missing directory comes first, so the search has to go on past it to find the tool.
    setenv("PATH", ("/nonexistent:" + dir_).c_str(), 1);

    EXPECT_EQ(findProgram("tool").path, tool);
    EXPECT_EQ(findProgram("no-such-program").failure, kExitNotFound);
    // A file without execute permission and a directory are both found but cannot be run, which is
    // a different failure from a missing name. An empty name counts as missing.
    EXPECT_EQ(findProgram("plain").failure, kExitCannotExecute);
    EXPECT_EQ(findProgram(dir_ + "/folder").failure, kExitCannotExecute);
    EXPECT_EQ(findProgram(dir_ + "/missing").failure, kExitNotFound);
    EXPECT_EQ(findProgram("").failure, kExitNotFound);
    // The environment belongs to the whole process, so later tests need the old value. The checks
    // above are EXPECTs, which do not leave the test early, so this line is reached.
    setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(ProgramFileTest, TellsThePlatformOfProgramsAndOfScriptsByTheirInterpreter)
{
    std::string why;
    EXPECT_EQ(valgrindPlatformOf(OPCENSUS_FIXTURE64, why), "amd64-linux");
    EXPECT_EQ(valgrindPlatformOf(OPCENSUS_FIXTURE32, why), "x86-linux");
    // The script takes the platform of its interpreter. Neither the space after "#!" nor the
    // argument "-x" may end up in the interpreter's path.
    EXPECT_EQ(valgrindPlatformOf(write("s32", std::string("#! ") + OPCENSUS_FIXTURE32 + " -x\n", 0755), why),
              "x86-linux");

    // This script names itself as its interpreter, so the lookup must give up at some point
    // instead of following it forever.
    const std::string loop = dir_ + "/loop";
    write("loop", "#!" + loop + "\n", 0755);
    for (const std::string& bad : {write("text", "hello\n", 0755), write("empty", "", 0755),
                                   write("bare", "#!   \n", 0755), loop, dir_ + "/missing"}) {
        // Emptied each time so that the reason given for the previous file cannot satisfy the
        // check below.
        why.clear();
        EXPECT_EQ(valgrindPlatformOf(bad, why), "") << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

}  // namespace
