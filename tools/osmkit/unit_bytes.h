// Card kit: the byte-level helpers the road unit writers share (little-endian fields, the unit
// header, unit-relative point values of a cell level).
#pragma once

#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "tools/mapkit/map_writer.h"

#include <cstdint>
#include <cstdlib>

namespace kitunits {

constexpr uint32_t kHeaderBytes = 128;

inline void P32(Bytes& b, uint32_t at, uint32_t v) {
    PutLe32(b.data() + at, v);
}
inline void P16(Bytes& b, uint32_t at, uint16_t v) {
    PutLe16(b.data() + at, v);
}
inline uint32_t Align4(uint32_t n) {
    return (n + 3) & ~3u;
}

inline void UnitHeader(Bytes& u, int32_t kind, int32_t cell) {
    int32_t x0, y0, x1, y1;
    CellRect(cell, &x0, &y0, &x1, &y1);
    P32(u, 0, uint32_t(kind) | uint32_t(CellLevel(cell)) << 8 | uint32_t('U') << 24);
    P32(u, 4, uint32_t(x0));
    P32(u, 8, uint32_t(y0));
    P32(u, 12, uint32_t(x1));
    P32(u, 16, uint32_t(y1));
    P16(u, 46, uint16_t(kHeaderBytes));
    P32(u, 28, kHeaderBytes);
}

// The record scales of a cell level, as the map reader derives them.
inline void LevelScales(int32_t level, int32_t* scaleX, int32_t* scaleY, int32_t* shift) {
    int32_t w, h;
    CellSizeAtLevel(level, &w, &h);
    double s = double(w > h ? w : h) / 65535.0;
    *shift = 0;
    while (s < 9000.0)
        s *= 2, ++*shift;
    *scaleX = int32_t((int64_t(w) << *shift) / 65535);
    *scaleY = int32_t((int64_t(h) << *shift) / 65535);
}

// The kit's inverse of DecodeRecordPoint.
// `edge`: the far edge may stand for v (not for a box's low corner, which must stay below).
inline uint16_t Relative(int32_t v, int32_t origin, int32_t far, int32_t scale, int32_t shift,
                         bool edge = true) {
    if (v >= far) return 0xFFFF;
    int64_t r = ((int64_t(v - origin) << shift) + scale / 2) / scale;
    if (r < 0) r = 0;
    if (r > 65534) r = 65534;
    // Round to the value that decodes nearest.
    auto decode = [&](int64_t q) { return origin + ((int64_t(scale) * q) >> shift); };
    for (int64_t q : {r - 1, r + 1})
        if (q >= 0 && q <= 65534 && std::llabs(decode(q) - v) < std::llabs(decode(r) - v)) r = q;
    // The floored scale leaves a few units below the far edge that only the edge itself is near.
    if (edge && far - v < std::llabs(decode(r) - v)) return 0xFFFF;
    return uint16_t(r);
}

} // namespace kitunits
