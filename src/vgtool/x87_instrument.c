/* Translation-time counting: each guest instruction is classified once, when
 * its superblock is translated, and only x87 instructions get code, an inline
 * 64-bit increment of their counter words. */
#include "tool.h"

#include "pub_tool_machine.h"

#include "../classify/x87_classify.h"
#include "channel_record.h"

ULong opcensus_counts[OPCENSUS_STORE_SLOT_COUNT];

static void add_increment(IRSB* out, unsigned word)
{
    IRExpr* address = mkIRExpr_HWord((HWord)&opcensus_counts[word]);
    IRTemp old = newIRTemp(out->tyenv, Ity_I64);
    IRTemp sum = newIRTemp(out->tyenv, Ity_I64);

    addStmtToIRSB(out, IRStmt_WrTmp(old, IRExpr_Load(Iend_LE, Ity_I64, address)));
    addStmtToIRSB(out, IRStmt_WrTmp(sum, IRExpr_Binop(Iop_Add64, IRExpr_RdTmp(old),
                                                      IRExpr_Const(IRConst_U64(1)))));
    addStmtToIRSB(out, IRStmt_Store(Iend_LE, mkIRExpr_HWord((HWord)&opcensus_counts[word]),
                                    IRExpr_RdTmp(sum)));
}

/* Counts an instruction once its effects are done: after its statements, but
 * before any side exit it takes when done (x87 control-word loads leave the
 * superblock through an emulation-warning exit).  Exits that raise a fault,
 * and loads or stores that fault, leave before the increment: a faulting
 * instruction is not counted. */
struct pending_count {
    int words;
    unsigned short word[OPCENSUS_X87_MAX_WORDS];
};

static void add_pending(IRSB* out, struct pending_count* pending)
{
    int i;
    for (i = 0; i < pending->words; ++i)
        add_increment(out, pending->word[i]);
    pending->words = 0;
}

static void classify_instruction(const IRStmt* mark, int is64, struct pending_count* pending)
{
    /* The tool runs in the guest's address space: the bytes Valgrind just
     * decoded are readable at the instruction's address.  A mark of length 0
     * is an instruction Valgrind could not decode. */
    const unsigned char* code = (const unsigned char*)(Addr)mark->Ist.IMark.addr;
    pending->words = opcensus_classify_x87(code, mark->Ist.IMark.len, is64, pending->word);
}

static Bool is_fault(IRJumpKind kind)
{
    switch (kind) {
    case Ijk_NoDecode: case Ijk_MapFail: case Ijk_SigILL: case Ijk_SigTRAP: case Ijk_SigSEGV:
    case Ijk_SigBUS: case Ijk_SigFPE: case Ijk_SigFPE_IntDiv: case Ijk_SigFPE_IntOvf:
        return True;
    default:
        return False;
    }
}

/* Valgrind's x86 guest translates ES, CS, SS and DS overrides through
 * descriptor tables it does not have, and raises a fault where the machine
 * (flat segments on Linux) just runs the instruction. */
static int has_flat_segment_override(const IRStmt* mark)
{
    const unsigned char* code = (const unsigned char*)(Addr)mark->Ist.IMark.addr;
    unsigned i;
    for (i = 0; i < mark->Ist.IMark.len && opcensus_is_legacy_prefix(code[i]); ++i)
        if (code[i] == 0x26 || code[i] == 0x2E || code[i] == 0x36 || code[i] == 0x3E)
            return 1;
    return 0;
}

static VG_REGPARM(1) void report_nodecode(HWord address)
{
    opcensus_channel_send_failure(OPCENSUS_RECORD_NODECODE, (Addr)address);
}

static VG_REGPARM(1) void report_segment_fault(HWord address)
{
    opcensus_channel_send_failure(OPCENSUS_RECORD_SEGMENT_FAULT, (Addr)address);
}

static void add_failure_report(IRSB* out, void* helper, const HChar* name, IRExpr* address, IRExpr* guard)
{
    IRDirty* call = unsafeIRDirty_0_N(1, name, VG_(fnptr_to_fnentry)(helper), mkIRExprVec_1(address));
    if (guard != NULL)
        call->guard = guard;
    addStmtToIRSB(out, IRStmt_Dirty(call));
}

IRSB* opcensus_instrument(VgCallbackClosure* closure, IRSB* in, const VexGuestLayout* layout,
                          const VexGuestExtents* extents, const VexArchInfo* host_info,
                          IRType guest_word, IRType host_word)
{
    struct pending_count pending = {0, {0, 0}};
    int is64 = guest_word == Ity_I64;
    const IRStmt* mark = NULL;
    IRSB* out;
    Int i;

    (void)closure;
    (void)layout;
    (void)extents;
    (void)host_info;
    (void)host_word;

    out = deepCopyIRSBExceptStmts(in);
    for (i = 0; i < in->stmts_used; ++i) {
        IRStmt* st = in->stmts[i];
        if (st->tag == Ist_IMark) {
            add_pending(out, &pending);
            classify_instruction(st, is64, &pending);
            mark = st;
        } else if (st->tag == Ist_Exit && !is_fault(st->Ist.Exit.jk)) {
            add_pending(out, &pending);
        } else if (st->tag == Ist_Exit && st->Ist.Exit.jk == Ijk_MapFail && !is64 && mark != NULL &&
                   has_flat_segment_override(mark)) {
            add_failure_report(out, (void*)&report_segment_fault, "opcensus_report_segment_fault",
                               mkIRExpr_HWord((HWord)mark->Ist.IMark.addr), st->Ist.Exit.guard);
        }
        addStmtToIRSB(out, st);
    }
    add_pending(out, &pending);

    /* Reached only when the undecodable instruction is about to raise its
     * SIGILL, never merely because it was translated. */
    if (in->jumpkind == Ijk_NoDecode)
        add_failure_report(out, (void*)&report_nodecode, "opcensus_report_nodecode", in->next, NULL);
    return out;
}
