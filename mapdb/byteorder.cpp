/*
 * Reverses the bytes of 2, 3 and 4 byte values, in place or by value, and reports two fixed facts
 * about the build.
 */
#include "mapdb/byteorder.h"

#include <utility>

int IsLittleEndianHost() {
    return 1;
}

int Is3DDataPresent() {
    return 0;
}

void SwapBytes16(void* p) {
    uint8_t* b = static_cast<uint8_t*>(p);
    std::swap(b[0], b[1]);
}

void SwapBytes32(void* p) {
    uint8_t* b = static_cast<uint8_t*>(p);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void SwapBytes24(void* p) {
    uint8_t* b = static_cast<uint8_t*>(p);
    std::swap(b[0], b[2]);
}

uint32_t SwapBytes32Value(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// 0x80FF becomes 0xFF80 and is returned as -128.
int32_t SwapBytes16Value(uint16_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>((v >> 8) | (v << 8)));
}

void SwapWideString(char16_t* text) {
    if (!text) return;
    // Zero reads the same in either order, so the end is found before swapping.
    for (int i = 0; i < 4096 && text[i] != 0; ++i)
        text[i] = static_cast<char16_t>((text[i] >> 8) | (text[i] << 8));
}
