/*
 * Builds the bytes of layer files, of the directory file that lists them, and of sample units.
 * Output grows by appending: a block goes to the end and its offset is kept for the table that
 * points at it, so tables follow their data. BuildLayerFile sorts cells by level, packs their
 * units and lays out blocks, pages and page tables, then fills in the level table reserved near
 * the front. BuildNavimap sums finished layer files, so those are built before it.
 * ReplaceCardMapFile renews one entry of a written directory and its check block.
 */
#include "tools/mapkit/map_writer.h"

#include "tools/mapkit/kit_bytes.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"

#include <zlib.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_map>

namespace {

// Indexed by scramble method; entry 0 is a filler, since KitScramble leaves method 0 alone.
constexpr uint32_t kSeeds[5] = {0, 0x1D872B41u, 0x2E5A3C69u, 0x3B9F1E07u, 0x4C1A7D35u};

// Returns the offset at which the block starts, as the file's tables store it.
uint32_t Append(Bytes& file, const Bytes& block) {
    uint32_t at = uint32_t(file.size());
    file.insert(file.end(), block.begin(), block.end());
    return at;
}

struct LevelGeometry {
    int32_t cellW, cellH, pageW, pageH;
};

// The level indexes kPage directly, so it must lie in 0 to 7. Page sizes are in map units, like
// the cell sizes.
LevelGeometry Geometry(int32_t level) {
    static const int32_t kPage[8][2] = {{900000, 600000},        {3600000, 2400000},
                                        {14400000, 9600000},     {54000000, 36000000},
                                        {216000000, 144000000},  {432000000, 288000000},
                                        {1296000000, 576000000}, {1296000000, 576000000}};
    LevelGeometry g{};
    CellSizeAtLevel(level, &g.cellW, &g.cellH);
    g.pageW = kPage[level][0];
    g.pageH = kPage[level][1];
    return g;
}

// What one place of a page holds once packUnits has run: both vectors then have one entry per
// sub-block. When divided is set, the last sub-block's entry gives way to subCellTable.
struct CellBlocks {
    std::vector<Bytes> packed; // per sub-block (empty: none)
    std::vector<uint32_t> inflated;
    bool divided = false;
    Bytes subCellTable;
};

} // namespace

// XORs the block with a xorshift sequence seeded from the method and the length, so the same call
// with the same length undoes it. A method outside 1 to 4 changes nothing.
void KitScramble(uint8_t* block, uint32_t length, int32_t method) {
    if (method < 1 || method > 4) return;
    uint32_t k = kSeeds[method] ^ length;
    // Whole 4-byte words only: of a 10-byte block, bytes 0 to 7 are changed and bytes 8 and 9 stay
    // as they are.
    for (uint32_t i = 0; i + 4 <= length; i += 4) {
        k ^= k << 13;
        k ^= k >> 17;
        k ^= k << 5;
        PutLe32(block + i, GetLe32(block + i) ^ k);
    }
}

Bytes KitDeflate(const Bytes& plain, int32_t level) {
    if (level == 0) {
        // Stored blocks written directly: zlib's state for them costs more than the copy.
        Bytes out{0x78, 0x01};
        // Two header bytes, five per stored block and four of checksum. For 70000 bytes: two
        // blocks (65535 and 4465), so 70000 + 10 + 6 = 70016.
        out.reserve(plain.size() + 5 * (plain.size() / 65535 + 1) + 6);
        size_t at = 0;
        // The body runs once even for empty input, because a zlib stream needs a final block.
        do {
            const size_t n = std::min<size_t>(plain.size() - at, 65535);
            const bool last = at + n == plain.size();
            // A stored block's header: the last-block flag, the length low byte first, and the
            // length's complement.
            out.insert(out.end(), {uint8_t(last ? 1 : 0), uint8_t(n), uint8_t(n >> 8), uint8_t(~n),
                                   uint8_t(~n >> 8)});
            out.insert(out.end(), plain.begin() + ptrdiff_t(at), plain.begin() + ptrdiff_t(at + n));
            at += n;
        } while (at < plain.size());
        // The Adler-32 of the plain bytes, which zlib puts last, high byte first.
        const uLong sum = adler32(adler32(0, nullptr, 0), plain.data(), uInt(plain.size()));
        out.insert(out.end(),
                   {uint8_t(sum >> 24), uint8_t(sum >> 16), uint8_t(sum >> 8), uint8_t(sum)});
        return out;
    }
    // One compressor a thread and level, reset for each block: compress2's set-up and freeing
    // of its 256 KiB state per block was most of a card's writing under the sanitizers. A reset
    // stream writes the very bytes a fresh one does.
    struct Deflater {
        z_stream z{};
        bool ready = false;
        int32_t level = 0;
        ~Deflater() {
            if (ready) deflateEnd(&z);
        }
    };
    thread_local Deflater d;
    // The level is fixed by deflateInit, so another level ends the old stream and starts a new
    // one; the same level takes the cheaper reset below.
    if (!d.ready || d.level != level) {
        if (d.ready) deflateEnd(&d.z);
        d.z = z_stream{};
        d.ready = deflateInit(&d.z, level) == Z_OK;
        if (!d.ready) return {};
        d.level = level;
    } else if (deflateReset(&d.z) != Z_OK) {
        return {};
    }
    // zlib counts input and output in 32-bit fields; half the range leaves room for
    // compressBound's margin as well.
    if (plain.size() > UINT32_MAX / 2) return {};
    Bytes out(compressBound(uLong(plain.size())));
    d.z.next_in = const_cast<Bytef*>(plain.data());
    d.z.avail_in = uInt(plain.size());
    d.z.next_out = out.data();
    d.z.avail_out = uInt(out.size());
    // The buffer has compressBound's size, so one call with Z_FINISH is enough to end the stream;
    // anything else is a failure, given as empty bytes.
    if (deflate(&d.z, Z_FINISH) != Z_STREAM_END) return {};
    out.resize(d.z.total_out);
    return out;
}

// Deflates first and scrambles second. The scramble is seeded with the packed length, so undoing
// it takes the exact size that the tables store.
Bytes KitPackBlock(const Bytes& plain, int32_t method, int32_t level) {
    Bytes b = KitDeflate(plain, level);
    KitScramble(b.data(), uint32_t(b.size()), method);
    return b;
}

namespace {

// Each unit packed (an empty one stays empty), by up to four threads when there is enough to
// share: a block's bytes depend on its unit alone, so the file is the same whatever the threads.
// The map compiler's level-9 deflate of its layers was a fifth of a large card's compile.
std::vector<Bytes> PackAll(const std::vector<const Bytes*>& units, size_t bytes, int32_t method,
                           int32_t level) {
    // Sized before the threads start: each writes only the slots whose index it drew, so the
    // vector needs no lock.
    std::vector<Bytes> out(units.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        // fetch_add hands out each index once, so a thread that drew small units simply comes back
        // for more.
        for (size_t i; (i = next.fetch_add(1)) < units.size();)
            if (!units[i]->empty()) out[i] = KitPackBlock(*units[i], method, level);
    };
    // Counts the processors this process may run on, not those of the machine; one if the call
    // fails.
    cpu_set_t cpus;
    const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    // A thread's start costs more than deflating a small file's units: a fuzz target's layers
    // and the tests' small cards are packed by the caller alone.
    const int threads = level == 0 || bytes < (size_t(1) << 20) ? 1 : std::clamp(usable, 1, 4);
    std::vector<std::thread> helpers;
    // Starts at 1 because the caller works too: with six usable processors threads is 4, so three
    // helpers start.
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    // The helpers use this function's locals by reference, so they must end before it returns.
    for (std::thread& t : helpers)
        t.join();
    return out;
}

} // namespace

// Sums the first 64 bytes and the 64 before each seventh of the file, and keeps the low 16 bits.
// For 700 bytes the windows are 0 to 63, 36 to 99, 136 to 199 and so on up to 636 to 699. Bytes in
// overlapping windows count again: a file under 64 bytes is summed whole eight times.
uint16_t KitSampledSum(const Bytes& file) {
    uint64_t size = file.size();
    uint32_t sum = 0;
    auto add = [&](uint64_t at) {
        for (uint64_t i = at; i < at + 64 && i < size; ++i)
            sum += file[i];
    };
    add(0);
    for (int k = 6; k >= 0; --k) {
        // The two forms round differently, so the size decides the result. At 706 bytes and k = 6
        // the second gives 706 - 605 = 101, where the first would give 706 - 600 = 106.
        uint64_t end = size > 300000000u ? size - (size / 7) * k : size - uint64_t(k) * size / 7;
        add(end >= 64 ? end - 64 : 0);
    }
    return uint16_t(sum & 0xFFFF);
}

// Returns the layer file's bytes and, if layout is given, resets it and records where the parts
// landed. The order in the file is header, room for the level table, then per level its blocks,
// pages and page tables.
Bytes BuildLayerFile(const KitLayerSpec& spec, KitLayerLayout* layout) {
    KitLayerLayout local;
    KitLayerLayout& lay = layout != nullptr ? *layout : local;
    lay = KitLayerLayout{};
    const int32_t sb = spec.subBlocks;
    const uint32_t tableAt = std::max(spec.blockTableAt, KIT_LAYER_HEADER_BYTES);
    lay.blockTable = tableAt;
    // The 256 bytes hold the level table, written at the end. Levels 2 to 7 give at most six
    // records, so it needs at most 4 + 6 * 32 = 196.
    Bytes file(tableAt + 256, 0);
    // Room for the units and their pages up front: a fuzz target builds a file per input, and
    // each regrowth copies all of it.
    size_t unitBytes = 0;
    for (const KitCell& c : spec.cells)
        for (const Bytes& u : c.units)
            unitBytes += u.size() + 16;
    // And for the page of each cell's level (a cell's own page at most; a level-1 cell lies in
    // its level-2 parent's).
    size_t pageBytes = 0;
    for (const KitCell& c : spec.cells) {
        const LevelGeometry g = Geometry(std::max(CellLevel(c.id), 2));
        if (g.cellW > 0 && g.cellH > 0)
            pageBytes += size_t(g.pageH / g.cellH) * (8 + size_t(g.pageW / g.cellW) * sb * 8);
    }
    file.reserve(file.size() + unitBytes + pageBytes + 16384);
    std::memcpy(file.data(), "PXDL", 4);
    KitPut32(file, 4, KIT_VERSION);
    KitPut32(file, 8, 0); // the header word the guidance set-up reads
    KitPut32(file, 12, spec.role);

    // Cells by level, level-1 cells under their level-2 parent.
    std::map<int32_t, std::map<int32_t, const KitCell*>> byLevel;  // level -> id -> cell
    std::map<int32_t, std::map<int32_t, const KitCell*>> children; // parent -> id -> cell
    for (const KitCell& c : spec.cells) {
        int32_t level = CellLevel(c.id);
        if (level == 1) {
            int32_t parent = ParentCellOf(c.id);
            children[parent][c.id] = &c;
            // An absent parent gets a null entry so that its page is still laid out and can hold
            // the sub-cell table. If the parent comes later in the spec, its own entry replaces
            // the null.
            if (!byLevel[2].count(parent)) byLevel[2][parent] = nullptr;
        } else if (level >= 2 && level <= 7) {
            // A later cell with the same id replaces the earlier one; cells of levels outside 1 to
            // 7 are dropped.
            byLevel[level][c.id] = &c;
        }
    }
    struct LevelRecord {
        int32_t level, count;
        uint32_t offset, size;
    };
    std::vector<LevelRecord> levels;

    // The units the layout packs (a divided level-2 cell's last one is its sub-cell table),
    // deflated up front on the cores this process may use (PackAll).
    std::vector<const Bytes*> toPack;
    for (const auto& [level, cells] : byLevel)
        for (const auto& [id, c] : cells) {
            // A divided cell gives up its last sub-block to the sub-cell table, so its own units
            // stop at sb - 1. The same limit is applied in writePage.
            const bool divided = level == 2 && children.count(id);
            if (c != nullptr)
                for (int32_t s = 0; s < (divided ? sb - 1 : sb) && s < int32_t(c->units.size());
                     ++s)
                    toPack.push_back(&c->units[size_t(s)]);
            if (divided)
                for (const auto& [childId, child] : children[id])
                    for (int32_t s = 0; s < sb && s < int32_t(child->units.size()); ++s)
                        toPack.push_back(&child->units[size_t(s)]);
        }
    std::vector<Bytes> prepacked = PackAll(toPack, unitBytes, spec.method, spec.deflateLevel);
    // Keyed by the unit's address, which holds because spec.cells is not changed while the file is
    // built.
    std::unordered_map<const Bytes*, size_t> packedAt;
    for (size_t i = 0; i < toPack.size(); ++i)
        packedAt.emplace(toPack[i], i);

    // Fills out for one cell from its first count units. A null cell, a missing unit or an empty
    // one leaves an empty block and size 0, which the tables show as no data.
    auto packUnits = [&](const KitCell* c, int32_t count, CellBlocks* out) {
        out->packed.assign(size_t(sb), Bytes());
        out->inflated.assign(size_t(sb), 0);
        if (c == nullptr) return;
        for (int32_t s = 0; s < count && s < int32_t(c->units.size()); ++s) {
            const Bytes& unit = c->units[size_t(s)];
            if (unit.empty()) continue;
            const auto done = packedAt.find(&unit);
            out->packed[size_t(s)] = done != packedAt.end()
                                         ? std::move(prepacked[done->second])
                                         : KitPackBlock(unit, spec.method, spec.deflateLevel);
            if (done != packedAt.end()) packedAt.erase(done); // a unit placed twice packs again
            out->inflated[size_t(s)] = uint32_t(unit.size());
        }
    };

    // Writes one page of a level and returns {offset, size}, or {0, 0} without data.
    auto writePage =
        [&](int32_t level, int32_t px0, int32_t py0,
            const std::map<int32_t, const KitCell*>& cells) -> std::pair<uint32_t, uint32_t> {
        LevelGeometry g = Geometry(level);
        int32_t cols = g.pageW / g.cellW, rows = g.pageH / g.cellH;
        // Most pages of a level hold none of the cells asked for: found before laying them out.
        const int64_t px1 = int64_t(px0) + int64_t(cols) * g.cellW;
        const int64_t py1 = int64_t(py0) + int64_t(rows) * g.cellH;
        // Tests whether a cell's rectangle overlaps the page's; edges that merely touch do not
        // count.
        if (std::none_of(cells.begin(), cells.end(), [&](const auto& cell) {
                int32_t x0, y0, x1, y1;
                CellRect(cell.first, &x0, &y0, &x1, &y1);
                return x0 < px1 && x1 > px0 && y0 < py1 && y1 > py0;
            }))
            return {0, 0};
        bool any = false;
        // Only the cells asked for: a page has a thousand places, most of them empty.
        std::map<int32_t, CellBlocks> blocks; // by place r * cols + c
        // Each cell asked for at its place in the page: the page's place (c, r) holds the cell
        // under (px0 + c * cellW, py0 + r * cellH).
        auto floorDiv = [](int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); };
        // A cell's corner need not fall on the page's grid, so its place is the one holding the
        // corner or the next. With px0 = 0, a cell width of 100 and x0 = 150, c0 is 1, but that
        // place's corner (100) lies left of the cell; place 2 (200) is inside it. For x0 = -50,
        // floorDiv gives -1 where plain division would give 0, and place 0 matches.
        for (const auto& [id, cell] : cells) {
            int32_t x0, y0, x1, y1;
            CellRect(id, &x0, &y0, &x1, &y1);
            const int64_t c0 = floorDiv(int64_t(x0) - px0, g.cellW);
            const int64_t r0 = floorDiv(int64_t(y0) - py0, g.cellH);
            for (int64_t r = r0; r <= r0 + 1; ++r)
                for (int64_t c = c0; c <= c0 + 1; ++c) {
                    // The range is tested first, so CellIdAtPoint is asked only about places of
                    // this page.
                    if (r < 0 || r >= rows || c < 0 || c >= cols ||
                        CellIdAtPoint(level, int32_t(px0 + c * g.cellW),
                                      int32_t(py0 + r * g.cellH)) != id)
                        continue;
                    any = true;
                    CellBlocks& cb = blocks[int32_t(r * cols + c)];
                    bool divided = level == 2 && children.count(id);
                    packUnits(cell, divided ? sb - 1 : sb, &cb);
                    cb.divided = divided;
                    r = r0 + 2; // found: its one place
                    break;
                }
        }
        // Overlap alone is not enough: a cell may reach into the page without holding the corner
        // of one of its places.
        if (!any) return {0, 0};
        // Kept from one page to the next: a page is mostly zeros, and fresh memory for each
        // one cost more than laying it out.
        static thread_local Bytes page;
        // Each row is 8 bytes of header, then 8 bytes (packed size, inflated size) for each
        // sub-block of each column.
        page.assign(size_t(rows) * (8 + size_t(cols) * sb * 8), 0);
        for (int32_t r = 0; r < rows; ++r) {
            // The level-1 blocks of this row's divided cells come first, outside the row.
            const auto rowBegin = blocks.lower_bound(r * cols);
            const auto rowEnd = blocks.lower_bound((r + 1) * cols);
            for (auto b = rowBegin; b != rowEnd; ++b) {
                const int32_t c = b->first - r * cols;
                CellBlocks& cb = b->second;
                if (!cb.divided) continue;
                int32_t id = CellIdAtPoint(level, px0 + c * g.cellW, py0 + r * g.cellH);
                // An 8-byte head, then size pairs for 16 children. With sb = 3 the table has 8 +
                // 16 * 3 * 8 = 392 bytes, and child 2's sub-block 1 is at 8 + (2 * 3 + 1) * 8 =
                // 64.
                cb.subCellTable.assign(8 + 16 * size_t(sb) * 8, 0);
                // The start of the children's blocks, taken before the first is appended. The
                // pairs hold sizes without offsets, so a block is found by adding up the packed
                // sizes before it; the append order must match the table's.
                KitPut32(cb.subCellTable, 4, uint32_t(file.size()));
                for (int32_t i = 0; i < 16; ++i) {
                    int32_t child = CellInParentByIndex(
                        CellIdAtPoint(1, px0 + c * g.cellW, py0 + r * g.cellH), 2, i);
                    auto it = children[id].find(child);
                    CellBlocks ch;
                    // A child absent from the spec still keeps its place in the table, with zero
                    // sizes.
                    packUnits(it == children[id].end() ? nullptr : it->second, sb, &ch);
                    for (int32_t s = 0; s < sb; ++s) {
                        uint32_t at = 8 + (uint32_t(i) * sb + s) * 8;
                        KitPut32(cb.subCellTable, at, uint32_t(ch.packed[size_t(s)].size()));
                        KitPut32(cb.subCellTable, at + 4, ch.inflated[size_t(s)]);
                        if (!ch.packed[size_t(s)].empty())
                            lay.blocks.push_back(Append(file, ch.packed[size_t(s)]));
                    }
                }
            }
            uint32_t rowAt = uint32_t(r) * (8 + uint32_t(cols) * sb * 8);
            KitPut32(page, rowAt, uint32_t(r));
            // Where this row's own blocks begin. It must be read after the level-1 blocks above
            // and before the appends below, because the row's entries carry sizes only.
            KitPut32(page, rowAt + 4, uint32_t(file.size()));
            for (auto b = rowBegin; b != rowEnd; ++b) {
                const int32_t c = b->first - r * cols;
                CellBlocks& cb = b->second;
                for (int32_t s = 0; s < sb; ++s) {
                    uint32_t at = rowAt + 8 + (uint32_t(c) * sb + s) * 8;
                    if (cb.divided && s == sb - 1) {
                        uint32_t n = uint32_t(cb.subCellTable.size());
                        // The top bit marks a sub-cell table instead of a unit. The table is
                        // stored as it is, so both sizes are n: 392 bytes give 0x80000188 and 392.
                        KitPut32(page, at, n | 0x80000000u);
                        KitPut32(page, at + 4, n);
                        lay.subCellTables.push_back(Append(file, cb.subCellTable));
                        continue;
                    }
                    if (cb.packed.empty()) continue;
                    KitPut32(page, at, uint32_t(cb.packed[size_t(s)].size()));
                    KitPut32(page, at + 4, cb.inflated[size_t(s)]);
                    if (!cb.packed[size_t(s)].empty())
                        lay.blocks.push_back(Append(file, cb.packed[size_t(s)]));
                }
            }
        }
        // The page goes in after the blocks of its rows, when its sizes and row starts are known.
        uint32_t at = Append(file, page);
        lay.pages.push_back(at);
        return {at, uint32_t(page.size())};
    };

    // Fills one 36-byte record of a page table: key, corner, columns and rows, sub-blocks, then
    // the page's offset and size. A page without data keeps its record, with both of those zero.
    auto pageRecord = [&](Bytes& table, uint32_t at, int32_t level, int32_t px0, int32_t py0,
                          std::pair<uint32_t, uint32_t> page) {
        LevelGeometry g = Geometry(level);
        KitPut32(table, at, uint32_t(PageKey(level, px0, py0)));
        KitPut32(table, at + 4, uint32_t(px0));
        KitPut32(table, at + 8, uint32_t(py0));
        KitPut16(table, at + 20, uint16_t(g.pageW / g.cellW));
        KitPut16(table, at + 22, uint16_t(g.pageH / g.cellH));
        table[at + 24] = uint8_t(sb);
        KitPut32(table, at + 28, page.first);
        KitPut32(table, at + 32, page.second);
    };

    for (auto& [level, cells] : byLevel) {
        LevelGeometry g = Geometry(level);
        if (level == 2) {
            // The map serves as a sorted set: each top-level key is listed once, in ascending
            // order.
            std::map<int32_t, bool> tops;
            for (auto& [id, c] : cells) {
                int32_t x0, y0, x1, y1;
                CellRect(id, &x0, &y0, &x1, &y1);
                tops[TopKeyAtPoint(x0, y0)] = true;
            }
            Bytes directory(tops.size() * 36, 0);
            uint32_t d = 0;
            for (auto& [top, unused] : tops) {
                int32_t tx0, ty0, tx1, ty1;
                CellRect(top == 1 ? 1 : top, &tx0, &ty0, &tx1, &ty1);
                if (top == 1) CellSizeAtLevel(6, &tx1, &ty1), tx1 += tx0, ty1 += ty0;
                Bytes table(10 * 10 * 36, 0);
                for (int32_t r = 0; r < 10; ++r)
                    for (int32_t c = 0; c < 10; ++c) {
                        int32_t px0 = tx0 + c * g.pageW, py0 = ty0 + r * g.pageH;
                        // writePage runs as an argument, so the page is in the file before its
                        // record is filled. Row 3, column 4 is record 34, at byte 1224.
                        pageRecord(table, uint32_t(r * 10 + c) * 36, 2, px0, py0,
                                   writePage(2, px0, py0, cells));
                    }
                uint32_t tableAt = Append(file, table);
                lay.pageTables.push_back(tableAt);
                // Directory records use the offsets of page records: 20 and 22 give the 10 by 10
                // grid, 28 and 32 the page table's position and size.
                KitPut32(directory, d, uint32_t(top));
                KitPut16(directory, d + 20, 10);
                KitPut16(directory, d + 22, 10);
                KitPut32(directory, d + 28, tableAt);
                KitPut32(directory, d + 32, uint32_t(table.size()));
                d += 36;
            }
            lay.topDirectory = Append(file, directory);
            lay.topDirectorySize = uint32_t(directory.size());
            levels.push_back({2, int32_t(tops.size()), lay.topDirectory, lay.topDirectorySize});
        } else {
            // Cells on the same page share a key, so each page is written once, and the records
            // come out in ascending key order.
            std::map<int32_t, std::pair<int32_t, int32_t>> pages; // key -> page corner
            for (auto& [id, c] : cells) {
                int32_t x0, y0, x1, y1;
                CellRect(id, &x0, &y0, &x1, &y1);
                // Rounds the cell's corner down to the page grid, counted from the world's corner,
                // in 64 bits so that the difference cannot overflow. With pages 54000000 wide, a
                // cell 130000000 in gives 2 * 54000000 = 108000000.
                int32_t px0 = int32_t(WORLD_X0 + (int64_t(x0) - WORLD_X0) / g.pageW * g.pageW);
                int32_t py0 = int32_t(WORLD_Y0 + (int64_t(y0) - WORLD_Y0) / g.pageH * g.pageH);
                pages[PageKey(level, x0, y0)] = {px0, py0};
            }
            Bytes table(pages.size() * 36, 0);
            uint32_t at = 0;
            for (auto& [key, corner] : pages) {
                pageRecord(table, at, level, corner.first, corner.second,
                           writePage(level, corner.first, corner.second, cells));
                at += 36;
            }
            uint32_t tableAt = Append(file, table);
            lay.pageTables.push_back(tableAt);
            levels.push_back({level, int32_t(pages.size()), tableAt, uint32_t(table.size())});
        }
    }
    // The level table comes last because its offsets are known only now; it fills the room
    // reserved after the header.
    KitPut32(file, tableAt, uint32_t(levels.size()));
    for (size_t i = 0; i < levels.size(); ++i) {
        uint32_t at = tableAt + 4 + uint32_t(i) * 32;
        KitPut16(file, at, uint16_t(levels[i].level));
        KitPut16(file, at + 2, uint16_t(levels[i].count));
        KitPut32(file, at + 8, levels[i].offset);
        KitPut32(file, at + 12, levels[i].size);
    }
    if (file.size() < 512) file.resize(512, 0);
    return file;
}

Bytes BuildNavimap(const KitMapSpec& spec, const std::vector<KitMapFile>& files) {
    Bytes h(2048, 0);
    char intro[192] = {};
    // snprintf cuts a long attribution at 191 characters and ends it with a zero.
    std::snprintf(intro, sizeof intro, "NAVIMAP kit %u %s", KIT_VERSION, spec.attribution.c_str());
    std::memcpy(h.data(), intro, sizeof intro);
    h[191] = 0;
    std::memcpy(h.data() + 192, spec.edition.data(), std::min<size_t>(spec.edition.size(), 31));
    h[322] = uint8_t(spec.codingMethod);
    h[328] = spec.formatByte;
    KitPut32(h, 352, uint32_t(spec.defaultX));
    KitPut32(h, 356, uint32_t(spec.defaultY));
    KitPut16(h, 366, uint16_t(files.size() + 1));
    auto entry = [&](uint32_t i, uint16_t id, uint16_t check, uint32_t role, uint32_t size,
                     const std::string& name) {
        uint32_t at = 384 + 32 * i;
        KitPut16(h, at, id);
        KitPut16(h, at + 2, check);
        KitPut32(h, at + 4, role);
        KitPut32(h, at + 8, size);
        // The name fills the rest of the 32-byte entry, so one of 20 characters has no ending
        // zero.
        std::memcpy(h.data() + at + 12, name.data(), std::min<size_t>(name.size(), 20));
    };
    entry(0, 1, 0, 0xFFFFFFFFu, 0, "NAVIMAP.PXD");
    // Role 10: the district file's slot; 12 the district table's.
    static const uint32_t kSlots[14] = {1920, 1928, 1936, 1944, 1952, 0,    0,
                                        0,    0,    1992, 2000, 0,    2016, 2024};
    // The directory file has entry 0, so 47 more fit: the last starts at 384 + 32 * 47 = 1888 and
    // ends at 1920, where the role slots begin.
    for (size_t i = 0; i < files.size() && i < 47; ++i) {
        const KitMapFile& f = files[i];
        uint16_t id = uint16_t(i + 2);
        entry(uint32_t(i + 1), id, KitSampledSum(f.bytes), uint32_t(f.role),
              uint32_t(f.bytes.size()), f.name);
        // A zero in kSlots means the role has no slot. When two files share a role, the later one
        // takes the slot.
        if (f.role >= 0 && f.role < 14 && kSlots[f.role] != 0) {
            KitPut32(h, kSlots[f.role], id);
            KitPut32(h, kSlots[f.role] + 4, f.blockTable);
        }
    }
    Bytes check(16, 0);
    // Covers everything before 2040, so it is taken once the entries and slots are set. The check
    // block's own size and position, at 2040 and 2044, stay outside the sum.
    uint32_t crc = uint32_t(crc32(0L, h.data(), 2040));
    PutLe32(check.data(), crc);
    std::memcpy(check.data() + 4, "NMCK", 4);
    PutLe32(check.data() + 8, 1);
    Bytes packed = KitPackBlock(check, 4, spec.checkDeflateLevel);
    KitPut32(h, 2040, uint32_t(packed.size()));
    KitPut32(h, 2044, 2048);
    h.insert(h.end(), packed.begin(), packed.end());
    return h;
}

// Builds a unit whose bytes depend on the spec alone: a 128-byte head, 20-byte records, 8-byte
// items, filler and 40 zero bytes. A negative record count is taken as zero.
Bytes BuildUnit(const KitUnitSpec& spec) {
    uint32_t records = uint32_t(spec.records > 0 ? spec.records : 0);
    uint32_t recordAt = 128;
    uint32_t itemsAt = recordAt + 20 * records;
    // With 3 records and a fill of 10, items start at 128 + 60 = 188, the filler at 212, and the
    // unit ends at 262.
    uint32_t end = itemsAt + 8 * records + spec.fill + 40;
    Bytes u(std::max<uint32_t>(end, 128), 0);
    int32_t level = CellLevel(spec.cell);
    KitPut32(u, 0, uint32_t(spec.kind) | uint32_t(level) << 8 | uint32_t('U') << 24);
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    CellRect(spec.cell, &x0, &y0, &x1, &y1);
    KitPut32(u, 4, uint32_t(x0));
    KitPut32(u, 8, uint32_t(y0));
    KitPut32(u, 12, uint32_t(x1));
    KitPut32(u, 16, uint32_t(y1));
    KitPut32(u, 28, itemsAt);
    KitPut16(u, 40, uint16_t(records));
    KitPut16(u, 42, uint16_t(records));
    u[44] = 0;
    u[45] = spec.extended ? 1 : 0;
    KitPut16(u, 46, uint16_t(recordAt));
    if (spec.extended) {
        // Every table offset of the extended header points at the item table.
        for (uint32_t at = 0; at <= 24; at += 4)
            KitPut32(u, 52 + at, itemsAt);
    }
    for (uint32_t i = 0; i < records; ++i) {
        uint32_t r = recordAt + 20 * i;
        KitPut32(u, r, 1000 + i);
        KitPut16(u, r + 4, 5);
        KitPut32(u, r + 8, 1);
        // Each record points at its own item, as an offset from the unit's start.
        KitPut32(u, r + 16, itemsAt + 8 * i);
        KitPut32(u, itemsAt + 8 * i, spec.seed * 7919u + i);
    }
    for (uint32_t i = 0; i < spec.fill; ++i)
        u[itemsAt + 8 * records + i] = uint8_t((spec.seed + i * 31) & 0xFF);
    return u;
}

// Writes new bytes for a listed file and brings its directory entry up to date; -1 if the
// directory is unreadable, the name is not in it or a write fails. The role slot is left alone, so
// the new bytes must keep their block table at the old offset.
int ReplaceCardMapFile(const std::string& card, const std::string& name, const Bytes& bytes) {
    std::FILE* f = std::fopen((card + "/NAVIMAP.PXD").c_str(), "rb");
    if (f == nullptr) return -1;
    Bytes h(2048, 0);
    const bool read = std::fread(h.data(), 1, h.size(), f) == h.size();
    std::fclose(f);
    if (!read) return -1;
    const uint32_t entries = std::min<uint32_t>(uint32_t(h[366] | h[367] << 8), 52);
    uint32_t at = 0;
    // Starts after the directory's own entry. Zero can mean not found, since the first entry
    // searched is at 416.
    for (uint32_t i = 1; i < entries && at == 0; ++i) {
        const uint32_t e = 384 + 32 * i;
        if (e + 32 > 1920) break;
        std::string entry(reinterpret_cast<const char*>(h.data() + e + 12), 20);
        entry = entry.substr(0, entry.find('\0'));
        if (entry == name) at = e;
    }
    if (at == 0) return -1;
    KitPut16(h, at + 2, KitSampledSum(bytes));
    KitPut32(h, at + 8, uint32_t(bytes.size()));
    // The changed entry alters the header's sum, so the check block is made anew. h was read as
    // 2048 bytes, so the old block is already gone and the new one takes its place.
    Bytes check(16, 0);
    PutLe32(check.data(), uint32_t(crc32(0L, h.data(), 2040)));
    std::memcpy(check.data() + 4, "NMCK", 4);
    PutLe32(check.data() + 8, 1);
    const Bytes packed = KitPackBlock(check, 4);
    KitPut32(h, 2040, uint32_t(packed.size()));
    KitPut32(h, 2044, 2048);
    h.insert(h.end(), packed.begin(), packed.end());
    // The file goes first: if it cannot be written, the directory stays as it was.
    if (WriteFileBytes(card + "/" + name, bytes) != 0) return -1;
    return WriteFileBytes(card + "/NAVIMAP.PXD", h);
}
