// Map-pool blocks for records that hold pointers: the pool hands out 4-byte aligned blocks, so
// such a record is placed at the first 8-byte boundary of a block 4 bytes larger. The block
// itself is what goes back to MapFree.
#pragma once

#include "mapdb/map_instance.h"

#include <cstdint>

inline void* AllocAligned(uint32_t size, void** block) {
    *block = MapAlloc(size + 4);
    if (*block == nullptr) return nullptr;
    auto at = reinterpret_cast<uintptr_t>(*block);
    return reinterpret_cast<void*>((at + 7) & ~uintptr_t(7));
}
