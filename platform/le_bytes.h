// Little-endian fields of file formats, read and written byte by byte (never by casting).
#pragma once

#include <cstdint>

// Converts between little-endian bytes and 16- or 32-bit integers with shifts, so the host's byte
// order and the pointer's alignment do not matter: bytes 34 12 read as 0x1234.
inline uint16_t GetLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetLe32(const uint8_t* p) {
    // Widened before shifting, because a byte of 0x80 or more shifted by 24 does not fit a signed
    // int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t GetLeI16(const uint8_t* p) {
    return static_cast<int16_t>(GetLe16(p));
}
// Bytes FF FF FF FF read as -1.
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
