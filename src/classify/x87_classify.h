/* Which counter words of the store an instruction counts in.
 *
 * Pure and freestanding (no C library), so that every counting engine, the
 * Valgrind tool included, shares this one definition. */
#ifndef OPCENSUS_X87_CLASSIFY_H
#define OPCENSUS_X87_CLASSIFY_H

#include "../platform/store_layout.h"

enum {
    OPCENSUS_X87_MAX_WORDS = 2,       /* a grouped encoding counts twice */
    OPCENSUS_X86_MAX_INSTRUCTION = 15 /* longer encodings fault, never run */
};

static inline int opcensus_is_legacy_prefix(unsigned char byte)
{
    switch (byte) {
    case 0x66: case 0x67: case 0xF0: case 0xF2: case 0xF3:
    case 0x2E: case 0x36: case 0x3E: case 0x26: case 0x64: case 0x65:
        return 1;
    default:
        return 0;
    }
}

/* The 8-slot table that breaks down a grouped register form, or -1.
 * D9 /4../7 and DB /4 with mod 11b are the groups. */
static inline int opcensus_group_table_word(unsigned char opcode, unsigned char reg)
{
    if (opcode == 0xD9) {
        switch (reg) {
        case 4: return OPCENSUS_FCHS_TABLE_WORD;
        case 5: return OPCENSUS_FLD1_TABLE_WORD;
        case 6: return OPCENSUS_F2XM1_TABLE_WORD;
        case 7: return OPCENSUS_FPREM_TABLE_WORD;
        default: return -1;
        }
    }
    if (opcode == 0xDB && reg == 4)
        return OPCENSUS_FENI_TABLE_WORD;
    return -1;
}

/* Classifies the instruction whose bytes start at code (length bytes are
 * readable).  is64 tells 64-bit code, the only mode with REX prefixes.
 * Writes the store words to count into words[] and returns how many (0 for
 * anything that is not an x87 escape instruction, FWAIT included). */
static inline int opcensus_classify_x87(const unsigned char *code, unsigned length, int is64,
                                        unsigned short words[OPCENSUS_X87_MAX_WORDS])
{
    unsigned i = 0;
    unsigned char opcode, modrm, reg, row;
    int group;

    if (length > OPCENSUS_X86_MAX_INSTRUCTION)
        length = OPCENSUS_X86_MAX_INSTRUCTION;
    /* A REX followed by a legacy prefix is ignored by the processor, so
     * prefixes of both kinds may interleave; only the opcode ends them. */
    while (i < length && (opcensus_is_legacy_prefix(code[i]) || (is64 && (code[i] & 0xF0) == 0x40)))
        ++i;
    if (i + 1 >= length)
        return 0;
    opcode = code[i];
    if (opcode < 0xD8 || opcode > 0xDF)
        return 0;
    modrm = code[i + 1];
    reg = (unsigned char)((modrm >> 3) & 7);
    row = (unsigned char)(8 * (opcode - 0xD8) + reg);

    if ((modrm & 0xC0) != 0xC0) {
        words[0] = (unsigned short)(OPCENSUS_MEM_TABLE_WORD + row);
        return 1;
    }
    words[0] = (unsigned short)(OPCENSUS_FPU_TABLE_WORD + row);
    group = opcensus_group_table_word(opcode, reg);
    if (group < 0)
        return 1;
    words[1] = (unsigned short)(group + (modrm & 7));
    return 2;
}

#endif
