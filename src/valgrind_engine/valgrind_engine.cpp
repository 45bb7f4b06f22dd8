// The fast engine: runs the command under Valgrind with the opcensus tool,
// which counts x87 instructions in translated code and sends the counts over
// a FIFO; this process, the only writer of the store, adds them to it.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "run/count_sink.h"
#include "run/engine.h"
#include "run/exit_status.h"
#include "run/interruption.h"
#include "valgrind_engine/channel_reader.h"
#include "valgrind_engine/program_file.h"
#include "valgrind_engine/tool_folder.h"
#include "valgrind_engine/valgrind_launch.h"
#include "valgrind_engine/valgrind_messages.h"
#include "valgrind_engine/valgrind_setup.h"

namespace {

constexpr int kShownFailureBytes = 8;

// Both ends of one FIFO: the read end, and a write end held open so that the
// reader sees no end of file while an exec'd program's tool instance has yet
// to open the FIFO again.  The write end is closed once every process is gone.
struct Fifo {
    int read = -1;
    int keepOpen = -1;

    bool open(const std::string& path)
    {
        // With O_NONBLOCK this open returns at once instead of waiting for a writer.
        read = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A non-blocking open for writing fails while the FIFO has no reader, so the read end must
        // come first. O_CLOEXEC keeps this end out of exec'd programs, where it would hold back
        // the end of file.
        keepOpen = read < 0 ? -1 : ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return keepOpen >= 0;
    }
    // Setting keepOpen to -1 makes a second call harmless; the destructor calls this again after
    // finishChannel has.
    void closeWriteEnd()
    {
        if (keepOpen >= 0)
            close(keepOpen);
        keepOpen = -1;
    }
    ~Fifo()
    {
        closeWriteEnd();
        if (read >= 0)
            close(read);
    }
};

// Reads what is there without waiting; returns false at end of file.
template <typename Consumer>
bool drain(int fd, Consumer&& consume)
{
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            consume(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means that no writer is left. An empty FIFO that still has a writer gives -1 with
        // EAGAIN, which counts as not yet at the end.
        return got != 0;
    }
}

// Taking the failures empties the reader's queue, so calling this in each round prints each one
// once.
void reportDecodeFailures(ChannelReader& reader)
{
    for (const DecodeFailure& failure : reader.takeDecodeFailures()) {
        std::string bytes;
        for (std::size_t i = 0; i < failure.bytes.size() && i < kShownFailureBytes; ++i) {
            // Room for a space, two hex digits and the terminating null.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%s%02x", i == 0 ? "" : " ", failure.bytes[i]);
            bytes += hex;
        }
        std::fprintf(stderr,
                     "opcensus-run: Valgrind cannot %s the instruction at 0x%llx in process %u "
                     "(bytes there: %s)%s\n"
                     "opcensus-run: the counts up to it are kept; 'opcensus-run --engine ptrace' "
                     "counts such programs\n",
                     failure.segmentPrefix ? "run" : "decode", failure.address, failure.pid,
                     bytes.empty() ? "unreadable" : bytes.c_str(),
                     failure.segmentPrefix ? ": it faults on the segment prefix" : "");
    }
}

// Gives a descriptor that poll reports as readable once the process ends. On -1, followRun relies
// on its poll timeout to notice the end.
int pidfdOf(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

struct RunEnd {
    bool programEnded = false;
    int programStatus = 0;
};

// Collects counts and messages until every process of the run has ended:
// this process is their subreaper, so orphaned children come back to it.
void followRun(pid_t valgrind, Fifo& channel, Fifo& log, ChannelReader& reader, ValgrindMessages& messages,
               RunEnd& end)
{
    int programDone = pidfdOf(valgrind);
    auto toReader = [&reader](const char* data, std::size_t length) { reader.feed(data, length); };
    auto toMessages = [&messages](const char* data, std::size_t length) { messages.feed(data, length); };
    for (;;) {
        pollfd watched[] = {{channel.read, POLLIN, 0}, {log.read, POLLIN, 0}, {programDone, POLLIN, 0}};
        // programDone stands last in the array so that a count of 2 leaves it out. The timeout
        // bounds how long a due flush or an ended child can go unnoticed when no data arrives.
        poll(watched, programDone >= 0 ? 3 : 2, static_cast<int>(kCountSinkFlushMilliseconds));
        // The result can be ignored here: the write end held open by the Fifo prevents an end of
        // file.
        drain(channel.read, toReader);
        drain(log.read, toMessages);
        reportDecodeFailures(reader);
        countSinkFlushIfDue();

        Interruption interruption;
        // A signal from the terminal went to the whole foreground group, so passing it on would
        // deliver it twice. Once the program has been reaped, its PID may belong to another
        // process and must not be signalled.
        while (takeInterruption(interruption))
            if (!interruption.fromTerminal && !end.programEnded)
                kill(valgrind, interruption.signal);

        for (;;) {
            int status = 0;
            // Waits for any child, so adopted orphans are reaped too, but the status of the
            // launched process alone is kept.
            const pid_t ended = waitpid(-1, &status, WNOHANG);
            if (ended > 0) {
                if (ended == valgrind) {
                    end.programEnded = true;
                    end.programStatus = status;
                    if (programDone >= 0)
                        close(programDone);
                    // The descriptor of an ended process stays readable, so leaving it in the poll
                    // set would turn this loop into a busy one while orphans still run.
                    programDone = -1;
                }
                continue;
            }
            if (ended < 0 && errno == EINTR)
                continue;
            // ECHILD means that no child is left, neither the program nor an adopted orphan.
            // Ending on the program's own exit instead would lose what its surviving children
            // still count.
            if (ended < 0 && errno == ECHILD) {
                if (programDone >= 0)
                    close(programDone);
                return;
            }
            break;
        }
    }
}

// Must run after followRun, when our own write ends are the last ones of the run. Closing them
// lets the reads reach end of file, which collects whatever was written between the last drain and
// the last exit.
void finishChannel(Fifo& channel, Fifo& log, ChannelReader& reader, ValgrindMessages& messages)
{
    channel.closeWriteEnd();
    log.closeWriteEnd();
    while (drain(channel.read, [&reader](const char* data, std::size_t length) { reader.feed(data, length); }))
        ;
    while (drain(log.read, [&messages](const char* data, std::size_t length) { messages.feed(data, length); }))
        ;
    reportDecodeFailures(reader);
    messages.finish();
}

int refuse(const std::string& why)
{
    std::fprintf(stderr, "opcensus-run: cannot count with valgrind: %s; use --engine ptrace\n", why.c_str());
    return kExitOwnFailure;
}

// A nonzero program.failure tells the caller that the command itself cannot be found or executed.
// Any other false result means that Valgrind is not able to run it, with the reason in why.
bool prepare(const CountRequest& request, ProgramFile& program, ValgrindSetup& setup, std::string& why)
{
    if (request.attachPid != 0)
        return why = "Valgrind cannot attach to a running process", false;
    if (request.command.empty())
        return why = "no command to run", false;
    program = findProgram(request.command.front());
    if (program.failure != 0)
        return why = program.error, false;
    const std::string platform = valgrindPlatformOf(program.path, why);
    return !platform.empty() && findValgrindSetup(platform, setup, why);
}

}  // namespace

// Runs the same checks as runValgrindEngine but throws away what they found, so they are repeated
// when that engine is started.
bool valgrindEngineUsable(const CountRequest& request, std::string& why)
{
    ProgramFile program;
    ValgrindSetup setup;
    return prepare(request, program, setup, why);
}

int runValgrindEngine(const CountRequest& request)
{
    ProgramFile program;
    ValgrindSetup setup;
    std::string why;
    if (!prepare(request, program, setup, why)) {
        // A faulty command keeps its own status, such as 127 for an unknown name, instead of the
        // 125 that refuse returns.
        if (program.failure != 0) {
            std::fprintf(stderr, "opcensus-run: %s\n", program.error.c_str());
            return program.failure;
        }
        return refuse(why);
    }
    ToolFolder folder;
    if (!folder.create(setup, why))
        return refuse(why);
    // Declared after the folder, so these are destroyed first: the descriptors are closed before
    // the folder removes the FIFOs.
    Fifo channel;
    Fifo log;
    if (!channel.open(folder.channelPath()) || !log.open(folder.logPath()))
        return refuse(std::string("cannot open the counting channel: ") + std::strerror(errno));
    // Has to precede the launch. Otherwise an orphaned child could pass to another parent, and
    // waitpid would report ECHILD while it was still counting.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    const pid_t valgrind =
        launchUnderValgrind(setup, folder, valgrindArguments(setup, folder, request.command, program.path), why);
    if (valgrind < 0)
        return refuse(why);

    ChannelReader reader;
    ValgrindMessages messages(stderr);
    RunEnd end;
    followRun(valgrind, channel, log, reader, messages, end);
    finishChannel(channel, log, reader, messages);

    int status = end.programEnded ? exitStatusOfWait(end.programStatus) : kExitOwnFailure;
    // Without a start record the tool never ran, so the status collected above says nothing about
    // the program.
    if (!reader.anyToolStarted()) {
        std::fprintf(stderr, "opcensus-run: valgrind could not run %s; use --engine ptrace\n",
                     request.command.front().c_str());
        status = kExitOwnFailure;
    }
    // These tallies are final only after finishChannel: until end of file, leftover bytes may just
    // be the first part of a record.
    if (reader.skippedBytes() != 0 || reader.leftoverBytes() != 0) {
        std::fprintf(stderr, "opcensus-run: some counts from the valgrind tool arrived damaged and are missing\n");
        status = kExitOwnFailure;
    }
    // The flush is attempted whatever the status is by now, so the counts that did arrive are
    // stored even after a damaged run.
    if (!countSinkFlushAtEnd())
        status = kExitOwnFailure;
    // Counting stopped at an instruction Valgrind could not run, so 125 replaces the program's own
    // status.
    if (reader.anyDecodeFailure())
        status = kExitOwnFailure;
    return status;
}
