// Checks before the engines open their data: the card can be written and the data the program
// cannot run without is there. Also a small trace writer kept for diagnosis.
#pragma once

#include <cstdint>

// The program file's folder, cut after its last backslash (which stays), in GBK.
char* GetProgramFolderNarrow(char* out);
// kind 1 a file, 0 a folder (only the message differs). 1 when "<folder>\<name>" exists;
// otherwise the message naming it, and 0.
int32_t CheckPathExists(const char* folder, const char16_t* name, int32_t kind);
// 1 when every required item exists; else 0 after the message of the first missing one.
int32_t CheckRequiredFiles();
// 0 when the card takes the one-byte write test, else 1 after its message.
int32_t CheckStorageWritable();
void AppendDebugTrace(const char* text);
// The next trace line is a run's first again (a library loaded anew starts that way).
void ResetDebugTrace();
