/*
 * Builds a paged road index in memory: roads are grouped by district, each group is cut into
 * pages, and for each page the roads' crossing lists and then its search and detail blocks are
 * appended behind the fixed tables. The page table is reserved empty and filled as the blocks find
 * their places, and the header totals are written last, when the largest sizes are known. The
 * result also records where each road landed.
 */
#include "tools/searchkit/crossing_index_writer.h"

#include "platform/le_bytes.h"
#include "tools/searchkit/poi_index_writer.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// A name of at most 31 characters and its terminator.
void AppendShortName(Bytes& b, const std::u16string& s) {
    for (char16_t c : s.substr(0, 31)) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
}

// A crossing list: the entries, then each crossing's name and letter key.
Bytes CrossingList(const std::vector<KitCrossing>& crossings) {
    // Room for all entries comes first, and offsets count from the start of the list: a single
    // crossing with a two-character name has its name at 16 and its key at 22.
    Bytes list(16 * crossings.size(), 0);
    for (size_t i = 0; i < crossings.size(); ++i) {
        const KitCrossing& c = crossings[i];
        uint8_t* e = list.data() + 16 * i;
        PutLe32(e, uint32_t(c.point.x));
        PutLe32(e + 4, uint32_t(c.point.y));
        const uint32_t name = uint32_t(list.size());
        AppendShortName(list, c.name);
        const uint32_t key = uint32_t(list.size());
        const std::string k = c.letterKey.substr(0, 127);
        list.insert(list.end(), k.begin(), k.end());
        list.push_back(0);
        // Appending the name and key may have moved the buffer, so the entry's address is taken
        // again.
        e = list.data() + 16 * i;
        PutLe32(e + 8, name);
        PutLe32(e + 12, key);
    }
    return list;
}

} // namespace

KitCrossingIndex BuildKitCrossingIndex(const KitCrossingIndexSpec& spec) {
    KitCrossingIndex out;
    // The map yields districts in ascending order, while the indices in a group keep the order in
    // which the roads were given.
    std::map<uint32_t, std::vector<size_t>> groups;
    for (size_t i = 0; i < spec.roads.size(); ++i)
        groups[spec.roads[i].district].push_back(i);
    // The lower bound matters to the paging loop below, which would never advance with a step of
    // 0.
    const int32_t perPage = std::clamp(spec.pageRecords, 1, 255);
    struct Page {
        std::vector<size_t> roads;
    };
    std::vector<Page> pages(1); // page 0: the dummy
    Bytes groupTable;
    for (const auto& [district, list] : groups) {
        const size_t first = pages.size();
        // With 64 to a page, 130 roads give pages of 64, 64 and 2; a page never mixes districts.
        for (size_t at = 0; at < list.size(); at += size_t(perPage))
            pages.push_back(Page{
                std::vector<size_t>(list.begin() + long(at),
                                    list.begin() + long(std::min(list.size(), at + perPage)))});
        Bytes g(16, 0);
        PutLe32(g.data(), district);
        PutLe32(g.data() + 8, uint32_t(first));
        PutLe32(g.data() + 12, uint32_t(pages.size() - first));
        groupTable.insert(groupTable.end(), g.begin(), g.end());
        ++out.groups;
    }
    out.pages = int32_t(pages.size());
    Bytes& f = out.file;
    f.assign(100, 0);
    std::memcpy(f.data(), "KITRDCRS", 8);
    out.groupTable = uint32_t(f.size());
    f.insert(f.end(), groupTable.begin(), groupTable.end());
    out.pageTable = uint32_t(f.size());
    f.resize(f.size() + 44 * pages.size(), 0);
    int32_t largest[2] = {0, 0};
    uint32_t longestList = 0;
    // Page 0 is skipped, so its entry in the page table stays zero.
    for (size_t p = 1; p < pages.size(); ++p) {
        std::vector<KitIndexPoi> records;
        Bytes detail(36 * pages[p].roads.size(), 0);
        for (size_t k = 0; k < pages[p].roads.size(); ++k) {
            const KitCrossingRoad& r = spec.roads[pages[p].roads[k]];
            KitIndexPoi q;
            q.point = r.middle;
            q.name = r.name;
            q.letterKey = r.letterKey;
            records.push_back(q);
            // The list goes into the file before the page's blocks, because the detail record must
            // hold its offset.
            const Bytes list = CrossingList(r.crossings);
            const uint32_t at = uint32_t(f.size());
            f.insert(f.end(), list.begin(), list.end());
            longestList = std::max(longestList, uint32_t(list.size()));
            uint8_t* d = detail.data() + 36 * k;
            PutLe32(d, uint32_t(r.middle.x));
            PutLe32(d + 4, uint32_t(r.middle.y));
            PutLe16(d + 10,
                    uint16_t(r.writtenCount >= 0 ? size_t(r.writtenCount) : r.crossings.size()));
            PutLe32(d + 12, r.district);
            PutLe32(d + 16, r.writtenListOffset >= 0 ? uint32_t(r.writtenListOffset) : at);
            PutLe32(d + 20, uint32_t(list.size()));
            // Takes the list's real offset and size, even where the detail record was given a
            // different offset or count.
            out.order.push_back(
                {pages[p].roads[k], int32_t(p), int32_t(k), at, uint32_t(list.size())});
        }
        const Bytes blocks[2] = {KitSearchBlock(records, int32_t(p)), detail};
        // Kept as an offset, not a pointer, since the file still grows while the entry is filled.
        const size_t e = out.pageTable + 44 * p;
        PutLe32(f.data() + e, uint32_t(records.size()));
        for (int b = 0; b < 2; ++b) {
            const Bytes packed =
                spec.plainBlocks ? blocks[b] : KitPackBlock(blocks[b], spec.method);
            const uint32_t at = uint32_t(f.size());
            f.insert(f.end(), packed.begin(), packed.end());
            // The figure is the packed and unpacked size of one block together, and the maximum is
            // kept separately for search and detail blocks.
            largest[b] = std::max(largest[b], int32_t(packed.size() + blocks[b].size()));
            // Each block has eight bytes in the entry, after the record count: offset, packed
            // size, unpacked size. The search block's start at 4, the detail block's at 12.
            PutLe32(f.data() + e + 4 + 8 * size_t(b), at);
            PutLe16(f.data() + e + 8 + 8 * size_t(b), uint16_t(packed.size()));
            PutLe16(f.data() + e + 10 + 8 * size_t(b), uint16_t(blocks[b].size()));
        }
    }
    PutLe32(f.data() + 68, out.groupTable);
    PutLe32(f.data() + 72, uint32_t(out.groups));
    PutLe32(f.data() + 76, out.pageTable);
    PutLe32(f.data() + 80, uint32_t(out.pages));
    PutLe32(f.data() + 84, uint32_t(largest[0]));
    PutLe32(f.data() + 88, uint32_t(largest[1]));
    PutLe32(f.data() + 92, longestList);
    return out;
}
