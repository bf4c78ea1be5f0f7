/*
 * Builds in memory a file that finds POIs by two neighbouring letters of their letter key and by
 * where that pair stands in the key. The keys are first spread into nested ordered maps: cell,
 * position, then (district, kind). A second pass turns the maps into groups of records and
 * postings and packs each group. Only then are the tables laid down, because references and
 * directory need the final group numbers and packed sizes. The ordered maps make cells, references
 * and groups all run in the same order.
 */
#include "tools/searchkit/pair_index_writer.h"

#include "platform/le_bytes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

namespace {

// Bounds a whole group and also a single record, since a record is not split between groups.
constexpr size_t kMaxGroupPostings = 32767;

using Records = std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>>;

} // namespace

KitPairIndex BuildKitPairIndex(const std::vector<KitPairPoi>& pois, bool plain) {
    // cell -> position -> (district, kind) -> posting keys (alternative, page, index)
    std::map<int, std::map<int, Records>> pairs;
    for (const KitPairPoi& p : pois) {
        std::vector<std::string> alternatives;
        size_t from = 0;
        for (;;) {
            const size_t tab = p.letterKey.find('\t', from);
            // At the last alternative tab is npos, and the huge count makes substr take the rest
            // of the key. An empty key still gives one empty alternative, which yields no pairs
            // below.
            alternatives.push_back(p.letterKey.substr(from, tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        for (size_t a = 0; a < alternatives.size(); ++a) {
            const std::string& key = alternatives[a];
            // Positions stop at 126, so each fits the signed byte of a reference. YHQ gives YH at
            // 0 and HQ at 1; YH falls in cell 24 * 26 + 7 = 631.
            for (size_t i = 0; i + 1 < key.size() && i < 127; ++i) {
                const char c1 = key[i], c2 = key[i + 1];
                if (c1 < 'A' || c1 > 'Z' || c2 < 'A' || c2 > 'Z') continue;
                // The alternative sits in the top byte, so plain integer order is the posting
                // order. Alternative 1, page 0x0203, index 5 make 0x01020305.
                pairs[(c1 - 'A') * 26 + (c2 - 'A')][int(i)][{p.district, p.kind}].push_back(
                    uint32_t(a) << 24 | uint32_t(p.page & 0xFFFF) << 8 | uint32_t(p.index & 0xFF));
            }
        }
    }
    // plain holds the 16-byte records followed by their 4-byte postings; packed is what goes into
    // the file.
    struct Group {
        Bytes plain, packed;
        int32_t records;
        int position;
    };
    std::map<int, std::vector<size_t>> cellGroups;
    std::vector<Group> groups;
    int32_t maxGroups = 0, maxPostings = 0;
    uint64_t maxBytes = 0, maxGroupBytes = 0;
    for (auto& [cellKey, positions] : pairs) {
        const int cell = cellKey; // a lambda below takes it (no structured binding there)
        uint64_t cellBytes = 0, cellPostings = 0;
        for (auto& [positionKey, records] : positions) {
            const int position = positionKey;
            Bytes recordBytes, postingBytes;
            int32_t count = 0;
            uint32_t postingIndex = 0;
            // Closes the current group, if it has records, and resets buffers and counters, so
            // posting indexes start from 0 in each group.
            const auto flush = [&] {
                if (count == 0) return;
                Group g{recordBytes, {}, count, position};
                g.plain.insert(g.plain.end(), postingBytes.begin(), postingBytes.end());
                g.packed = plain ? g.plain : KitDeflate(g.plain);
                maxGroupBytes = std::max<uint64_t>(maxGroupBytes, g.plain.size() + g.packed.size());
                cellBytes += g.plain.size();
                cellGroups[cell].push_back(groups.size());
                groups.push_back(std::move(g));
                recordBytes.clear();
                postingBytes.clear();
                count = 0;
                postingIndex = 0;
            };
            for (auto& [key, postings] : records) {
                // Sorting must come first: unique drops only neighbours, and the cut after it then
                // keeps the lowest postings, so the later alternatives are the first to go.
                std::sort(postings.begin(), postings.end());
                postings.erase(std::unique(postings.begin(), postings.end()), postings.end());
                postings.resize(std::min(postings.size(), kMaxGroupPostings));
                // The flush must come before the record takes its posting index. With 20,000
                // postings in the group and 15,000 here, the sum of 35,000 passes the limit and
                // the record opens a new group at index 0.
                if (postingIndex + postings.size() > kMaxGroupPostings) flush();
                Bytes r(16, 0);
                PutLe32(r.data(), key.first);
                PutLe32(r.data() + 4, key.second);
                PutLe32(r.data() + 8, postingIndex);
                PutLe16(r.data() + 12, uint16_t(postings.size()));
                recordBytes.insert(recordBytes.end(), r.begin(), r.end());
                for (uint32_t k : postings) {
                    // The stored order is not the sort order: page low byte, page high byte,
                    // index, alternative. 0x01020305 is stored as 03 02 05 01.
                    const uint8_t b[4] = {uint8_t(k >> 8), uint8_t(k >> 16), uint8_t(k),
                                          uint8_t(k >> 24)};
                    postingBytes.insert(postingBytes.end(), b, b + 4);
                }
                postingIndex += uint32_t(postings.size());
                cellPostings += postings.size();
                ++count;
            }
            flush();
        }
        maxGroups = std::max(maxGroups, int32_t(cellGroups[cell].size()));
        maxPostings = std::max(maxPostings, int32_t(cellPostings));
        maxBytes = std::max(maxBytes, cellBytes);
    }
    KitPairIndex out;
    Bytes& f = out.file;
    f.assign(48, 0);
    std::memcpy(f.data(), "PFP1", 4);
    out.letterTable = 48;
    const size_t cells = 26 * 26;
    f.resize(48 + 8 * cells, 0);
    // References are gathered aside, so f does not grow while c points into it.
    std::vector<std::pair<size_t, int>> references; // group, position
    for (const auto& [cell, list] : cellGroups) {
        uint8_t* c = f.data() + 48 + 8 * size_t(cell);
        // Counted in 8-byte entries from the start of the letter table, so the first reference is
        // number 676, at byte 48 + 8 * 676 = 5456. A cell without pairs stays zero.
        PutLe32(c, uint32_t(cells + references.size()));
        PutLe16(c + 4, uint16_t(list.size()));
        for (size_t g : list)
            references.push_back({g, groups[g].position});
    }
    for (const auto& [g, position] : references) {
        uint8_t r[8] = {};
        PutLe32(r, uint32_t(g));
        r[7] = uint8_t(int8_t(position));
        f.insert(f.end(), r, r + 8);
    }
    out.directory = uint32_t(f.size());
    // Offsets count from the end of the directory, where the packed groups begin, not from the
    // start of the file.
    uint32_t packedAt = 0;
    for (const Group& g : groups) {
        uint8_t d[12] = {};
        PutLe32(d, packedAt);
        PutLe32(d + 4, uint32_t(g.packed.size()));
        PutLe16(d + 8, uint16_t(g.records));
        f.insert(f.end(), d, d + 12);
        packedAt += uint32_t(g.packed.size());
    }
    for (const Group& g : groups)
        f.insert(f.end(), g.packed.begin(), g.packed.end());
    PutLe16(f.data() + 4, 26);
    f[9] = 8;
    PutLe32(f.data() + 12, out.letterTable);
    PutLe32(f.data() + 16, uint32_t(cells + references.size()));
    PutLe32(f.data() + 28, out.directory);
    PutLe32(f.data() + 32, uint32_t(groups.size()));
    // This and the next maximum are at least 1, even when no key gave a pair.
    PutLe32(f.data() + 36, uint32_t(std::max(maxGroups, 1)));
    PutLe32(f.data() + 40, uint32_t(std::max(maxPostings, 1)));
    // Room for a pair's records and postings, and for the largest group unpacked in scratch.
    PutLe32(f.data() + 44, uint32_t(maxBytes + maxGroupBytes));
    out.groups = int32_t(groups.size());
    out.references = int32_t(references.size());
    return out;
}
