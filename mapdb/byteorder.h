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

// Little-endian field access for file formats.
inline uint16_t GetLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t GetLeI16(const uint8_t* p) {
    return static_cast<int16_t>(GetLe16(p));
}
inline int32_t GetLeI32(const uint8_t* p) {
    return static_cast<int32_t>(GetLe32(p));
}
inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
