// A layer file of the kit made into the widest index a page allows: levels 3..7 each list
// `records` page records of one page 3,103 columns wide (one sub-block a cell, a single row
// inside the page's 24,832 bytes though the record claims 32,767), every `dataEvery`-th cell
// with a block; the pages' corner is the world's middle, so that most of a page lies east of the
// world. A listing walks 3,103 columns in each of those pages; a lookup that added up the sizes
// before its column again made that walk quadratic.
#pragma once

#include "platform/le_bytes.h"
#include "tools/mapkit/map_writer.h"

#include <cstdint>
#include <cstring>

constexpr int32_t kWidePageColumns = 3103; // (24,832 - 8) / 8
constexpr uint32_t kWidePageBytes = 8 + uint32_t(kWidePageColumns) * 8;

// The file's block table lies at 64 (the kit's layout); its level-2 record is kept.
inline Bytes WithWidePages(Bytes file, int32_t records, int32_t dataEvery) {
    constexpr uint32_t kTable = KIT_LAYER_HEADER_BYTES;
    if (file.size() < kTable + 256 || records < 1 || records > 384) return file;
    const uint32_t pageAt = uint32_t(file.size());
    file.resize(pageAt + kWidePageBytes, 0);
    uint8_t* page = file.data() + pageAt;
    PutLe32(page + 4, KIT_LAYER_HEADER_BYTES); // every block from the header on
    for (int32_t c = 0; c < kWidePageColumns; c += dataEvery) {
        PutLe32(page + 8 + 8 * uint32_t(c), 1);
        PutLe32(page + 8 + 8 * uint32_t(c) + 4, 1);
    }
    const uint32_t tableAt = uint32_t(file.size());
    file.resize(tableAt + uint32_t(records) * 36, 0);
    for (int32_t i = 0; i < records; ++i) {
        uint8_t* r = file.data() + tableAt + 36 * uint32_t(i);
        PutLe32(r, 7); // one key: every record reads the one page
        PutLe16(r + 20, uint16_t(kWidePageColumns));
        PutLe16(r + 22, 32767);
        r[24] = 1;
        PutLe32(r + 28, pageAt);
        PutLe32(r + 32, kWidePageBytes);
    }
    // The level-2 record first, then levels 3..7 over the one table.
    uint8_t* levels = file.data() + kTable;
    const int32_t count = GetLeI32(levels);
    int32_t kept = 0;
    for (int32_t i = 0; i < count && i < 7; ++i)
        if (GetLeI16(levels + 4 + 32 * i) == 2) {
            std::memmove(levels + 4, levels + 4 + 32 * i, 32);
            kept = 1;
            break;
        }
    for (int32_t level = 3; level <= 7; ++level) {
        uint8_t* r = levels + 4 + 32 * (kept + level - 3);
        std::memset(r, 0, 32);
        PutLe16(r, uint16_t(level));
        PutLe16(r + 2, uint16_t(records));
        PutLe32(r + 8, tableAt);
        PutLe32(r + 12, uint32_t(records) * 36);
    }
    PutLe32(levels, uint32_t(kept + 5));
    return file;
}
