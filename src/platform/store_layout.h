/* The machine-wide counter store: one POSIX shared-memory object that every
 * process maps.  This header is the only description of its layout; the
 * reporting program, the counting program and its engines all include it.
 * It is plain C so that the freestanding Valgrind tool can include it too. */
#ifndef OPCENSUS_STORE_LAYOUT_H
#define OPCENSUS_STORE_LAYOUT_H

/* Folder and name of the store; on Linux shm_open("/opcensus") is this file. */
#define OPCENSUS_STORE_DIRECTORY "/dev/shm"
#define OPCENSUS_STORE_NAME "opcensus"

/* Bytes 0-7: the magic text, without a terminating zero. */
#define OPCENSUS_STORE_MAGIC "OPCENSUS"
#define OPCENSUS_STORE_MAGIC_BYTES 8

enum {
    OPCENSUS_STORE_VERSION = 1,        /* bytes 8-11 */
    OPCENSUS_STORE_SLOT_COUNT = 168,   /* bytes 12-15 */
    OPCENSUS_STORE_HEADER_BYTES = 16,  /* counters start here, 4 bytes each */
    OPCENSUS_STORE_BYTES = OPCENSUS_STORE_HEADER_BYTES + 4 * OPCENSUS_STORE_SLOT_COUNT
};

/* First counter word of each table, in table order, and each table's size. */
enum {
    OPCENSUS_FPU_TABLE_WORD = 0,
    OPCENSUS_MEM_TABLE_WORD = 64,
    OPCENSUS_FLD1_TABLE_WORD = 128,
    OPCENSUS_F2XM1_TABLE_WORD = 136,
    OPCENSUS_FCHS_TABLE_WORD = 144,
    OPCENSUS_FPREM_TABLE_WORD = 152,
    OPCENSUS_FENI_TABLE_WORD = 160,

    OPCENSUS_OPCODE_TABLE_SLOTS = 64, /* FPUTable and MemTable */
    OPCENSUS_GROUP_TABLE_SLOTS = 8    /* the five 8-slot tables */
};

#endif
