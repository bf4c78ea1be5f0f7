// Card kit: the district file (see district_writer.h).
#include "tools/mapkit/district_writer.h"

#include "tools/mapkit/kit_bytes.h"

#include <algorithm>
#include <map>

namespace {

// kPointsAt leaves room for the largest ring table of a block: 16 two-byte point counts starting
// at 8 end at 8 + 2 * 16 = 40, where the points begin.
constexpr size_t kHeader = 52, kRecord = 124, kEntry = 28, kPointsAt = 40;

} // namespace

// Lays the file out as header, an all-zero record 0, records 1..n, the code index and the boundary
// table, all sized up front, then appends narrow names and outline blocks behind them. Stored
// positions are absolute file offsets. A district whose parents do not lead back to 0 is not
// reached by the walk and gets no record.
Bytes KitDistrictFile(const std::vector<KitDistrict>& districts,
                      const std::map<uint32_t, KitSearchName>& searchNames) {
    // Record order: breadth first from the provinces, children by code.
    std::map<uint32_t, std::vector<const KitDistrict*>> children;
    for (const KitDistrict& d : districts)
        children[d.parent].push_back(&d);
    for (auto& [parent, list] : children)
        std::sort(list.begin(), list.end(),
                  [](const KitDistrict* a, const KitDistrict* b) { return a->code < b->code; });
    std::vector<const KitDistrict*> order;
    for (const KitDistrict* p : children[0])
        order.push_back(p);
    // The list grows while it is walked, so it is indexed rather than iterated: push_back may move
    // its storage. The walk puts the children of one parent side by side, which is why a record
    // can describe them by a count and the index of the first.
    for (size_t i = 0; i < order.size(); ++i)
        for (const KitDistrict* c : children[order[i]->code])
            order.push_back(c);
    const uint32_t n = uint32_t(order.size());
    std::map<uint32_t, uint32_t> indexOf; // code -> record index (1..N)
    for (uint32_t i = 0; i < n; ++i)
        indexOf[order[i]->code] = i + 1;
    // The n + 1 makes room for record 0. With two districts the index starts at 52 + 124 * 3 = 424
    // and the boundary table at 424 + 8 * 2 = 440.
    const uint32_t records = kHeader, index = records + uint32_t(kRecord) * (n + 1);
    const uint32_t table = index + 8 * n;
    // One entry per outline, counties first.
    std::vector<std::pair<const KitDistrict*, const std::vector<std::vector<KitPoint>>*>> bounded;
    // Outlines of a district whose level is not 1, 2 or 3 get no entry. Within a level the entries
    // follow record order.
    for (uint8_t level : {3, 2, 1})
        for (const KitDistrict* d : order)
            if (d->level == level)
                for (const auto& outline : d->outlines)
                    bounded.push_back({d, &outline});
    Bytes f(table + kEntry * bounded.size(), 0);
    if (f.size() < kHeader) return f; // never: the header and the root record come first
    KitPut32(f, 4, records);
    KitPut16(f, 8, uint16_t(n));
    KitPut16(f, 10, uint16_t(kRecord));
    KitPut32(f, 12, index);
    KitPut32(f, 16, 8 * n);
    KitPut32(f, 44, table);
    KitPut32(f, 48, uint32_t(kEntry * bounded.size()));
    for (uint32_t i = 0; i < n; ++i) {
        const KitDistrict& d = *order[i];
        const size_t r = records + kRecord * (i + 1);
        KitPut32(f, r, d.code);
        KitPut32(f, r + 4, d.parent);
        // The name field is 64 bytes, from 8 to 72. Stopping at 31 units leaves its last two bytes
        // zero, so even a cut name is terminated.
        for (size_t k = 0; k < d.name.size() && k < 31; ++k)
            KitPut16(f, r + 8 + 2 * k, uint16_t(d.name[k]));
        f[r + 72] = d.level;
        KitPut16(f, r + 74, uint16_t(children[d.code].size()));
        KitPut32(f, r + 80, uint32_t(d.centre.x));
        KitPut32(f, r + 84, uint32_t(d.centre.y));
        // Index 0 stands for no parent, which is why real records count from 1. The lookup finds
        // any other parent, since a district is reached through it.
        KitPut16(f, r + 104, uint16_t(d.parent != 0 ? indexOf[d.parent] : 0));
        const auto& kids = children[d.code];
        KitPut16(f, r + 106, uint16_t(kids.empty() ? 0 : indexOf[kids.front()->code]));
        // The narrow name: inline after the UTF-16 name and its 0, or outside.
        const size_t at = 2 * (std::min<size_t>(d.name.size(), 31) + 1);
        auto narrow = searchNames.find(d.code);
        if (narrow == searchNames.end() || narrow->second.name.empty()) continue;
        const std::string& text = narrow->second.name;
        // The offset is counted from the start of the name field. A three-unit name gives at = 8,
        // so a two-letter narrow name needs 8 + 2 + 1 = 11 bytes and stays inline; a 31-unit name
        // gives 64 and pushes any narrow name outside.
        if (!narrow->second.outside && at + text.size() + 1 <= 64) {
            std::copy(text.begin(), text.end(), f.begin() + long(r + 8 + at));
            KitPut16(f, r + 78, uint16_t(at));
        } else {
            f[r + 73] = 1;
            // The offset must be taken before the insert, as the text lands at the current end of
            // the file. The insert may also move the buffer, so the loop keeps offsets into f and
            // no pointers.
            KitPut32(f, r + 88, uint32_t(f.size()));
            KitPut32(f, r + 92, uint32_t(text.size()));
            f.insert(f.end(), text.begin(), text.end());
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> codes;
    // The map iterates by ascending code, so the index comes out sorted by code although the
    // records are not.
    for (const auto& [code, at] : indexOf)
        codes.push_back({code, at});
    for (size_t i = 0; i < codes.size(); ++i) {
        KitPut32(f, index + 8 * i, codes[i].first);
        KitPut32(f, index + 8 * i + 4, codes[i].second);
    }
    for (size_t e = 0; e < bounded.size(); ++e) {
        const KitDistrict& d = *bounded[e].first;
        const std::vector<std::vector<KitPoint>>& rings = *bounded[e].second;
        Bytes block(kPointsAt, 0);
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        uint32_t total = 0;
        // A block has count slots for 16 rings; further rings are dropped.
        const size_t count = std::min<size_t>(rings.size(), 16);
        KitPut16(block, 2, uint16_t(count));
        for (size_t k = 0; k < count; ++k) {
            std::vector<KitPoint> ring = rings[k];
            // Rings are stored closed. An open triangle is written as four points, and the
            // repeated point is included in both the ring's count and the block's total; a ring
            // that already ends where it starts is left as it is.
            if (!ring.empty() &&
                (ring.front().x != ring.back().x || ring.front().y != ring.back().y))
                ring.push_back(ring.front());
            KitPut16(block, 8 + 2 * k, uint16_t(ring.size()));
            for (const KitPoint& p : ring) {
                Bytes point(8, 0);
                KitPut32(point, 0, uint32_t(p.x));
                KitPut32(point, 4, uint32_t(p.y));
                block.insert(block.end(), point.begin(), point.end());
                // The entry's box covers the first ring alone. If that ring is missing or empty,
                // the box keeps its inverted start values.
                if (k == 0) {
                    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
                    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
                }
                ++total;
            }
        }
        KitPut32(block, 4, total);
        const size_t entry = table + kEntry * e;
        KitPut32(f, entry, d.code);
        KitPut32(f, entry + 4, uint32_t(x0));
        KitPut32(f, entry + 8, uint32_t(y0));
        KitPut32(f, entry + 12, uint32_t(x1));
        KitPut32(f, entry + 16, uint32_t(y1));
        // Taken before the block is appended, so it is the block's own position.
        KitPut32(f, entry + 20, uint32_t(f.size()));
        KitPut32(f, entry + 24, uint32_t(block.size()));
        f.insert(f.end(), block.begin(), block.end());
    }
    return f;
}

// Writes the same file from a copy stripped of its outlines, leaving the caller's districts
// untouched. The writer still stores a table offset when there are no entries, so offset and size
// are both zeroed afterwards; ReadKitDistrictFile takes a zero size as no boundaries.
Bytes KitDistrictTable(const std::vector<KitDistrict>& districts,
                       const std::map<uint32_t, KitSearchName>& searchNames) {
    std::vector<KitDistrict> names = districts;
    for (KitDistrict& d : names)
        d.outlines.clear();
    Bytes table = KitDistrictFile(names, searchNames);
    // No boundary table.
    for (size_t at = 44; at < 52 && at < table.size(); ++at)
        table[at] = 0;
    return table;
}

namespace {

// Little-endian read without a bounds check: callers first establish the range with Has.
uint32_t G32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint16_t G16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
bool Has(const Bytes& b, uint64_t at, uint64_t n) {
    // Comparing n with the bytes left, rather than adding at + n, keeps huge values from a damaged
    // file from wrapping round.
    return at <= b.size() && n <= b.size() - at;
}

} // namespace

// Appends to both outputs without clearing them, in record order rather than the order once given
// to the writer. It returns false, with nothing added, when the header, record size or record
// range does not fit; damage further on costs just the name or outline concerned. Rings come back
// closed, so writing them again adds no point.
bool ReadKitDistrictFile(const Bytes& f, std::vector<KitDistrict>* districts,
                         std::map<uint32_t, KitSearchName>* searchNames) {
    if (!Has(f, 0, kHeader) || G16(f, 10) != kRecord) return false;
    const uint32_t records = G32(f, 4), n = G16(f, 8);
    if (!Has(f, records, uint64_t(kRecord) * (n + 1))) return false;
    std::map<uint32_t, size_t> at;
    // Record 0 is the empty root and is skipped.
    for (uint32_t i = 1; i <= n; ++i) {
        const size_t r = records + kRecord * i;
        KitDistrict d;
        d.code = G32(f, r);
        d.parent = G32(f, r + 4);
        for (size_t k = 0; k < 31 && G16(f, r + 8 + 2 * k) != 0; ++k)
            d.name.push_back(char16_t(G16(f, r + 8 + 2 * k)));
        d.level = f[r + 72];
        d.centre = {int32_t(G32(f, r + 80)), int32_t(G32(f, r + 84))};
        std::string narrow;
        if (f[r + 73] == 1) {
            const uint32_t from = G32(f, r + 88), bytes = G32(f, r + 92);
            // A range outside the file leaves the narrow name empty, and the district is then read
            // without one.
            if (Has(f, from, bytes))
                narrow.assign(f.begin() + long(from), f.begin() + long(from + bytes));
            if (!narrow.empty()) (*searchNames)[d.code] = {narrow, true};
        } else if (const uint16_t inlineAt = G16(f, r + 78); inlineAt != 0 && inlineAt < 64) {
            // Ends at the zero byte or at the end of the name field, whichever comes first.
            for (size_t k = r + 8 + inlineAt; k < r + 72 && f[k] != 0; ++k)
                narrow.push_back(char(f[k]));
            if (!narrow.empty()) (*searchNames)[d.code] = {narrow, false};
        }
        // The position counts from whatever the vector already held, so outlines reach the right
        // district even when the caller passes a filled vector.
        at[d.code] = districts->size();
        districts->push_back(std::move(d));
    }
    const uint32_t table = G32(f, 44), tableBytes = G32(f, 48);
    if (tableBytes == 0 || !Has(f, table, tableBytes)) return true;
    // An incomplete entry at the end of the table is ignored.
    for (uint32_t e = 0; e + kEntry <= tableBytes; e += kEntry) {
        const size_t entry = table + e;
        const auto found = at.find(G32(f, entry));
        const uint32_t block = G32(f, entry + 20), bytes = G32(f, entry + 24);
        // The minimum size guarantees that the ring counts can be read; together with the limit of
        // 16 below, they stay inside the first 40 bytes.
        if (found == at.end() || !Has(f, block, bytes) || bytes < kPointsAt) continue;
        const uint16_t rings = std::min<uint16_t>(G16(f, block + 2), 16);
        std::vector<std::vector<KitPoint>> outline;
        size_t p = block + kPointsAt;
        for (uint16_t k = 0; k < rings; ++k) {
            std::vector<KitPoint> ring;
            // A count that runs past the end of the file yields the whole points that are there,
            // and later rings come out empty.
            for (uint16_t i = 0; i < G16(f, block + 8 + 2 * k) && Has(f, p, 8); ++i, p += 8)
                ring.push_back({int32_t(G32(f, p)), int32_t(G32(f, p + 4))});
            outline.push_back(std::move(ring));
        }
        (*districts)[found->second].outlines.push_back(std::move(outline));
    }
    return true;
}

// Codes from the top of the chain down, in steps of 100. The order matters:
// AddSearchScreenFixtureDistricts makes each code the parent of the next.
std::vector<uint32_t> FixtureDeepChain() {
    std::vector<uint32_t> codes;
    for (int32_t i = 1; i <= FIXTURE_CHAIN_DEPTH; ++i)
        codes.push_back(FIXTURE_DEEP_PROVINCE + 100 * uint32_t(i));
    return codes;
}

// Codes from 5001 upwards, nested in the same way below FIXTURE_KIND_CODE.
std::vector<uint32_t> FixtureKindChain() {
    std::vector<uint32_t> codes;
    for (int32_t i = 1; i <= FIXTURE_CHAIN_DEPTH; ++i)
        codes.push_back(5000 + uint32_t(i));
    return codes;
}

// Appends the fixture districts, all on the line y and spread along x by their dx. None has an
// outline, so the writer makes no boundary entries for them.
void AddSearchScreenFixtureDistricts(std::vector<KitDistrict>* districts,
                                     std::map<uint32_t, KitSearchName>* searchNames, int32_t x,
                                     int32_t y) {
    auto add = [&](uint32_t code, uint32_t parent, const std::u16string& name, uint8_t level,
                   int32_t dx) {
        districts->push_back({code, parent, name, level, {x + dx, y}, {}});
        // The order of the cases matters: the deep province also satisfies the last test, so it
        // has to be matched before it. A code that fits no case gets no narrow name.
        const char* narrow = code == FIXTURE_SPECIAL_PROVINCE                ? "AM"
                             : code == FIXTURE_MUNICIPALITY                  ? "BJ"
                             : parent == FIXTURE_MUNICIPALITY                ? "BJQ"
                             : code == FIXTURE_DEEP_PROVINCE                 ? "SC"
                             : code / 10000 == FIXTURE_DEEP_PROVINCE / 10000 ? "SCC"
                                                                             : "";
        // The true marks the name as outside, so the writer appends it behind the tables even
        // where it would fit inline.
        if (narrow[0] != 0) (*searchNames)[code] = {narrow, true};
    };
    // The special region: its all row reads 全区; names in traditional characters.
    add(FIXTURE_SPECIAL_PROVINCE, 0, u"\u6fb3\u9580", 1, 0);
    add(853001, FIXTURE_SPECIAL_PROVINCE, u"\u82b1\u5730\u746a\u5802\u5340", 2, 100);
    add(853002, FIXTURE_SPECIAL_PROVINCE, u"\u8056\u5b89\u591a\u5c3c\u5802\u5340", 2, 200);
    add(853003, FIXTURE_SPECIAL_PROVINCE, u"\u5927\u5802\u5340", 2, 300);
    // A municipality of 200 districts.
    add(FIXTURE_MUNICIPALITY, 0, u"\u5317\u4eac\u5e02", 1, 400);
    // District 7, for example, is named 测试7区 and sits at x + 407.
    for (int32_t i = 1; i <= FIXTURE_MUNICIPALITY_CHILDREN; ++i) {
        std::u16string name = u"\u6d4b\u8bd5";
        for (char c : std::to_string(i))
            name.push_back(char16_t(c));
        name += u"\u533a";
        add(FIXTURE_MUNICIPALITY + uint32_t(i), FIXTURE_MUNICIPALITY, name, 2, 400 + i);
    }
    // A chain deeper than any level stack: cities in cities.
    add(FIXTURE_DEEP_PROVINCE, 0, u"\u6df1\u5c42\u7701", 1, 800);
    // Each code becomes the parent of the next, so every link has one child at most. All links
    // carry level 2, so the level says nothing about how deep a district is nested.
    uint32_t parent = FIXTURE_DEEP_PROVINCE;
    int32_t depth = 0;
    for (uint32_t code : FixtureDeepChain()) {
        std::u16string name = u"\u5c42";
        // The increment happens here, before add uses depth: the first link is 层1市 at x + 801.
        for (char c : std::to_string(++depth))
            name.push_back(char16_t(c));
        name += u"\u5e02";
        add(code, parent, name, 2, 800 + depth);
        parent = code;
    }
    // Under the code of a POI kind, districts nested as deep.
    add(FIXTURE_KIND_CODE, 0, u"\u7c7b\u522b", 1, 900);
    parent = FIXTURE_KIND_CODE;
    depth = 0;
    for (uint32_t code : FixtureKindChain()) {
        std::u16string name = u"\u5206\u7c7b";
        for (char c : std::to_string(++depth))
            name.push_back(char16_t(c));
        add(code, parent, name, 2, 900 + depth);
        parent = code;
    }
}
