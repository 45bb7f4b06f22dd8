// The classification of instruction bytes into store words, against the x87
// opcode map written out slot by slot.
#include "classify/x87_classify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slot_label.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The labels of the words the bytes count in, in the classifier's order.
std::vector<std::string> classify(const Bytes& bytes, bool is64, unsigned length)
{
    unsigned short words[OPCENSUS_X87_MAX_WORDS] = {0xFFFF, 0xFFFF};
    const int count = opcensus_classify_x87(bytes.data(), length, is64 ? 1 : 0, words);
    std::vector<std::string> labels;
    for (int i = 0; i < count; ++i)
        labels.push_back(slotLabel(words[i]));
    return labels;
}

std::vector<std::string> classify(const Bytes& bytes, bool is64)
{
    return classify(bytes, is64, static_cast<unsigned>(bytes.size()));
}

struct OpcodeRow {
    unsigned char opcode;
    const char* registerForms[8];  // FPUTable slot of mod 11b, by reg field
    const char* memoryForms[8];    // MemTable slot of the other mods, by reg field
};

const OpcodeRow kOpcodeMap[] = {
    {0xD8,
     {"eFADDtop", "eFMULtop", "eFCOM", "eFCOMP", "eFSUBtop", "eFSUBRtop", "eFDIVtop", "eFDIVRtop"},
     {"eFADD32", "eFMUL32", "eFCOM32", "eFCOMP32", "eFSUB32", "eFSUBR32", "eFDIV32", "eFDIVR32"}},
    {0xD9,
     {"eFLDreg", "eFXCH", "eFNOP", "eFSTP", "GroupFCHS", "GroupFLD1", "GroupF2XM1", "GroupFPREM"},
     {"eFLD32", "UNUSED01", "eFST32", "eFSTP32", "eFLDENV", "eFLDCW", "eFSTENV", "eFSTCW"}},
    {0xDA,
     {"UNUSED01", "UNUSED02", "UNUSED03", "UNUSED04", "UNUSED05", "eFUCOMPP", "UNUSED06", "UNUSED07"},
     {"eFIADD32", "eFIMUL32", "eFICOM32", "eFICOMP32", "eFISUB32", "eFISUBR32", "eFIDIV32", "eFIDIVR32"}},
    {0xDB,
     {"UNUSED10", "UNUSED11", "UNUSED12", "UNUSED13", "GroupFENI", "UNUSED14", "UNUSED15", "UNUSED16"},
     {"eFILD32", "UNUSED02", "eFIST32", "eFISTP32", "UNUSED03", "eFLD80", "UNUSED04", "eFSTP80"}},
    {0xDC,
     {"eFADDreg", "eFMULreg", "eFCOM2", "eFCOMP2", "eFSUBRreg", "eFSUBreg", "eFDIVRreg", "eFDIVreg"},
     {"eFADD64", "eFMUL64", "eFCOM64", "eFCOMP64", "eFSUB64", "eFSUBR64", "eFDIV64", "eFDIVR64"}},
    {0xDD,
     {"eFFREE", "eFXCH2", "eFST", "eFSTP2", "eFUCOM", "eFUCOMP", "UNUSED20", "UNUSED21"},
     {"eFLD64", "UNUSED05", "eFST64", "eFSTP64", "eFRSTOR", "UNUSED06", "eFSAVE", "eFSTSW"}},
    {0xDE,
     {"eFADDPreg", "eFMULPreg", "eFCOMP3", "eFCOMPP", "eFSUBRPreg", "eFSUBPreg", "eFDIVRPreg", "eFDIVPreg"},
     {"eFIADD16", "eFIMUL16", "eFICOM16", "eFICOMP16", "eFISUB16", "eFISUBR16", "eFIDIV16", "eFIDIVR16"}},
    {0xDF,
     {"eFFREE2", "eFXCH3", "eFSTP3", "eFSTP4", "eFSTSWax", "UNUSED30", "UNUSED31", "UNUSED32"},
     {"eFILD16", "UNUSED07", "eFIST16", "eFISTP16", "eFBLD", "eFILD64", "eFBSTP", "eFISTP64"}},
};

// The grouped register forms: FPUTable group slot, then the 8-slot table by ModR/M & 7.
struct GroupRow {
    unsigned char opcode;
    unsigned char firstModrm;
    const char* group;
    const char* table;
    const char* slots[8];
};

const GroupRow kGroups[] = {
    {0xD9, 0xE0, "GroupFCHS", "FchsTable",
     {"eFCHS", "eFABS", "UNUSED01", "UNUSED02", "eFTST", "eFXAM", "UNUSED03", "UNUSED04"}},
    {0xD9, 0xE8, "GroupFLD1", "Fld1Table",
     {"eFLD1", "eFLDL2T", "eFLDL2E", "eFLDPI", "eFLDLG2", "eFLDLN2", "eFLDZ", "UNUSED01"}},
    {0xD9, 0xF0, "GroupF2XM1", "F2xm1Table",
     {"eF2XM1", "eFYL2X", "eFPTAN", "eFPATAN", "eFXTRACT", "eFPREM1", "eFDECSTP", "eFINCSTP"}},
    {0xD9, 0xF8, "GroupFPREM", "FpremTable",
     {"eFPREM", "eFYL2XP1", "eFSQRT", "eFSINCOS", "eFRNDINT", "eFSCALE", "eFSIN", "eFCOS"}},
    {0xDB, 0xE0, "GroupFENI", "FeniTable",
     {"eFENI", "eFDISI", "eFCLEX", "eFINIT", "eFSETPM", "UNUSED01", "UNUSED02", "UNUSED03"}},
};

bool isGrouped(unsigned char opcode, unsigned char modrm)
{
    return (opcode == 0xD9 && modrm >= 0xE0) || (opcode == 0xDB && modrm >= 0xE0 && modrm <= 0xE7);
}

// Every ModR/M byte of every escape opcode, in both modes: the register forms
// count in their FPUTable slot (grouped ones are checked below), the memory
// forms in their MemTable slot whatever the addressing, and bytes after the
// ModR/M byte (SIB, displacement) change nothing.
TEST(X87Classify, EveryModrmOfEveryEscapeOpcodeCountsInItsSlot)
{
    for (const OpcodeRow& row : kOpcodeMap) {
        for (int modrm = 0; modrm < 256; ++modrm) {
            const int reg = (modrm >> 3) & 7;
            const bool registerForm = modrm >= 0xC0;
            if (registerForm && isGrouped(row.opcode, static_cast<unsigned char>(modrm)))
                continue;
            const std::string expected = registerForm ? std::string("FPUTable.") + row.registerForms[reg]
                                                      : std::string("MemTable.") + row.memoryForms[reg];
            const Bytes bytes = {row.opcode, static_cast<unsigned char>(modrm), 0x24, 0x11, 0x22, 0x33, 0x44};
            for (bool is64 : {true, false}) {
                SCOPED_TRACE(testing::Message() << std::hex << int(row.opcode) << " " << modrm << " is64=" << is64);
                EXPECT_EQ(classify(bytes, is64), std::vector<std::string>{expected});
            }
        }
    }
}

TEST(X87Classify, GroupedEncodingsCountTwice)
{
    for (const GroupRow& row : kGroups) {
        for (int index = 0; index < 8; ++index) {
            const Bytes bytes = {row.opcode, static_cast<unsigned char>(row.firstModrm + index)};
            const std::vector<std::string> expected = {std::string("FPUTable.") + row.group,
                                                       std::string(row.table) + "." + row.slots[index]};
            for (bool is64 : {true, false}) {
                SCOPED_TRACE(testing::Message() << std::hex << int(bytes[0]) << " " << int(bytes[1]));
                EXPECT_EQ(classify(bytes, is64), expected);
            }
        }
    }
    // The other register forms of D9 and DB do not count twice.
    EXPECT_EQ(classify({0xD9, 0xD0}, true), std::vector<std::string>{"FPUTable.eFNOP"});
    EXPECT_EQ(classify({0xDB, 0xE8}, true), std::vector<std::string>{"FPUTable.UNUSED14"});
    EXPECT_EQ(classify({0xDB, 0x20}, true), std::vector<std::string>{"MemTable.UNUSED03"});
    EXPECT_EQ(classify({0xD9, 0x20}, true), std::vector<std::string>{"MemTable.eFLDENV"});
}

// Encodings added to the x87 set after the tables were drawn count in the UNUSED slots they select.
TEST(X87Classify, LaterEncodingsCountInTheSlotsTheySelect)
{
    const struct {
        const char* name;
        Bytes bytes;
        const char* slot;
    } cases[] = {
        {"FCMOVB", {0xDA, 0xC1}, "FPUTable.UNUSED01"},   {"FCMOVE", {0xDA, 0xC9}, "FPUTable.UNUSED02"},
        {"FCMOVBE", {0xDA, 0xD1}, "FPUTable.UNUSED03"},  {"FCMOVU", {0xDA, 0xD9}, "FPUTable.UNUSED04"},
        {"FCMOVNB", {0xDB, 0xC1}, "FPUTable.UNUSED10"},  {"FCMOVNE", {0xDB, 0xC9}, "FPUTable.UNUSED11"},
        {"FCMOVNBE", {0xDB, 0xD1}, "FPUTable.UNUSED12"}, {"FCMOVNU", {0xDB, 0xD9}, "FPUTable.UNUSED13"},
        {"FUCOMI", {0xDB, 0xE9}, "FPUTable.UNUSED14"},   {"FCOMI", {0xDB, 0xF1}, "FPUTable.UNUSED15"},
        {"FUCOMIP", {0xDF, 0xE9}, "FPUTable.UNUSED30"},  {"FCOMIP", {0xDF, 0xF1}, "FPUTable.UNUSED31"},
        {"FISTTP m32", {0xDB, 0x08}, "MemTable.UNUSED02"}, {"FISTTP m64", {0xDD, 0x08}, "MemTable.UNUSED05"},
        {"FISTTP m16", {0xDF, 0x08}, "MemTable.UNUSED07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classify(c.bytes, true), std::vector<std::string>{c.slot});
        EXPECT_EQ(classify(c.bytes, false), std::vector<std::string>{c.slot});
    }
}

TEST(X87Classify, PrefixesAreSkippedAndRexOnlyIn64BitCode)
{
    const std::vector<std::string> fld1 = {"FPUTable.GroupFLD1", "Fld1Table.eFLD1"};
    const std::vector<std::string> none;
    const struct {
        const char* name;
        Bytes bytes;
        bool is64;
        std::vector<std::string> expected;
    } cases[] = {
        {"every legacy prefix", {0x66, 0x67, 0xF0, 0xF2, 0xF3, 0x2E, 0x36, 0x3E, 0x26, 0x64, 0x65, 0xD9, 0xE8}, false, fld1},
        {"every legacy prefix, 64-bit", {0x66, 0x67, 0xF0, 0xF2, 0xF3, 0x2E, 0x36, 0x3E, 0x26, 0x64, 0x65, 0xD9, 0xE8}, true, fld1},
        {"REX", {0x40, 0xD9, 0xE8}, true, fld1},
        {"REX.WRXB", {0x4F, 0xD9, 0xE8}, true, fld1},
        {"REX.W memory form", {0x48, 0xDD, 0x00}, true, {"MemTable.eFLD64"}},
        {"REX.B selects no other slot", {0x41, 0xD8, 0xC1}, true, {"FPUTable.eFADDtop"}},
        {"legacy then REX", {0x66, 0x41, 0xD9, 0xEE}, true, {"FPUTable.GroupFLD1", "Fld1Table.eFLDZ"}},
        {"REX then legacy", {0x40, 0x66, 0xD9, 0xE8}, true, fld1},
        {"two REX", {0x48, 0x41, 0xDC, 0x38}, true, {"MemTable.eFDIVR64"}},
        // In 32-bit code 40h-4Fh are INC and DEC, instructions of their own.
        {"40h in 32-bit code", {0x40, 0xD9, 0xE8}, false, none},
        {"48h in 32-bit code", {0x48, 0xD9, 0xE8}, false, none},
        {"legacy then 41h in 32-bit code", {0x66, 0x41, 0xD9, 0xEE}, false, none},
        // Fourteen prefixes, opcode and ModR/M: 16 bytes, past the longest instruction.
        {"too long", {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0xD9, 0xE8}, true, none},
        {"thirteen prefixes fit", {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0xD9, 0xE8}, true, fld1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classify(c.bytes, c.is64), c.expected);
    }
}

TEST(X87Classify, FwaitAndOtherInstructionsCountNothing)
{
    const Bytes cases[] = {
        {0x9B},                    // FWAIT
        {0x9B, 0xDF, 0xE0},        // FWAIT, then FNSTSW AX as an instruction of its own
        {0x66, 0x9B, 0xD9, 0xE8},  // a prefix does not join FWAIT to what follows
        {0x90, 0xD9, 0xE8},        // NOP
        {0x0F, 0x05},              // SYSCALL
        {0xD7, 0xD9},              // XLAT, next to the escapes
        {0xE0, 0xD8},              // LOOPNE, just past them
        {0xC5, 0xF8, 0x77},        // VZEROUPPER: a VEX prefix is no legacy prefix
        {0x0F, 0xAE, 0x00},        // FXSAVE saves x87 state but is no escape opcode
        {0xDB},                    // an escape opcode without its ModR/M byte
    };
    for (const Bytes& bytes : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(bytes[0]) << " and " << bytes.size() - 1 << " more");
        EXPECT_TRUE(classify(bytes, true).empty());
        EXPECT_TRUE(classify(bytes, false).empty());
    }
}

// Only the given bytes are looked at: an instruction cut short before its
// ModR/M byte counts nothing, and what lies beyond the length is never read.
TEST(X87Classify, TruncatedInputCountsNothing)
{
    const Bytes fsin = {0x66, 0x48, 0xD9, 0xFE};
    const std::vector<std::vector<std::string>> expectedByLength = {
        {}, {}, {}, {}, {"FPUTable.GroupFPREM", "FpremTable.eFSIN"}};
    for (unsigned length = 0; length <= fsin.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(classify(fsin, true, length), expectedByLength[length]);
    }
    // A memory form needs no more than its ModR/M byte to be classified.
    EXPECT_EQ(classify({0xDD, 0x84, 0x24}, true, 2), std::vector<std::string>{"MemTable.eFLD64"});
    EXPECT_TRUE(classify({}, true, 0).empty());
}

}  // namespace
