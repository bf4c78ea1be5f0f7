// Card kit: a little-endian field of bytes already laid out, as the writers set them.
#pragma once

#include "platform/le_bytes.h"
#include "tools/mapkit/map_writer.h"

#include <cstddef>
#include <cstdint>

inline void KitPut16(Bytes& b, size_t at, uint16_t v) {
    PutLe16(b.data() + at, v);
}
inline void KitPut32(Bytes& b, size_t at, uint32_t v) {
    PutLe32(b.data() + at, v);
}
