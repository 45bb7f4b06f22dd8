// The name of every counter slot, table by table, in slot order: the one list
// from which both the slot index constants and the printed names are made.
#pragma once

// FPUTable: register forms (mod 11b), one row of eight per escape opcode D8..DF.
#define OPCENSUS_FPU_SLOTS(X)                                                                        \
    X(eFADDtop) X(eFMULtop) X(eFCOM) X(eFCOMP) X(eFSUBtop) X(eFSUBRtop) X(eFDIVtop) X(eFDIVRtop)     \
    X(eFLDreg) X(eFXCH) X(eFNOP) X(eFSTP) X(GroupFCHS) X(GroupFLD1) X(GroupF2XM1) X(GroupFPREM)      \
    X(UNUSED01) X(UNUSED02) X(UNUSED03) X(UNUSED04) X(UNUSED05) X(eFUCOMPP) X(UNUSED06) X(UNUSED07)  \
    X(UNUSED10) X(UNUSED11) X(UNUSED12) X(UNUSED13) X(GroupFENI) X(UNUSED14) X(UNUSED15) X(UNUSED16) \
    X(eFADDreg) X(eFMULreg) X(eFCOM2) X(eFCOMP2) X(eFSUBRreg) X(eFSUBreg) X(eFDIVRreg) X(eFDIVreg)   \
    X(eFFREE) X(eFXCH2) X(eFST) X(eFSTP2) X(eFUCOM) X(eFUCOMP) X(UNUSED20) X(UNUSED21)               \
    X(eFADDPreg) X(eFMULPreg) X(eFCOMP3) X(eFCOMPP) X(eFSUBRPreg) X(eFSUBPreg) X(eFDIVRPreg)         \
    X(eFDIVPreg)                                                                                     \
    X(eFFREE2) X(eFXCH3) X(eFSTP3) X(eFSTP4) X(eFSTSWax) X(UNUSED30) X(UNUSED31) X(UNUSED32)

// MemTable: memory forms (mod other than 11b), same rows.
#define OPCENSUS_MEM_SLOTS(X)                                                                        \
    X(eFADD32) X(eFMUL32) X(eFCOM32) X(eFCOMP32) X(eFSUB32) X(eFSUBR32) X(eFDIV32) X(eFDIVR32)       \
    X(eFLD32) X(UNUSED01) X(eFST32) X(eFSTP32) X(eFLDENV) X(eFLDCW) X(eFSTENV) X(eFSTCW)             \
    X(eFIADD32) X(eFIMUL32) X(eFICOM32) X(eFICOMP32) X(eFISUB32) X(eFISUBR32) X(eFIDIV32)            \
    X(eFIDIVR32)                                                                                     \
    X(eFILD32) X(UNUSED02) X(eFIST32) X(eFISTP32) X(UNUSED03) X(eFLD80) X(UNUSED04) X(eFSTP80)       \
    X(eFADD64) X(eFMUL64) X(eFCOM64) X(eFCOMP64) X(eFSUB64) X(eFSUBR64) X(eFDIV64) X(eFDIVR64)       \
    X(eFLD64) X(UNUSED05) X(eFST64) X(eFSTP64) X(eFRSTOR) X(UNUSED06) X(eFSAVE) X(eFSTSW)            \
    X(eFIADD16) X(eFIMUL16) X(eFICOM16) X(eFICOMP16) X(eFISUB16) X(eFISUBR16) X(eFIDIV16)            \
    X(eFIDIVR16)                                                                                     \
    X(eFILD16) X(UNUSED07) X(eFIST16) X(eFISTP16) X(eFBLD) X(eFILD64) X(eFBSTP) X(eFISTP64)

// The 8-slot tables that break down the grouped register forms.
#define OPCENSUS_FLD1_SLOTS(X) \
    X(eFLD1) X(eFLDL2T) X(eFLDL2E) X(eFLDPI) X(eFLDLG2) X(eFLDLN2) X(eFLDZ) X(UNUSED01)
#define OPCENSUS_F2XM1_SLOTS(X) \
    X(eF2XM1) X(eFYL2X) X(eFPTAN) X(eFPATAN) X(eFXTRACT) X(eFPREM1) X(eFDECSTP) X(eFINCSTP)
#define OPCENSUS_FCHS_SLOTS(X) \
    X(eFCHS) X(eFABS) X(UNUSED01) X(UNUSED02) X(eFTST) X(eFXAM) X(UNUSED03) X(UNUSED04)
#define OPCENSUS_FPREM_SLOTS(X) \
    X(eFPREM) X(eFYL2XP1) X(eFSQRT) X(eFSINCOS) X(eFRNDINT) X(eFSCALE) X(eFSIN) X(eFCOS)
#define OPCENSUS_FENI_SLOTS(X) \
    X(eFENI) X(eFDISI) X(eFCLEX) X(eFINIT) X(eFSETPM) X(UNUSED01) X(UNUSED02) X(UNUSED03)

// Every table, in table order: its name, its slot list and its first word in the store.
#define OPCENSUS_TABLES(X)                                          \
    X(FPUTable, OPCENSUS_FPU_SLOTS, OPCENSUS_FPU_TABLE_WORD)        \
    X(MemTable, OPCENSUS_MEM_SLOTS, OPCENSUS_MEM_TABLE_WORD)        \
    X(Fld1Table, OPCENSUS_FLD1_SLOTS, OPCENSUS_FLD1_TABLE_WORD)     \
    X(F2xm1Table, OPCENSUS_F2XM1_SLOTS, OPCENSUS_F2XM1_TABLE_WORD)  \
    X(FchsTable, OPCENSUS_FCHS_SLOTS, OPCENSUS_FCHS_TABLE_WORD)     \
    X(FpremTable, OPCENSUS_FPREM_SLOTS, OPCENSUS_FPREM_TABLE_WORD)  \
    X(FeniTable, OPCENSUS_FENI_SLOTS, OPCENSUS_FENI_TABLE_WORD)
