/* The counting channel: fixed-size records written to the FIFO that
 * opcensus-run reads.  Counts travel as deltas, so a record that reached
 * opcensus-run is never counted again, and one that could not be written
 * stays in opcensus_counts for the next try. */
#include "tool.h"

#include "pub_tool_aspacemgr.h"
#include "pub_tool_libcassert.h"
#include "pub_tool_libcbase.h"
#include "pub_tool_libcfile.h"
#include "pub_tool_libcprint.h"
#include "pub_tool_libcproc.h"
#include "pub_tool_vki.h"

#include "channel_record.h"

/* Core function without a public prototype: moves a descriptor into the
 * range Valgrind reserves for itself, out of the program's reach, and marks
 * it close-on-exec (an exec'd program's own tool instance opens the FIFO
 * again by its path). */
extern Int VG_(safe_fd)(Int oldfd);

static Int channel_fd = -1;
static UInt last_report_ms;

/* Kept static: records are too large for the tool's small stack frames. */
static struct opcensus_record record;

static void start_record(unsigned short kind)
{
    VG_(memset)(&record, 0, sizeof record);
    record.magic = OPCENSUS_RECORD_MAGIC;
    record.version = OPCENSUS_RECORD_VERSION;
    record.kind = kind;
    record.pid = (unsigned int)VG_(getpid)();
}

static Bool write_record(void)
{
    if (channel_fd < 0)
        return False;
    return VG_(write)(channel_fd, &record, sizeof record) == (Int)sizeof record;
}

void opcensus_channel_open(const HChar* path)
{
    SysRes opened = VG_(open)(path, VKI_O_WRONLY, 0);
    if (sr_isError(opened)) {
        VG_(fmsg)("opcensus: cannot open the counting channel %s\n", path);
        VG_(exit)(1);
    }
    channel_fd = VG_(safe_fd)((Int)sr_Res(opened));
    if (channel_fd < 0) {
        VG_(fmsg)("opcensus: no descriptor left for the counting channel\n");
        VG_(exit)(1);
    }
    last_report_ms = VG_(read_millisecond_timer)();
    start_record(OPCENSUS_RECORD_STARTED);
    write_record();
}

static Bool counts_pending(void)
{
    int w;
    for (w = 0; w < OPCENSUS_STORE_SLOT_COUNT; ++w)
        if (opcensus_counts[w] != 0)
            return True;
    return False;
}

void opcensus_channel_send_counts(void)
{
    int w;

    if (!counts_pending())
        return;
    start_record(OPCENSUS_RECORD_COUNTS);
    for (w = 0; w < OPCENSUS_STORE_SLOT_COUNT; ++w)
        record.body.deltas[w] = opcensus_counts[w];
    if (!write_record())
        return;
    last_report_ms = VG_(read_millisecond_timer)();
    /* Only the tool runs here (it holds Valgrind's lock), so nothing was
     * counted between the copy and this subtraction. */
    for (w = 0; w < OPCENSUS_STORE_SLOT_COUNT; ++w)
        opcensus_counts[w] -= record.body.deltas[w];
}

void opcensus_channel_send_counts_if_older(UInt milliseconds)
{
    if (counts_pending() && VG_(read_millisecond_timer)() - last_report_ms >= milliseconds)
        opcensus_channel_send_counts();
}

void opcensus_channel_send_failure(unsigned short kind, Addr address)
{
    unsigned length = 0;

    /* What ran before the failure must be in the store before it is told. */
    opcensus_channel_send_counts();
    start_record(kind);
    record.body.nodecode.address = (unsigned long long)address;
    while (length < OPCENSUS_NODECODE_MAX_BYTES &&
           VG_(am_is_valid_for_client)(address + length, 1, VKI_PROT_READ)) {
        record.body.nodecode.bytes[length] = *(const unsigned char*)(address + length);
        ++length;
    }
    record.body.nodecode.length = length;
    write_record();
}

void opcensus_channel_forget_counts(void)
{
    VG_(memset)(opcensus_counts, 0, sizeof opcensus_counts);
    last_report_ms = VG_(read_millisecond_timer)();
}
