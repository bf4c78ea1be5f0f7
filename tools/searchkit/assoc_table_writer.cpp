/*
 * Turns weighted words into a binary lookup table in three stages: words are ranked into blocks,
 * one per first character; the blocks are serialised into a sub-table; and finished sub-tables are
 * joined behind a directory of region keys. BuildAssocBlocks feeds AssocSubTableBytes, whose byte
 * vectors go to AssocFileBytes. Block offsets count from the start of a sub-table's block area and
 * only the directory holds file offsets, so a sub-table can be built before its place in the file
 * is known.
 */
#include "tools/searchkit/assoc_table_writer.h"

#include "platform/le_bytes.h"

#include <algorithm>
#include <cstring>
#include <map>

using namespace assoc_layout;

namespace {

// The weight adds up every word with this beginning, three-character ones included; next holds
// only the share of the longer words, by fourth character.
struct PairWeights {
    uint64_t weight = 0;
    std::map<char16_t, uint64_t> next;
};

// Keys leave the map in ascending order and the sort is stable, so equal weights stay ascending
// and the output does not depend on the order of the input words.
template <typename Map>
std::vector<typename Map::key_type> Heaviest(const Map& m) {
    std::vector<typename Map::key_type> keys;
    for (const auto& [k, v] : m)
        keys.push_back(k);
    std::stable_sort(keys.begin(), keys.end(), [&](auto a, auto b) { return m.at(a) > m.at(b); });
    return keys;
}

// Halfwords of the pairs, the string index (K = P) and the padding before the strings.
uint32_t StringBase(uint32_t pairs) {
    // Three pairs take 6 halfwords and their index 3; rounding up gives 10, so the strings start
    // on a four-byte boundary of the block.
    return 2 * (pairs + (2 * pairs + 3) / 4);
}

uint64_t BlockBytes(const AssocBlock& block) {
    uint64_t halves = StringBase(uint32_t(block.pairs.size()));
    // The extra halfword is the zero that ends each string.
    for (const AssocPair& p : block.pairs)
        halves += p.next.size() + 1;
    return halves * 2;
}

} // namespace

std::vector<AssocBlock> BuildAssocBlocks(const std::vector<AssocWord>& words) {
    // first -> second -> third -> weights
    std::map<char16_t, std::map<char16_t, std::map<char16_t, PairWeights>>> tree;
    for (const AssocWord& w : words) {
        if (w.text.size() < 3) continue;
        PairWeights& p = tree[w.text[0]][w.text[1]][w.text[2]];
        p.weight += w.weight;
        if (w.text.size() > 3) p.next[w.text[3]] += w.weight;
    }
    std::vector<AssocBlock> blocks;
    for (auto& entry : tree) {
        // Named references, not a structured binding: the lambdas below capture them.
        const char16_t first = entry.first;
        auto& seconds = entry.second;
        // The runs of a second character, heaviest run first; within a run, heaviest third first.
        std::map<char16_t, uint64_t> runWeight;
        // Summed once over all pairs, including those dropped later, so the order of the runs
        // stays the same however far the block is cut.
        for (auto& [second, thirds] : seconds)
            for (auto& [third, p] : thirds)
                runWeight[second] += p.weight;
        struct Ranked {
            char16_t second, third;
            uint64_t weight;
        };
        std::vector<Ranked> ranked;
        for (auto& [second, thirds] : seconds)
            for (auto& [third, p] : thirds)
                ranked.push_back({second, third, p.weight});
        // Over the reader's buffer (or the u16 string offsets): the lightest beginnings go.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const Ranked& a, const Ranked& b) { return a.weight > b.weight; });
        AssocBlock block{first, {}};
        // Rebuilds the block from the heaviest beginnings, then regroups them so that pairs with
        // the same second character stand together. Comparing the characters at equal run weight
        // is needed: without it two equally heavy runs could interleave.
        auto assemble = [&](size_t keep) {
            std::vector<Ranked> kept(ranked.begin(), ranked.begin() + keep);
            std::stable_sort(kept.begin(), kept.end(), [&](const Ranked& a, const Ranked& b) {
                if (a.second != b.second) {
                    const uint64_t wa = runWeight[a.second], wb = runWeight[b.second];
                    return wa != wb ? wa > wb : a.second < b.second;
                }
                return a.weight > b.weight;
            });
            block.pairs.clear();
            for (const Ranked& r : kept) {
                AssocPair pair{r.second, r.third, {}};
                const auto& next = seconds[r.second][r.third].next;
                for (char16_t c : Heaviest(next))
                    pair.next += c;
                block.pairs.push_back(pair);
            }
        };
        // The index entry stores the pair count in 16 bits.
        size_t keep = std::min<size_t>(ranked.size(), 65535);
        assemble(keep);
        // Besides the byte limit, the strings together may take at most 65535 halfwords, so that
        // each string's offset fits 16 bits. Each turn drops at least one beginning (10 become 9,
        // 1 becomes 0), so the loop ends.
        while (keep > 0 && (BlockBytes(block) >= BLOCK_LIMIT ||
                            BlockBytes(block) / 2 - StringBase(uint32_t(keep)) > 65535)) {
            keep = keep * 9 / 10;
            assemble(keep);
        }
        if (!block.pairs.empty()) blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<uint8_t> AssocSubTableBytes(const std::vector<AssocBlock>& blocks) {
    const uint32_t count = uint32_t(blocks.size());
    // Header and index get their full size first; the blocks are appended behind them.
    std::vector<uint8_t> out(HEADER_SIZE + size_t(count) * ENTRY_SIZE, 0);
    std::memcpy(out.data() + HEADER_MAGIC, "MKFTL2", 7);
    PutLe16(out.data() + HEADER_COUNT, uint16_t(count));
    PutLe16(out.data() + HEADER_ENTRY_SIZE, uint16_t(ENTRY_SIZE));
    const size_t blocksStart = out.size();
    for (uint32_t i = 0; i < count; ++i) {
        const AssocBlock& b = blocks[i];
        const uint32_t pairs = uint32_t(b.pairs.size());
        // This pointer holds only until the resize at the end of the turn, which may move the
        // buffer, so the entry is filled before that.
        uint8_t* entry = out.data() + HEADER_SIZE + size_t(i) * ENTRY_SIZE;
        PutLe32(entry + ENTRY_BLOCK, uint32_t(out.size() - blocksStart));
        PutLe16(entry + ENTRY_FIRST, uint16_t(b.first));
        PutLe16(entry + ENTRY_STRING_BASE, uint16_t(pairs)); // the index right after the pairs
        PutLe16(entry + ENTRY_PAIRS, uint16_t(pairs));
        std::vector<uint16_t> halves(StringBase(pairs), 0);
        // Offsets count halfwords from the first string: strings of 2 and 0 characters lie at 0
        // and 3, and the next one at 4.
        uint32_t offset = 0;
        for (uint32_t p = 0; p < pairs; ++p) {
            halves[2 * p] = b.pairs[p].second;
            halves[2 * p + 1] = b.pairs[p].third;
            halves[2 * pairs + p] = uint16_t(offset);
            offset += uint32_t(b.pairs[p].next.size()) + 1;
        }
        for (const AssocPair& p : b.pairs) {
            halves.insert(halves.end(), p.next.begin(), p.next.end());
            halves.push_back(0);
        }
        const size_t at = out.size();
        out.resize(at + halves.size() * 2);
        for (size_t h = 0; h < halves.size(); ++h)
            PutLe16(out.data() + at + h * 2, halves[h]);
    }
    return out;
}

bool AssocFileBytes(std::vector<AssocRegion> regions,
                    const std::vector<std::vector<uint8_t>>& subTables, std::vector<uint8_t>* out,
                    std::string* error) {
    // Sorting also brings equal keys together, so the loop below finds duplicates by looking at
    // one neighbour.
    std::sort(regions.begin(), regions.end(),
              [](const AssocRegion& a, const AssocRegion& b) { return a.key < b.key; });
    for (size_t i = 0; i < regions.size(); ++i) {
        if (i > 0 && regions[i].key == regions[i - 1].key) {
            *error = "region " + std::to_string(regions[i].key) + " twice";
            return false;
        }
        if (regions[i].subTable >= subTables.size()) {
            *error = "region " + std::to_string(regions[i].key) + " names no sub-table";
            return false;
        }
    }
    // Both checks are done by now, so a failed call leaves the output untouched.
    out->assign(HEADER_SIZE + regions.size() * RECORD_SIZE, 0);
    std::memcpy(out->data() + HEADER_MAGIC, "MKFPV1", 7);
    PutLe32(out->data() + HEADER_COUNT, uint32_t(regions.size()));
    std::vector<uint32_t> tableOffset;
    for (const std::vector<uint8_t>& t : subTables) {
        tableOffset.push_back(uint32_t(out->size()));
        out->insert(out->end(), t.begin(), t.end());
    }
    // The directory is filled last, when each sub-table's offset is known and the buffer no longer
    // grows. Regions naming the same sub-table get the same offset.
    for (size_t i = 0; i < regions.size(); ++i) {
        uint8_t* r = out->data() + HEADER_SIZE + i * RECORD_SIZE;
        PutLe32(r + RECORD_KEY, uint32_t(regions[i].key));
        std::memcpy(r + RECORD_REGION_DATA, regions[i].regionData, 64);
        PutLe32(r + RECORD_TABLE, tableOffset[regions[i].subTable]);
    }
    return true;
}
