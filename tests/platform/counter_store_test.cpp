// The counter store against a private folder: creation, checks of what
// stands at its name, concurrent writers, and files changed under it.
#include "platform/counter_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Gives each test a temporary folder of its own with no store in it, and points the store
// functions there. Tests may therefore damage or replace the file freely.
class CounterStore : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/opcensus-store-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        // mkdtemp makes the folder accessible to its owner only. Mode 01777, as on /tmp, lets the
        // test that switches to another user reach the store.
        chmod(directory_.c_str(), 01777);
        useStoreLocation(directory_, "opcensus");
    }
    void TearDown() override
    {
        // Points the store functions away from the folder before it is deleted.
        useStoreLocation(OPCENSUS_STORE_DIRECTORY, OPCENSUS_STORE_NAME);
        fs::remove_all(directory_);
    }
    std::string path() const { return directory_ + "/opcensus"; }
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::string contents(const std::string& file) const
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write(const std::string& file, const std::string& bytes) const
    {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // when write returns.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // Forgets cached mappings, as a new process would start.
    void reopen() { useStoreLocation(directory_, "opcensus"); }

    std::string directory_;
};

// Builds 16 bytes: 8 of magic, then version and slot count as 4-byte numbers in the machine's own
// byte order. The parameters let a test make a header with one wrong field.
std::string validHeader(std::uint32_t version = OPCENSUS_STORE_VERSION, std::uint32_t slots = OPCENSUS_STORE_SLOT_COUNT)
{
    std::string header(OPCENSUS_STORE_MAGIC, OPCENSUS_STORE_MAGIC_BYTES);
    header.append(reinterpret_cast<const char*>(&version), 4);
    header.append(reinterpret_cast<const char*>(&slots), 4);
    return header;
}

// The header plus 168 slots of 4 bytes make 688 bytes, each slot holding `fill`.
std::string validStore(std::uint32_t fill = 0)
{
    std::string store = validHeader();
    for (int word = 0; word < OPCENSUS_STORE_SLOT_COUNT; ++word)
        store.append(reinterpret_cast<const char*>(&fill), 4);
    return store;
}

// Runs `body` in a child process and returns its exit status.
int inChild(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(CounterStore, MissingStoreReadsZeroAndIsNotCreatedByReading)
{
    // Valid words run from 0 to 167; -1 and 168 lie just outside and read as zero too.
    for (int word : {0, 100, 167, -1, 168})
        EXPECT_EQ(storeRead(word), 0u);
    EXPECT_FALSE(fs::exists(path()));
}

TEST_F(CounterStore, IncrementCreatesAStoreOfMode0644WhateverTheUmask)
{
    // This mask would cut a requested 0644 down to 0600, so the mode check below fails if creation
    // relies on the umask. It is restored at once because it applies to the whole process.
    const mode_t previous = umask(077);
    EXPECT_EQ(storeIncrement(7), 1);
    umask(previous);
    EXPECT_EQ(storeIncrement(7), 2);
    EXPECT_EQ(storeRead(7), 2u);
    struct stat status {};
    ASSERT_EQ(stat(path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    std::string expected = validStore();
    // Slot 7 starts at byte 16 + 4 * 7 = 44; setting that byte to 2 makes the slot 2 on a
    // little-endian machine.
    expected[OPCENSUS_STORE_HEADER_BYTES + 4 * 7] = 2;
    EXPECT_EQ(contents(path()), expected);
    EXPECT_EQ(storeIncrement(168), -1);
    // Exactly one entry in the folder: creating the store left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator{}), 1);
}

TEST_F(CounterStore, CountsWrapAndReturnTheSignedReading)
{
    std::uint64_t deltas[OPCENSUS_STORE_SLOT_COUNT] = {};
    deltas[3] = 0x7FFFFFFFu;
    deltas[4] = 0x1FFFFFFFFull;  // adds modulo 2^32
    ASSERT_TRUE(storeAdd(deltas));
    // 0x7FFFFFFF plus 1 is 0x80000000, returned as the lowest signed value. It is spelled as a
    // subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(storeIncrement(3), -2147483647 - 1);
    // 0x1FFFFFFFF modulo 2^32 is 0xFFFFFFFF, so the next increment wraps to 0.
    EXPECT_EQ(storeRead(4), 0xFFFFFFFFu);
    EXPECT_EQ(storeIncrement(4), 0);
    EXPECT_EQ(storeRead(4), 0u);
}

TEST_F(CounterStore, ClearZeroesEveryCounterAndCreatesWhenMissing)
{
    ASSERT_TRUE(storeClear());
    EXPECT_EQ(contents(path()), validStore());
    write(path(), validStore(0x01010101u));
    reopen();
    // Shows that the handmade store is accepted and read to its last slot, so the zeros after the
    // clear come from the clear.
    EXPECT_EQ(storeRead(167), 0x01010101u);
    ASSERT_TRUE(storeClear());
    EXPECT_EQ(contents(path()), validStore());
}

TEST_F(CounterStore, WhatIsNotAStoreReadsZeroAndIsNeverWritten)
{
    // Filled with 5, so a file accepted by mistake would read 5 rather than 0.
    const std::string store = validStore(5);
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } foreign[] = {
        {"empty file", [&](const std::string& p) { write(p, ""); }},
        {"one byte short", [&](const std::string& p) { write(p, store.substr(0, store.size() - 1)); }},
        {"one byte long", [&](const std::string& p) { write(p, store + "x"); }},
        {"wrong magic", [&](const std::string& p) { write(p, "OPCENSUX" + store.substr(8)); }},
        {"wrong version", [&](const std::string& p) { write(p, validHeader(2) + store.substr(16)); }},
        {"wrong slot count", [&](const std::string& p) { write(p, validHeader(1, 169) + store.substr(16)); }},
        {"directory", [](const std::string& p) { fs::create_directory(p); }},
        {"fifo", [](const std::string& p) { mkfifo(p.c_str(), 0666); }},
        {"link to a store", [&](const std::string& p) {
             // The target is a valid store; the link at the store's name is the only reason to
             // refuse it.
             write(p + ".target", store);
             fs::create_symlink(p + ".target", p);
         }},
        {"dangling link", [](const std::string& p) { fs::create_symlink(p + ".target", p); }},
    };
    for (const auto& testCase : foreign) {
        SCOPED_TRACE(testCase.name);
        // remove_all deletes a link itself and not what it points to, so the target needs its own
        // removal.
        fs::remove_all(path());
        fs::remove_all(path() + ".target");
        testCase.make(path());
        reopen();
        // symlink_status does not follow links, and only regular files are read here: opening the
        // fifo for reading would block without a writer.
        const std::string before = fs::is_regular_file(fs::symlink_status(path())) ? contents(path()) : "";
        const std::string targetBefore = fs::exists(path() + ".target") ? contents(path() + ".target") : "";
        EXPECT_EQ(storeRead(0), 0u);
        EXPECT_EQ(storeIncrement(0), -1);
        // Only slot 0 gets a delta of 1, enough for an accepted write to change the file.
        std::uint64_t deltas[OPCENSUS_STORE_SLOT_COUNT] = {1};
        EXPECT_FALSE(storeAdd(deltas));
        EXPECT_FALSE(storeClear());
        std::string reason;
        EXPECT_FALSE(storeCheckWritable(reason));
        EXPECT_NE(reason.find(path()), std::string::npos) << reason;
        if (fs::is_regular_file(fs::symlink_status(path()))) {
            EXPECT_EQ(contents(path()), before);
        }
        // For a dangling link both sides stay empty, as long as nothing is written through the
        // link.
        EXPECT_EQ(fs::exists(path() + ".target") ? contents(path() + ".target") : "", targetBefore);
    }
}

TEST_F(CounterStore, OthersReadButCannotWriteTheOwnersStore)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(storeIncrement(9), 1);
    const struct passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // The child gives up root for good, so the switch happens there and the parent keeps its
    // rights. Each failed step has its own exit code, 10 to 13, which the parent can report.
    const int status = inChild([&] {
        if (setuid(nobody->pw_uid) != 0)
            return 10;
        // Drops mappings inherited through fork, so the store is opened with the new user's
        // rights.
        reopen();
        if (storeRead(9) != 1u)
            return 11;
        if (storeIncrement(9) != -1 || storeClear())
            return 12;
        std::string reason;
        return storeCheckWritable(reason) ? 13 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(storeRead(9), 1u);
}

TEST_F(CounterStore, RacingCreatorsAndIncrementersLoseNothing)
{
    constexpr int kProcesses = 8;
    constexpr int kIncrements = 3000;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    pid_t children[kProcesses];
    for (int index = 0; index < kProcesses; ++index) {
        children[index] = fork();
        if (children[index] == 0) {
            // The read below returns 0 only when no process holds a write end any more, so each
            // child closes its copy and the parent closes the last one after forking them all.
            close(gate[1]);
            char go;
            if (read(gate[0], &go, 1) != 0)  // all start together when the gate closes
                _exit(20);
            reopen();
            std::uint64_t deltas[OPCENSUS_STORE_SLOT_COUNT] = {};
            deltas[100] = 5;
            for (int step = 0; step < kIncrements; ++step) {
                // Even steps count on slot 0 and odd ones on slot 1, while each step adds 5 to
                // slot 100. With 8 processes of 3000 steps that makes 12000, 12000 and 120000; a
                // lost update would show as a smaller sum.
                if (storeIncrement(step % 2) < 0 || !storeAdd(deltas))
                    _exit(21);
            }
            _exit(0);
        }
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    reopen();
    EXPECT_EQ(storeRead(0), static_cast<std::uint32_t>(kProcesses * kIncrements / 2));
    EXPECT_EQ(storeRead(1), static_cast<std::uint32_t>(kProcesses * kIncrements / 2));
    EXPECT_EQ(storeRead(100), static_cast<std::uint32_t>(kProcesses * kIncrements * 5));
    // One store and no temporary files left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator{}), 1);
}

TEST_F(CounterStore, StoreCutShortWhileMappedReadsZeroWithoutCrashing)
{
    ASSERT_EQ(storeIncrement(5), 1);
    // Reads once before the cut, so the store has already been in use when its file shrinks to
    // nothing.
    ASSERT_EQ(storeRead(5), 1u);
    ASSERT_EQ(truncate(path().c_str(), 0), 0);
    EXPECT_EQ(storeRead(5), 0u);       // the mapping faults: it must not kill the process
    EXPECT_EQ(storeIncrement(5), -1);  // not a store any more: nothing written
    EXPECT_EQ(fs::file_size(path()), 0u);

    fs::remove(path());
    EXPECT_EQ(storeIncrement(5), 1);   // a new store in its place
    EXPECT_EQ(storeRead(5), 1u);
}

TEST_F(CounterStore, AReplacedStoreIsNoticedByReadersAndWriters)
{
    ASSERT_EQ(storeIncrement(2), 1);
    ASSERT_EQ(storeRead(2), 1u);
    fs::remove(path());
    // The new store is written under another name and renamed into place, so no half-written file
    // ever stands at the store's name.
    write(path() + ".new", validStore(40));
    fs::rename(path() + ".new", path());
    // Readers have to notice the new file after 30 ms, not at once. A mapping of the old file
    // would still give 1 instead of 40.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(storeRead(2), 40u);
    EXPECT_EQ(storeIncrement(2), 41);
}

}  // namespace
