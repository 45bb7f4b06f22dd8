/* The opcensus Valgrind tool: counts the x87 instructions a program executes
 * and reports them to opcensus-run, which adds them to the counter store. */
#include "tool.h"

#include "pub_tool_libcbase.h"
#include "pub_tool_libcprint.h"
#include "pub_tool_libcproc.h"
#include "pub_tool_options.h"
#include "pub_tool_vkiscnums.h"

#include "channel_record.h"

/* How old unsent counts may grow while the program runs, and when it makes
 * a system call (which may block for good: a SIGKILL then loses what is
 * unsent).  The second bounds the records sent by programs that make system
 * calls all the time. */
#define RUNNING_REPORT_MS 100
#define SYSCALL_REPORT_MS 1

static const HChar* channel_path = NULL;

static Bool process_option(const HChar* arg)
{
    if VG_STR_CLO (arg, OPCENSUS_VGTOOL_CHANNEL_OPTION, channel_path) {
    } else {
        return False;
    }
    return True;
}

static void print_usage(void)
{
    VG_(printf)("    " OPCENSUS_VGTOOL_CHANNEL_OPTION "=PATH  the FIFO that opcensus-run reads counts from\n");
}

static void print_debug_usage(void)
{
    VG_(printf)("    (none)\n");
}

/* Time slices start and end often, and the check is cheap. */
static void on_client_code(ThreadId tid, ULong blocks)
{
    (void)tid;
    (void)blocks;
    opcensus_channel_send_counts_if_older(RUNNING_REPORT_MS);
}

/* An exec replaces this tool instance without reaching fini. */
static void before_syscall(ThreadId tid, UInt number, UWord* args, UInt arg_count)
{
    (void)tid;
    (void)args;
    (void)arg_count;
    if (number == __NR_execve || number == __NR_execveat)
        opcensus_channel_send_counts();
    else
        opcensus_channel_send_counts_if_older(SYSCALL_REPORT_MS);
}

static void after_syscall(ThreadId tid, UInt number, UWord* args, UInt arg_count, SysRes result)
{
    (void)tid;
    (void)number;
    (void)args;
    (void)arg_count;
    (void)result;
}

/* A child must not report again what its parent had not sent yet. */
static void before_fork(ThreadId tid)
{
    (void)tid;
    opcensus_channel_send_counts();
}

static void in_forked_child(ThreadId tid)
{
    (void)tid;
    opcensus_channel_forget_counts();
}

static void post_clo_init(void)
{
    if (channel_path == NULL)
        VG_(fmsg_bad_option)(OPCENSUS_VGTOOL_CHANNEL_OPTION "=PATH", "is required: run programs with opcensus-run\n");
    opcensus_channel_open(channel_path);
}

/* Reached at exit_group, at the last thread's _exit and when a fatal signal
 * ends the program. */
static void fini(Int exit_code)
{
    (void)exit_code;
    opcensus_channel_send_counts();
}

static void pre_clo_init(void)
{
    VG_(details_name)(OPCENSUS_VGTOOL_NAME);
    VG_(details_version)(NULL);
    VG_(details_description)("the x87 instruction counter of opcensus-run");
    VG_(details_copyright_author)("");
    VG_(details_bug_reports_to)("the opcensus project");
    VG_(details_avg_translation_sizeB)(200);

    VG_(basic_tool_funcs)(post_clo_init, opcensus_instrument, fini);
    VG_(needs_command_line_options)(process_option, print_usage, print_debug_usage);
    VG_(needs_syscall_wrapper)(before_syscall, after_syscall);
    VG_(track_start_client_code)(on_client_code);
    VG_(track_stop_client_code)(on_client_code);
    VG_(atfork)(before_fork, NULL, in_forked_child);
}

VG_DETERMINE_INTERFACE_VERSION(pre_clo_init)
