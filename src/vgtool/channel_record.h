/* The records the Valgrind tool sends to opcensus-run over the counting
 * channel (a FIFO that opcensus-run creates and reads).  Plain C: the tool
 * (built for amd64 and x86) and opcensus-run both include this header.
 *
 * Every record has the same size, below PIPE_BUF, so that each write is
 * atomic even when many processes of one run write at once. */
#ifndef OPCENSUS_CHANNEL_RECORD_H
#define OPCENSUS_CHANNEL_RECORD_H

#include "../platform/store_layout.h"

/* The tool's name for valgrind --tool=..., and its option naming the FIFO. */
#define OPCENSUS_VGTOOL_NAME "opcensus"
#define OPCENSUS_VGTOOL_CHANNEL_OPTION "--opcensus-channel"

enum {
    OPCENSUS_RECORD_MAGIC = 0x4e43504f, /* "OPCN" in memory order */
    OPCENSUS_RECORD_VERSION = 1,

    OPCENSUS_RECORD_STARTED = 1,  /* a tool instance is counting in process `pid` */
    OPCENSUS_RECORD_COUNTS = 2,   /* body.deltas: executions since the last record */
    OPCENSUS_RECORD_NODECODE = 3, /* body.nodecode: Valgrind could not decode it */
    OPCENSUS_RECORD_SEGMENT_FAULT = 4, /* body.nodecode: a segment override Valgrind faults on */

    OPCENSUS_NODECODE_MAX_BYTES = 16
};

/* Fixed-width fields at fixed offsets, identical in 32-bit and 64-bit code. */
struct opcensus_record {
    unsigned int magic;
    unsigned short version;
    unsigned short kind;
    unsigned int pid;
    unsigned int reserved;
    union {
        unsigned long long deltas[OPCENSUS_STORE_SLOT_COUNT];
        struct {
            unsigned long long address;
            unsigned int length; /* how many of bytes[] could be read */
            unsigned char bytes[OPCENSUS_NODECODE_MAX_BYTES];
        } nodecode;
    } body;
};

enum { OPCENSUS_RECORD_BYTES = 16 + 8 * OPCENSUS_STORE_SLOT_COUNT };

#endif
