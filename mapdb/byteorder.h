// Byte order of stored words and facts about the host. The host is little-endian; readers
// swap only when IsLittleEndianHost returns 0.
#pragma once

#include <cstdint>

int IsLittleEndianHost();
int Is3DDataPresent(); // this build carries no 3D model data
void SwapBytes16(void* p);
void SwapBytes32(void* p);
void SwapBytes24(void* p); // exchanges bytes 0 and 2
uint32_t SwapBytes32Value(uint32_t v);
int32_t SwapBytes16Value(uint16_t v); // sign-extended
void SwapWideString(char16_t* text);  // up to a zero unit, at most 4,096 units

#include "platform/le_bytes.h"
