// Card kit: the district file (see district_writer.h).
#include "tools/mapkit/district_writer.h"

#include <algorithm>
#include <map>

namespace {

void P16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void P32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

constexpr size_t kHeader = 52, kRecord = 124, kEntry = 28, kPointsAt = 40;

} // namespace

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
    for (size_t i = 0; i < order.size(); ++i)
        for (const KitDistrict* c : children[order[i]->code])
            order.push_back(c);
    const uint32_t n = uint32_t(order.size());
    std::map<uint32_t, uint32_t> indexOf; // code -> record index (1..N)
    for (uint32_t i = 0; i < n; ++i)
        indexOf[order[i]->code] = i + 1;
    const uint32_t records = kHeader, index = records + uint32_t(kRecord) * (n + 1);
    const uint32_t table = index + 8 * n;
    // One entry per outline, counties first.
    std::vector<std::pair<const KitDistrict*, const std::vector<std::vector<KitPoint>>*>> bounded;
    for (uint8_t level : {3, 2, 1})
        for (const KitDistrict* d : order)
            if (d->level == level)
                for (const auto& outline : d->outlines)
                    bounded.push_back({d, &outline});
    Bytes f(table + kEntry * bounded.size(), 0);
    if (f.size() < kHeader) return f; // never: the header and the root record come first
    P32(f, 4, records);
    P16(f, 8, uint16_t(n));
    P16(f, 10, uint16_t(kRecord));
    P32(f, 12, index);
    P32(f, 16, 8 * n);
    P32(f, 44, table);
    P32(f, 48, uint32_t(kEntry * bounded.size()));
    for (uint32_t i = 0; i < n; ++i) {
        const KitDistrict& d = *order[i];
        const size_t r = records + kRecord * (i + 1);
        P32(f, r, d.code);
        P32(f, r + 4, d.parent);
        for (size_t k = 0; k < d.name.size() && k < 31; ++k)
            P16(f, r + 8 + 2 * k, uint16_t(d.name[k]));
        f[r + 72] = d.level;
        P16(f, r + 74, uint16_t(children[d.code].size()));
        P32(f, r + 80, uint32_t(d.centre.x));
        P32(f, r + 84, uint32_t(d.centre.y));
        P16(f, r + 104, uint16_t(d.parent != 0 ? indexOf[d.parent] : 0));
        const auto& kids = children[d.code];
        P16(f, r + 106, uint16_t(kids.empty() ? 0 : indexOf[kids.front()->code]));
        // The narrow name: inline after the UTF-16 name and its 0, or outside.
        const size_t at = 2 * (std::min<size_t>(d.name.size(), 31) + 1);
        auto narrow = searchNames.find(d.code);
        if (narrow == searchNames.end() || narrow->second.name.empty()) continue;
        const std::string& text = narrow->second.name;
        if (!narrow->second.outside && at + text.size() + 1 <= 64) {
            std::copy(text.begin(), text.end(), f.begin() + long(r + 8 + at));
            P16(f, r + 78, uint16_t(at));
        } else {
            f[r + 73] = 1;
            P32(f, r + 88, uint32_t(f.size()));
            P32(f, r + 92, uint32_t(text.size()));
            f.insert(f.end(), text.begin(), text.end());
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> codes;
    for (const auto& [code, at] : indexOf)
        codes.push_back({code, at});
    for (size_t i = 0; i < codes.size(); ++i) {
        P32(f, index + 8 * i, codes[i].first);
        P32(f, index + 8 * i + 4, codes[i].second);
    }
    for (size_t e = 0; e < bounded.size(); ++e) {
        const KitDistrict& d = *bounded[e].first;
        const std::vector<std::vector<KitPoint>>& rings = *bounded[e].second;
        Bytes block(kPointsAt, 0);
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        uint32_t total = 0;
        const size_t count = std::min<size_t>(rings.size(), 16);
        P16(block, 2, uint16_t(count));
        for (size_t k = 0; k < count; ++k) {
            std::vector<KitPoint> ring = rings[k];
            if (!ring.empty() &&
                (ring.front().x != ring.back().x || ring.front().y != ring.back().y))
                ring.push_back(ring.front());
            P16(block, 8 + 2 * k, uint16_t(ring.size()));
            for (const KitPoint& p : ring) {
                Bytes point(8, 0);
                P32(point, 0, uint32_t(p.x));
                P32(point, 4, uint32_t(p.y));
                block.insert(block.end(), point.begin(), point.end());
                if (k == 0) {
                    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
                    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
                }
                ++total;
            }
        }
        P32(block, 4, total);
        const size_t entry = table + kEntry * e;
        P32(f, entry, d.code);
        P32(f, entry + 4, uint32_t(x0));
        P32(f, entry + 8, uint32_t(y0));
        P32(f, entry + 12, uint32_t(x1));
        P32(f, entry + 16, uint32_t(y1));
        P32(f, entry + 20, uint32_t(f.size()));
        P32(f, entry + 24, uint32_t(block.size()));
        f.insert(f.end(), block.begin(), block.end());
    }
    return f;
}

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
