/* Pieces of the opcensus Valgrind tool, shared between its source files. */
#ifndef OPCENSUS_VGTOOL_TOOL_H
#define OPCENSUS_VGTOOL_TOOL_H

#include "pub_tool_basics.h"
#include "pub_tool_tooliface.h"

#include "../platform/store_layout.h"

/* Executions of x87 instructions since the last record sent, by store word.
 * Translated code increments these inline; Valgrind runs one guest thread at
 * a time, so plain increments lose nothing. */
extern ULong opcensus_counts[OPCENSUS_STORE_SLOT_COUNT];

/* x87_instrument.c */
IRSB* opcensus_instrument(VgCallbackClosure* closure, IRSB* in, const VexGuestLayout* layout,
                          const VexGuestExtents* extents, const VexArchInfo* host_info,
                          IRType guest_word, IRType host_word);

/* channel.c: the FIFO to opcensus-run. */
void opcensus_channel_open(const HChar* path);
void opcensus_channel_send_counts(void);
/* Sends pending counts when the last record is at least this old. */
void opcensus_channel_send_counts_if_older(UInt milliseconds);
/* kind: OPCENSUS_RECORD_NODECODE or OPCENSUS_RECORD_SEGMENT_FAULT. */
void opcensus_channel_send_failure(unsigned short kind, Addr address);
void opcensus_channel_forget_counts(void);

#endif
