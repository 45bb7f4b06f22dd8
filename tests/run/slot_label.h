// Store words named as "Table.slot", for readable expectations and failures.
#pragma once

#include <string>

// "MemTable.eFADD32" for word 64; "word N" for a word outside the tables.
std::string slotLabel(int word);

// The word of a label such as "FPUTable.eFADDtop"; -1 when there is none.
int wordOfLabel(const std::string& label);
