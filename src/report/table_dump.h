#pragma once

// Lists every slot of the snapshot by name with its value, table by table,
// in groups of eight.
void printTables();
