/*
 * Builds the road levels above level 1 out of the finished level-1 links, then ties the level-1
 * units to them. BuildRoadLevels copies its input into a base net and chains it upward, each route
 * level from the one below it (1, 2, 4, 5), while the display levels 3, 6 and 7 are chained
 * straight from level 1. In memory the levels are joined by indices, parts pointing down and upper
 * pointing up; the written units use cell and number instead, so all numbering must be done before
 * a unit is written. Node keys stay the same on every level, which lets border nodes and turn bans
 * be matched across cells and levels.
 */
#include "tools/osmkit/road_levels.h"

#include "tools/osmkit/unit_bytes.h"

#include "mapdb/cell_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <tuple>

using namespace kitunits;

namespace {

using XY = std::pair<int32_t, int32_t>;
// A chain that would pass this many points ends at the node it has reached, which then becomes an
// upper node. A single lower link with more points is still taken whole, because a chain's first
// part is not checked.
constexpr size_t kMaxChainPoints = 1000;
// Marks a lower link without a counterpart above, and "nothing found" in the ring search.
constexpr size_t kNone = SIZE_MAX;
// Byte offset in kind 3 and kind 5 units of the block that holds their table offsets; in kind 3 it
// holds the counts too.
constexpr uint32_t kExt = 52;

// One step of a chain. The link is an index into the lower net's links, not a number within a
// cell.
struct Part {
    size_t link;
    bool reversed; // driven from its end node to its start node
};

// Start and end follow the order of the stored points, and direction is relative to that order, so
// whoever walks a link backwards has to swap the ends and turn the direction.
struct NetLink {
    int32_t cell = 0, number = 0;
    int32_t startNode = 0, endNode = 0;
    // A node has one key everywhere, but startNode and endNode are its numbers within this link's
    // cell only.
    int64_t startKey = 0, endKey = 0;
    std::vector<XY> points;
    LinkClass attr;
    int direction = 0;
    int32_t lengthM = 0;
    int headingStart = 0, headingEnd = 0; // 2-degree units
    std::vector<Part> parts;              // on the level below
    size_t upper = kNone;                 // the counterpart on the next route level
};

struct Net {
    int32_t level = 1;
    std::vector<NetLink> links; // in cell, number order
};

// Codes 1 and 2 depend on the point order and swap when a link is walked backwards; the other
// codes read the same both ways.
int Reversed(int code) {
    return code == 1 ? 2 : code == 2 ? 1 : code;
}

// Two links may join in one chain only if these values agree. Name and render class are not
// compared, so a chain can run through links that differ in them.
bool SameRoute(const LinkClass& a, const LinkClass& b) {
    return std::tie(a.w0, a.planner, a.attrLow, a.linkKind, a.toll, a.fixed, a.speedKmh) ==
           std::tie(b.w0, b.planner, b.attrLow, b.linkKind, b.toll, b.fixed, b.speedKmh);
}

// Lying on one grid line of the level, in either coordinate, is enough. The lines are counted from
// the world's origin, and the 64-bit subtraction cannot overflow.
bool OnBorder(int32_t level, XY p) {
    int32_t w, h;
    CellSizeAtLevel(level, &w, &h);
    return (int64_t(p.first) - WORLD_X0) % w == 0 || (int64_t(p.second) - WORLD_Y0) % h == 0;
}

// The chains of the kept links of `lower` at `level`; numbers them per cell and sets
// `upperOf` (index into the result per lower link, kNone when not kept).
Net BuildChains(const Net& lower, int32_t level, const std::function<bool(const NetLink&)>& keep,
                const std::map<int64_t, int>& nodeType, std::vector<size_t>* upperOf) {
    // The flag is also the right value for Part::reversed when a chain leaves this node along the
    // link: a link that ends here is walked backwards.
    std::map<int64_t, std::vector<std::pair<size_t, bool>>> at; // key -> kept (link, ends here)
    // Dropped links count too, so a junction stays a node above even if only two of its roads are
    // kept: two kept links and one dropped give degree 3, and the chain ends there.
    std::map<int64_t, int> degree;                              // every lower link
    std::map<int64_t, XY> where;
    for (size_t i = 0; i < lower.links.size(); ++i) {
        const NetLink& l = lower.links[i];
        degree[l.startKey]++, degree[l.endKey]++;
        where[l.startKey] = l.points.front();
        where[l.endKey] = l.points.back();
        if (!keep(l)) continue;
        at[l.startKey].push_back({i, false});
        at[l.endKey].push_back({i, true});
    }
    // The keys where chains start and end. It grows later, when walk cuts a long chain and when a
    // ring has to be opened.
    std::set<int64_t> upper;
    for (const auto& [key, v] : at) {
        // A node disappears into a chain only if exactly two kept links and no other lower link
        // meet at it, it has no node type and it is off the level's cell borders. The border test
        // stops a chain at such a node instead of letting it run on into the next cell.
        bool ends =
            degree[key] >= 3 || v.size() != 2 || nodeType.count(key) || OnBorder(level, where[key]);
        if (!ends) {
            // Arriving along the first, leaving along the second.
            const NetLink& a = lower.links[v[0].first];
            const NetLink& b = lower.links[v[1].first];
            // Both codes are turned to the sense of travel through the node. Two links that both
            // start here with codes 2 and 1 give in = 1 (the first is walked backwards to arrive)
            // and out = 1, so they can join.
            int in = v[0].second ? a.direction : Reversed(a.direction);
            int out = v[1].second ? Reversed(b.direction) : b.direction;
            ends = !SameRoute(a.attr, b.attr) || in != out;
        }
        if (ends) upper.insert(key);
    }
    std::vector<bool> used(lower.links.size(), false);
    // Follows kept links from an upper node to the next one and marks them used. A node passed on
    // the way is not an upper node, so it has exactly two entries in `at`, and the way on is the
    // one not arrived by.
    auto walk = [&](int64_t from, size_t link, bool reversed) {
        std::vector<Part> parts;
        size_t points = 0;
        int64_t key = from;
        for (;;) {
            const NetLink& l = lower.links[link];
            // A following link repeats the chain's last point as its first, so it adds one point
            // fewer: links of 5 and 4 points make 8.
            size_t add = l.points.size() - (parts.empty() ? 0 : 1);
            // The link that does not fit is left unused, and since its near node is now an upper
            // node, a later pass starts the next chain there. 600 and 401 points make exactly 1000
            // and still fit; 600 and 402 are cut.
            if (!parts.empty() && points + add > kMaxChainPoints) {
                upper.insert(key);
                break;
            }
            parts.push_back({link, reversed});
            used[link] = true;
            points += add;
            key = reversed ? l.startKey : l.endKey;
            if (upper.count(key)) break;
            const auto& v = at[key];
            // The entry just arrived by has a flag opposite to `reversed`: a link driven forwards
            // arrives at its end, so its entry here says true.
            auto next = v[0].first == link && v[0].second == !reversed ? v[1] : v[0];
            if (used[next.first]) break;
            link = next.first;
            reversed = next.second;
        }
        return parts;
    };
    std::vector<std::vector<Part>> chains;
    for (;;) {
        bool any = false;
        // Works on a copy, so keys that walk adds during this pass are taken up by the next one.
        std::vector<int64_t> starts(upper.begin(), upper.end());
        for (int64_t key : starts)
            for (const auto& [link, atEnd] : at[key])
                if (!used[link]) {
                    chains.push_back(walk(key, link, atEnd));
                    any = true;
                }
        // Only a pass that makes no chain shows that the links still unused lie on rings without
        // an upper node.
        if (any) continue;
        // Rings without an upper node start at a node of their own.
        size_t ring = kNone;
        // Picks the first unused link in key order, which keeps the result the same from run to
        // run. One ring is opened per round, and the pass above then walks it.
        for (const auto& [key, v] : at)
            for (const auto& e : v)
                if (ring == kNone && !used[e.first]) ring = e.first;
        if (ring == kNone) break;
        upper.insert(lower.links[ring].startKey);
    }
    // A chain back to its own start is cut in two at its middle node.
    auto endKeyOf = [&](const Part& p) {
        const NetLink& l = lower.links[p.link];
        return p.reversed ? l.startKey : l.endKey;
    };
    auto startKeyOf = [&](const Part& p) {
        const NetLink& l = lower.links[p.link];
        return p.reversed ? l.endKey : l.startKey;
    };
    // The size is read again each time, so the second halves appended below are visited as well.
    for (size_t c = 0; c < chains.size(); ++c) {
        std::vector<Part>& parts = chains[c];
        // A chain made of one closed link has no inner node to cut at and keeps equal start and
        // end keys.
        if (parts.size() < 2 || startKeyOf(parts.front()) != endKeyOf(parts.back())) continue;
        // Five parts are cut into two and three.
        size_t mid = parts.size() / 2;
        std::vector<Part> second(parts.begin() + long(mid), parts.end());
        parts.resize(mid);
        // This may move the elements of `chains`, so `parts` must not be used after it.
        chains.push_back(second);
    }

    Net net;
    net.level = level;
    for (const std::vector<Part>& parts : chains) {
        NetLink u;
        const Part& first = parts.front();
        const Part& last = parts.back();
        const NetLink& f = lower.links[first.link];
        const NetLink& l = lower.links[last.link];
        u.startKey = startKeyOf(first);
        u.endKey = endKeyOf(last);
        // The first part speaks for the whole chain: SameRoute held at every node inside it, and
        // the values it does not compare, such as the name, are taken from here.
        u.attr = f.attr;
        u.direction = first.reversed ? Reversed(f.direction) : f.direction;
        // A heading belongs to its end of the link, so a part driven backwards swaps the two as
        // they are, with no half turn added.
        u.headingStart = first.reversed ? f.headingEnd : f.headingStart;
        u.headingEnd = last.reversed ? l.headingStart : l.headingEnd;
        for (const Part& p : parts) {
            const NetLink& q = lower.links[p.link];
            std::vector<XY> pts = q.points;
            if (p.reversed) std::reverse(pts.begin(), pts.end());
            // After the first part, each part's first point is skipped because the chain already
            // ends with it.
            u.points.insert(u.points.end(), pts.begin() + (u.points.empty() ? 0 : 1), pts.end());
            u.lengthM += q.lengthM;
        }
        u.parts = parts;
        // The middle of the first segment decides the cell. The first point alone would not do,
        // since it may lie on the border of two cells.
        u.cell = CellIdAtPoint(level, int32_t((int64_t(u.points[0].first) + u.points[1].first) / 2),
                               int32_t((int64_t(u.points[0].second) + u.points[1].second) / 2));
        net.links.push_back(std::move(u));
    }
    // This order becomes the numbering. Within a cell, links of one render class must stand
    // together, because WriteLinkShapes opens a new record wherever the class changes; the first
    // part's cell and number settle the rest.
    std::stable_sort(net.links.begin(), net.links.end(), [&](const NetLink& a, const NetLink& b) {
        const NetLink& fa = lower.links[a.parts[0].link];
        const NetLink& fb = lower.links[b.parts[0].link];
        return std::tie(a.cell, a.attr.render, fa.cell, fa.number) <
               std::tie(b.cell, b.attr.render, fb.cell, fb.number);
    });
    upperOf->assign(lower.links.size(), kNone);
    // A node used by links of two cells gets a number in each of them, in order of first use.
    std::map<std::pair<int32_t, int64_t>, int32_t> nodeNumber;
    std::map<int32_t, std::pair<int32_t, int32_t>> counts; // cell -> next link, next node
    for (size_t i = 0; i < net.links.size(); ++i) {
        NetLink& u = net.links[i];
        // Links and nodes count from 1 in each cell, which leaves 0 free to mean "no counterpart"
        // in the units.
        auto& [nextLink, nextNode] = counts.try_emplace(u.cell, 1, 1).first->second;
        u.number = nextLink++;
        for (auto [key, out] : {std::pair{u.startKey, &u.startNode}, {u.endKey, &u.endNode}}) {
            auto it = nodeNumber.find({u.cell, key});
            if (it == nodeNumber.end()) it = nodeNumber.insert({{u.cell, key}, nextNode++}).first;
            *out = it->second;
        }
        for (const Part& p : u.parts)
            (*upperOf)[p.link] = i;
    }
    return net;
}

// A unit counts its links, nodes and node-link entries (two a link) in signed 16 bits.
constexpr int64_t kMaxUnitCount = 32767;
// A route search names a node-link entry of its cell in 14 bits of a mark (its own slot and its
// predecessor's): a route cell with more entries is one the planner cannot search.
constexpr int64_t kMaxSearchEntries = 16383;

// Thinning never drops motorways, trunk roads, their ramps or the links marked as carrying
// connectivity: the upper network's long-distance skeleton.
bool Thinnable(const LinkClass& c) {
    return c.w0 > 1 && !c.keepUpper;
}

// The cell at `level` of a chain that starts along this lower link.
int32_t CellOfLower(int32_t level, const NetLink& l) {
    // Uses the same rule as BuildChains uses for a finished chain, the middle of the first
    // segment, so that a cap set from a cell's count reaches the lower links lying in that cell.
    return CellIdAtPoint(level, int32_t((int64_t(l.points[0].first) + l.points[1].first) / 2),
                         int32_t((int64_t(l.points[0].second) + l.points[1].second) / 2));
}

// BuildChains over the links of class up to maxClass; a cell the format cannot count (a
// province's secondary roads in one level-4 cell) loses its lowest thinnable class present,
// again until it fits. `route` levels must keep their node-link entries within what a search
// can mark.
Net BuildFittingChains(const Net& lower, int32_t level, int maxClass, bool route,
                       const std::map<int64_t, int>& nodeType, std::vector<size_t>* upperOf,
                       std::vector<ThinnedCell>* thinned) {
    std::map<int32_t, int> cap; // cell -> highest class kept there
    for (;;) {
        // Each round starts again from the lower net: dropping links changes where the remaining
        // chains end, and with that the numbers and upperOf, which in the end describes the last
        // round only.
        Net net = BuildChains(
            lower, level,
            [&](const NetLink& l) {
                if (l.attr.w0 > maxClass) return false;
                // Links that must not be thinned pass whatever the cap of their cell is.
                if (cap.empty() || !Thinnable(l.attr)) return true;
                auto it = cap.find(CellOfLower(level, l));
                return it == cap.end() || l.attr.w0 <= it->second;
            },
            nodeType, upperOf);
        struct Count {
            int64_t links = 0, nodes = 0;
            int lowest = -1; // the lowest thinnable class present (highest w0)
        };
        std::map<int32_t, Count> counts;
        for (const NetLink& l : net.links) {
            Count& c = counts[l.cell];
            c.links++;
            // Node numbers run from 1 without gaps in a cell, so the highest one is the count.
            c.nodes = std::max<int64_t>({c.nodes, l.startNode, l.endNode});
            if (Thinnable(l.attr)) c.lowest = std::max(c.lowest, l.attr.w0);
        }
        bool changed = false;
        for (const auto& [cell, c] : counts) {
            // A link has two node-link entries, so a route cell fits with up to 8191 links (16382
            // entries) and a display cell with up to 32767.
            bool fits = (route ? 2 * c.links <= kMaxSearchEntries : c.links <= kMaxUnitCount) &&
                        c.nodes <= kMaxUnitCount;
            if (fits) continue;
            // This does not ask for another round, so the loop can end although the cell is still
            // too full; -1 in the result tells the caller.
            if (c.lowest < 0) {
                cap[cell] = -1; // nothing left to drop: reported as unfit
                continue;
            }
            // With thinnable classes 2 and 3 present the lowest is 3, and the cap becomes 2; if
            // the cell is still too full, the next round sets it to 1.
            cap[cell] = c.lowest - 1;
            changed = true;
        }
        if (!changed) {
            for (const auto& [cell, kept] : cap)
                thinned->push_back(ThinnedCell{level, cell, kept});
            return net;
        }
    }
}

using BanSet = std::map<int32_t, std::set<std::pair<uint16_t, uint16_t>>>; // node -> {from, to}

// Appends a turn-ban table to a topology unit (its last 40 bytes are the zero tail) and counts
// the bans in the nodes.
void PutBans(Bytes& u3, const BanSet& bans) {
    // A node's ban count has five bits, so at most 31 bans per node are written, the first ones in
    // set order.
    uint32_t total = 0;
    for (const auto& [node, set] : bans)
        total += uint32_t(std::min<size_t>(set.size(), 31));
    if (total == 0) return;
    // The table begins where the zero tail was, and a new tail follows it. Row 0 stays empty
    // because bans are numbered from 1, so three bans lengthen the unit by 4 x 8 = 32 bytes.
    uint32_t table = uint32_t(u3.size()) - 40;
    u3.resize(table + 8 * (total + 1) + 40, 0);
    P32(u3, kExt + 12, table);
    P16(u3, kExt + 34, uint16_t(total));
    uint32_t nodeTable = GetLe32(u3.data() + kExt + 4);
    uint32_t index = 1;
    for (const auto& [node, set] : bans) {
        uint32_t r = nodeTable + 16 * uint32_t(node);
        uint32_t count = uint32_t(std::min<size_t>(set.size(), 31));
        // The count is ORed into bits 11 to 15, which must still be zero, so this may run only
        // once per unit.
        P32(u3, r + 8, GetLe32(u3.data() + r + 8) | count << 11);
        // The low half keeps the node's first node-link entry; the high half takes its first ban.
        P32(u3, r + 12, (GetLe32(u3.data() + r + 12) & 0xFFFF) | index << 16);
        uint32_t k = 0;
        for (const auto& [from, to] : set) {
            if (k++ == count) break;
            P16(u3, table + 8 * index, from);
            P16(u3, table + 8 * index + 2, to);
            ++index;
        }
    }
}

// Class from bit 0, planner kind from bit 3, attrLow from bit 6, toll at bit 14 and the
// counterpart's number from bit 17. The values are not masked, so one too large for its field
// would spill into the next. The 15 bits left for the number just hold the 32767 links a unit may
// have.
uint32_t TopologyW0(const NetLink& l, int32_t upperNumber) {
    return uint32_t(l.attr.w0) | uint32_t(l.attr.planner) << 3 | uint32_t(l.attr.attrLow) << 6 |
           (l.attr.toll ? 1u << 14 : 0u) | uint32_t(upperNumber) << 17;
}

// The length has 19 bits and is capped at 524287 m, so that a very long chain cannot run into the
// speed byte at bit 24.
uint32_t TopologyW1(const NetLink& l) {
    return uint32_t(l.attr.linkKind & 0xF) | (l.attr.fixed ? 1u << 4 : 0u) |
           std::min<uint32_t>(uint32_t(l.lengthM), 0x7FFFF) << 5 |
           uint32_t(l.attr.speedKmh & 0xFF) << 24;
}

// Kind 3 of one cell of an upper route level.
Bytes WriteTopology(const Net& net, const Net* next, int32_t cell, const std::vector<size_t>& links,
                    const std::map<int64_t, int>& nodeType,
                    const std::map<int64_t, std::set<int32_t>>& cellsOfKey,
                    const std::map<std::pair<int32_t, int64_t>, int32_t>& numberOf) {
    // The links must come in number order, since k + 1 is written as link k's number. Rows 0 of
    // the tables stay empty because links, nodes and entries all count from 1.
    int32_t x0, y0, x1, y1;
    CellRect(cell, &x0, &y0, &x1, &y1);
    const uint32_t L = uint32_t(links.size());
    // Ordered by node number, so the rows come out in that order; the numbers have no gaps, so N +
    // 1 rows are enough.
    std::map<int32_t, std::pair<XY, int64_t>> nodes;
    std::map<int32_t, std::vector<std::array<uint16_t, 3>>> atNode; // far, end bit, link
    for (size_t k = 0; k < links.size(); ++k) {
        const NetLink& l = net.links[links[k]];
        nodes[l.startNode] = {l.points.front(), l.startKey};
        nodes[l.endNode] = {l.points.back(), l.endKey};
        atNode[l.startNode].push_back({uint16_t(l.endNode), 0, uint16_t(k + 1)});
        atNode[l.endNode].push_back({uint16_t(l.startNode), 1, uint16_t(k + 1)});
    }
    const uint32_t N = uint32_t(nodes.size());
    // The tables follow one another: links (12 bytes a row), nodes (16), node-link entries (8, two
    // per link) and border numbers (2 per node). The last can end off a multiple of four, hence
    // the Align4 below.
    uint32_t topo = kHeaderBytes, nodeTable = topo + 12 * (L + 1);
    uint32_t entries = nodeTable + 16 * (N + 1), borderTable = entries + 8 * (2 * L + 1);
    Bytes u(Align4(borderTable + 2 * (N + 1)) + 40, 0);
    UnitHeader(u, 3, cell);
    u[45] = 1;
    P32(u, kExt + 0, topo);
    P32(u, kExt + 4, nodeTable);
    P32(u, kExt + 8, entries);
    P32(u, kExt + 20, borderTable);
    P16(u, kExt + 28, uint16_t(L));
    P16(u, kExt + 30, uint16_t(N));
    const int32_t sideDirection[4] = {0, 2, 4, 6}; // north, east, south, west
    for (int s = 0; s < 4; ++s)
        P32(u, kExt + 48 + 4 * uint32_t(s), uint32_t(NeighbourCell(cell, sideDirection[s])));
    for (size_t k = 0; k < links.size(); ++k) {
        const NetLink& l = net.links[links[k]];
        // 0 stands for no counterpart, which is the case for every link of the topmost route
        // level, where `next` is null.
        int32_t upperNumber = next != nullptr && l.upper != kNone ? next->links[l.upper].number : 0;
        uint32_t t = topo + 12 * uint32_t(k + 1);
        P32(u, t, TopologyW0(l, upperNumber));
        P32(u, t + 4, TopologyW1(l));
        P16(u, t + 8, uint16_t(l.direction));
        u[t + 10] = uint8_t(l.headingStart);
        u[t + 11] = uint8_t(l.headingEnd);
    }
    // The entries of one node are written in one run, so its row needs only the first index and
    // the count to find them.
    uint32_t entry = 1;
    for (const auto& [num, pk] : nodes) {
        const XY& p = pk.first;
        uint32_t r = nodeTable + 16 * uint32_t(num);
        P32(u, r, uint32_t(p.first));
        P32(u, r + 4, uint32_t(p.second));
        const auto& list = atNode[num];
        // Bits 6 to 10 hold the number of entries, at most 31, and bits 17 up the node's own
        // number. The node type goes in from bit 2, and the border side uses bits 0, 1 and 16.
        uint32_t flags = uint32_t(std::min<size_t>(list.size(), 31)) << 6 | uint32_t(num) << 17;
        auto type = nodeType.find(pk.second);
        if (type != nodeType.end()) flags |= uint32_t(type->second) << 2;
        // A key that links of another cell also use is a border node, and the border table gets
        // its number over there. Bit 16 is needed because side 0 alone would look like no border.
        for (int32_t other : cellsOfKey.at(pk.second)) {
            if (other == cell) continue;
            // The sides are numbered as in sideDirection: north, east, south, west. A corner
            // counts for the first side that matches, and whatever matches none of the first three
            // is taken as west.
            int side = p.second == y1 ? 0 : p.first == x1 ? 1 : p.second == y0 ? 2 : 3;
            flags |= uint32_t(side) | 1u << 16;
            P16(u, borderTable + 2 * uint32_t(num), uint16_t(numberOf.at({other, pk.second})));
        }
        P32(u, r + 8, flags);
        P32(u, r + 12, entry);
        for (const auto& e : list) {
            uint32_t at8 = entries + 8 * entry;
            P16(u, at8, uint16_t(entry++));
            P16(u, at8 + 2, e[0]);
            // Bit 0 says that the link ends here, with the node's number above it: node 5 at the
            // end of a link gives 11.
            P16(u, at8 + 4, uint16_t(e[1] | num << 1));
            P16(u, at8 + 6, e[2]);
        }
    }
    P16(u, kExt + 32, uint16_t(entry - 1));
    return u;
}

// The results point into `net`, which must outlive them and not change meanwhile.
std::vector<ShapeLinkIn> ShapesOf(const Net& net, const std::vector<size_t>& links) {
    std::vector<ShapeLinkIn> out;
    for (size_t i : links)
        out.push_back(
            ShapeLinkIn{&net.links[i].points, &net.links[i].attr, net.links[i].direction});
    return out;
}

// Kind 4 of one cell: each link's children on the level below, in driving order.
Bytes WriteChildren(const Net& net, const Net& lower, int32_t cell,
                    const std::vector<size_t>& links) {
    const uint32_t L = uint32_t(links.size());
    uint32_t children = 0;
    for (size_t i : links)
        children += uint32_t(net.links[i].parts.size());
    // Two runs of 8-byte rows share the table: L + 1 rows with each link's child count and first
    // child, then the children, each run with an empty row 0. Child c is therefore row L + 1 + c;
    // with three links, child 1 is row 5.
    uint32_t table = kHeaderBytes;
    Bytes u(table + 8 * (L + 1) + 8 * (children + 1) + 40, 0);
    UnitHeader(u, 4, cell);
    P16(u, 42, uint16_t(L));
    uint32_t first = 1;
    for (uint32_t k = 1; k <= L; ++k) {
        const NetLink& l = net.links[links[k - 1]];
        P32(u, table + 8 * k, uint32_t(l.parts.size()));
        P32(u, table + 8 * k + 4, first);
        for (size_t j = 0; j < l.parts.size(); ++j) {
            const NetLink& c = lower.links[l.parts[j].link];
            uint32_t at = table + 8 * (first + L + 1 + uint32_t(j));
            P16(u, at, uint16_t(c.number));
            u[at + 3] = l.parts[j].reversed ? 1 : 0;
            // The cell goes with the number because the parts of one chain may lie in different
            // cells of the level below.
            P32(u, at + 4, uint32_t(c.cell));
        }
        first += uint32_t(l.parts.size());
    }
    return u;
}

// cellsOfKey and numberOf together let WriteTopology find the number a border node has in the
// neighbouring cell.
struct LevelCells {
    std::map<int32_t, std::vector<size_t>> links; // cell -> link indices in number order
    std::map<int64_t, std::set<int32_t>> cellsOfKey;
    std::map<std::pair<int32_t, int64_t>, int32_t> numberOf;
};

// Depends on net.links being in number order: position k of a cell's list then holds link number k
// + 1.
LevelCells CellsOf(const Net& net) {
    LevelCells c;
    for (size_t i = 0; i < net.links.size(); ++i) {
        const NetLink& l = net.links[i];
        c.links[l.cell].push_back(i);
        c.cellsOfKey[l.startKey].insert(l.cell);
        c.cellsOfKey[l.endKey].insert(l.cell);
        c.numberOf[{l.cell, l.startKey}] = l.startNode;
        c.numberOf[{l.cell, l.endKey}] = l.endNode;
    }
    return c;
}

// The bans of every route level: a restriction bans moves from the far node of its from link
// through its via node to the far node of a banned exit, at every level where the via node is
// an end of both links' counterparts in one cell.
std::map<std::pair<int32_t, int32_t>, BanSet>
CollectBans(const std::vector<const Net*>& levels, const std::vector<std::vector<size_t>>& upOf,
            const std::vector<OsmRestrictionIn>& restrictions, const std::vector<int64_t>& wayOf) {
    // levels[0] must be level 1, upOf[k] must lead from levels[k] to levels[k + 1], and wayOf must
    // run parallel to the level-1 links.
    std::map<std::pair<int32_t, int32_t>, BanSet> out; // (level, cell) -> bans
    const Net& base = *levels[0];
    for (const OsmRestrictionIn& r : restrictions) {
        std::vector<size_t> from, to, exits;
        for (size_t i = 0; i < base.links.size(); ++i) {
            const NetLink& l = base.links[i];
            if (l.startKey != r.via && l.endKey != r.via) continue;
            exits.push_back(i);
            // A way that runs through the via node has a link on each side of it, so either list
            // can hold more than one.
            if (wayOf[i] == r.from) from.push_back(i);
            if (wayOf[i] == r.to) to.push_back(i);
        }
        if (from.empty() || to.empty()) continue; // a way that is not on the card
        std::vector<size_t> banned = to;
        if (r.type.rfind("only_", 0) == 0) {
            // Everything at the via node except the named target is banned. That includes the from
            // link itself, and so the turn back along it.
            banned.clear();
            for (size_t e : exits)
                if (std::find(to.begin(), to.end(), e) == to.end()) banned.push_back(e);
        } else if (r.type.rfind("no_", 0) != 0) {
            continue;
        }
        for (size_t f : from)
            for (size_t t : banned) {
                size_t lf = f, lt = t;
                for (size_t level = 0; level < levels.size(); ++level) {
                    if (level > 0) {
                        // An index is valid in its own net only, so the climb goes one level at a
                        // time; once either link has no counterpart, no higher level can have one.
                        lf = lf == kNone ? kNone : upOf[level - 1][lf];
                        lt = lt == kNone ? kNone : upOf[level - 1][lt];
                    }
                    if (lf == kNone || lt == kNone) break;
                    const NetLink& a = levels[level]->links[lf];
                    const NetLink& b = levels[level]->links[lt];
                    bool aEnds = a.startKey == r.via || a.endKey == r.via;
                    bool bEnds = b.startKey == r.via || b.endKey == r.via;
                    // Links in different cells only skip this level instead of ending the climb,
                    // since a cell of a higher level may hold both.
                    if (!aEnds || !bEnds || a.cell != b.cell) continue;
                    int32_t via = a.startKey == r.via ? a.startNode : a.endNode;
                    // The pair is written in node numbers of this level and cell, so it has to be
                    // worked out anew on each level. The set swallows pairs that several
                    // restrictions give.
                    int32_t fromFar = a.startKey == r.via ? a.endNode : a.startNode;
                    int32_t toFar = b.startKey == r.via ? b.endNode : b.startNode;
                    out[{levels[level]->level, a.cell}][via].insert(
                        {uint16_t(fromFar), uint16_t(toFar)});
                }
            }
    }
    return out;
}

// Applies the same limit of 31 per node as PutBans, so the total matches what was written.
int32_t CountBans(const BanSet& bans) {
    int32_t n = 0;
    for (const auto& [node, set] : bans)
        n += int32_t(std::min<size_t>(set.size(), 31));
    return n;
}

} // namespace

// Writes a cell's class records, link rows, point pool and text pool, in that order. The links
// must come in number order with equal render classes side by side. Shapes are simplified and
// texts pooled first, because the unit's size and offsets depend on how much is left of them.
Bytes WriteLinkShapes(int32_t level, int32_t cell, const std::vector<ShapeLinkIn>& links,
                      double toleranceM) {
    int32_t x0, y0, x1, y1, scaleX, scaleY, shift;
    CellRect(cell, &x0, &y0, &x1, &y1);
    LevelScales(level, &scaleX, &scaleY, &shift);
    const uint32_t L = uint32_t(links.size());
    std::vector<std::vector<XY>> shapes;
    uint32_t pointCount = 0;
    for (const ShapeLinkIn& l : links) {
        shapes.push_back(toleranceM > 0 ? SimplifyShape(*l.points, toleranceM) : *l.points);
        pointCount += uint32_t(shapes.back().size());
    }
    std::vector<std::pair<int, uint32_t>> classes; // render class, first link
    for (uint32_t k = 1; k <= L; ++k)
        if (classes.empty() || classes.back().first != links[k - 1].attr->render)
            classes.push_back({links[k - 1].attr->render, k});
    // The pool starts with an empty text, so no real text has offset 0.
    Bytes texts(2, 0);
    std::map<std::u16string, int32_t> textAt;
    // Returns a text's offset in the pool, storing equal texts once. -1 means no text, either
    // because it is empty or because it would take the pool past 0x7FFF, the highest offset a
    // signed 16-bit field can hold.
    auto poolText = [&](const std::u16string& t) -> int32_t {
        if (t.empty()) return -1;
        auto it = textAt.find(t);
        if (it != textAt.end()) return it->second;
        if (texts.size() + 2 * (t.size() + 1) > 0x7FFF) return -1;
        int32_t at = int32_t(texts.size());
        for (char16_t c : t)
            texts.push_back(uint8_t(c & 0xFF)), texts.push_back(uint8_t(c >> 8));
        texts.push_back(0), texts.push_back(0);
        textAt[t] = at;
        return at;
    };
    uint32_t records = kHeaderBytes, items = records + 20 * uint32_t(classes.size());
    uint32_t pointPool = items + 24 * (L + 1);
    std::vector<std::pair<int32_t, int32_t>> linkTexts;
    for (const ShapeLinkIn& l : links)
        linkTexts.push_back({poolText(l.attr->name), poolText(l.attr->attributes)});
    uint32_t textPool = Align4(pointPool + 4 * pointCount);
    Bytes u(textPool + uint32_t(texts.size()) + 40, 0);
    std::copy(texts.begin(), texts.end(), u.begin() + textPool);
    UnitHeader(u, 2, cell);
    P32(u, 28, items);
    P32(u, 32, pointPool);
    P32(u, 36, textPool);
    P16(u, 40, uint16_t(classes.size()));
    P16(u, 42, uint16_t(L));
    for (size_t c = 0; c < classes.size(); ++c) {
        uint32_t r = records + 20 * uint32_t(c);
        // A record covers the links up to the next record's first one: with six links and classes
        // starting at 1 and 4, each record counts three.
        uint32_t until = c + 1 < classes.size() ? classes[c + 1].second : L + 1;
        P32(u, r, uint32_t(100 + classes[c].first));
        P16(u, r + 4, 5);
        // The scale mask, a bit per scale band: levels 1 and 2 serve the bands up to 1:152,875;
        // the cells of the levels above are drawn only at coarser scales, every one of which
        // their roads serve (a mask of the first eight bands hid them all).
        P16(u, r + 6, level >= 3 ? 0xFFFF : 0xFF);
        P32(u, r + 8, until - classes[c].second);
        P32(u, r + 16, items + 24 * classes[c].second);
    }
    uint32_t point = 0;
    for (uint32_t k = 1; k <= L; ++k) {
        const LinkClass& a = *links[k - 1].attr;
        const std::vector<XY>& pts = shapes[k - 1];
        // The box starts inside out, so the first point sets all four sides.
        int32_t bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
        uint32_t first = point;
        for (const XY& p : pts) {
            bx0 = std::min(bx0, p.first), by0 = std::min(by0, p.second);
            bx1 = std::max(bx1, p.first), by1 = std::max(by1, p.second);
            P16(u, pointPool + 4 * point, Relative(p.first, x0, x1, scaleX, shift));
            P16(u, pointPool + 4 * point + 2, Relative(p.second, y0, y1, scaleY, shift));
            ++point;
        }
        uint32_t r = items + 24 * k;
        P16(u, r, uint16_t(k));
        P16(u, r + 2, uint16_t(pts.size()));
        P16(u, r + 4, Relative(bx0, x0, x1, scaleX, shift, false));
        P16(u, r + 6, Relative(by0, y0, y1, scaleY, shift, false));
        P16(u, r + 8, Relative(bx1, x0, x1, scaleX, shift));
        P16(u, r + 10, Relative(by1, y0, y1, scaleY, shift));
        auto [nameAt, attrAt] = linkTexts[k - 1];
        // The name's length in bytes goes into the top byte of the word below; it is 0 when the
        // pool had no room for the name.
        uint32_t nameBytes = nameAt >= 0 ? uint32_t(2 * a.name.size()) : 0;
        P32(u, r + 12,
            uint32_t(a.linkKind & 0xF) | uint32_t(links[k - 1].direction) << 4 |
                uint32_t(a.structure) << 6 | uint32_t(a.elevation) << 8 | nameBytes << 24);
        // The start is counted in 16-bit values, two per point: a link whose first point has index
        // 7 in the pool gets 14.
        P32(u, r + 16, 2 * first);
        // An offset of -1 is stored as 0xFFFF.
        P16(u, r + 20, uint16_t(nameAt));
        P16(u, r + 22, uint16_t(attrAt));
    }
    return u;
}

// Douglas-Peucker with a list of open spans in place of recursion. The two end points always stay,
// so simplified links still meet at their nodes.
std::vector<std::pair<int32_t, int32_t>>
SimplifyShape(const std::vector<std::pair<int32_t, int32_t>>& points, double toleranceM) {
    if (points.size() <= 2) return points;
    // A degree has 3,600,000 map units and is taken as 111,195 m, so a unit is about 0.031 m
    // northwards. Eastwards it shrinks with the cosine of the latitude, to half at 60 degrees; the
    // first point's latitude serves the whole shape.
    double lat = double(points[0].second) / 3600000.0 * M_PI / 180.0;
    double my = 111195.0 / 3600000.0, mx = my * std::cos(lat);
    std::vector<bool> keep(points.size(), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<size_t, size_t>> todo{{0, points.size() - 1}};
    while (!todo.empty()) {
        auto [a, b] = todo.back();
        todo.pop_back();
        double ax = points[a].first * mx, ay = points[a].second * my;
        double dx = points[b].first * mx - ax, dy = points[b].second * my - ay;
        double len = dx * dx + dy * dy, worst = -1;
        size_t at = a;
        for (size_t i = a + 1; i < b; ++i) {
            double px = points[i].first * mx - ax, py = points[i].second * my - ay;
            // Clamping measures a point beyond either end to that end and not to the endless line.
            // When both ends coincide, t is 0 and the distance is taken from that point.
            double t = len > 0 ? std::clamp((px * dx + py * dy) / len, 0.0, 1.0) : 0.0;
            double d = std::hypot(px - t * dx, py - t * dy);
            if (d > worst) worst = d, at = i;
        }
        // With no points between the ends, worst is still -1, so the span is not split again.
        if (worst > toleranceM) {
            keep[at] = true;
            todo.push_back({a, at});
            todo.push_back({at, b});
        }
    }
    std::vector<std::pair<int32_t, int32_t>> out;
    for (size_t i = 0; i < points.size(); ++i)
        if (keep[i]) out.push_back(points[i]);
    return out;
}

// Expects out->cells to hold finished kind 3 and kind 5 units whose numbering agrees with
// in.links; they are changed in place. The thinned and upper cells are started afresh, while
// out->bans is only added to.
void BuildRoadLevels(const BaseNetworkIn& in, CompiledRoads* out) {
    Net base;
    std::vector<int64_t> wayOf;
    for (const BaseLinkIn& b : in.links) {
        NetLink l;
        l.cell = b.cell, l.number = b.number, l.startNode = b.startNode, l.endNode = b.endNode;
        l.startKey = b.startKey, l.endKey = b.endKey, l.points = b.points, l.attr = b.attr;
        l.direction = b.direction, l.lengthM = b.lengthM;
        l.headingStart = b.headingStart, l.headingEnd = b.headingEnd;
        base.links.push_back(std::move(l));
        // Kept parallel to base.links, as CollectBans uses one index for both.
        wayOf.push_back(b.way);
    }
    // Route levels: 2 planner kind below 4, 4 secondary and above, 5 primary and above.
    std::vector<size_t> up1, up2, up4;
    Net n2 = BuildChains(
        base, 2, [](const NetLink& l) { return l.attr.planner < 4; }, in.nodeType, &up1);
    out->thinned.clear();
    // Level 5 is chained from what is left of level 4, so a link thinned out of level 4 is missing
    // from level 5 too.
    Net n4 = BuildFittingChains(n2, 4, 3, true, in.nodeType, &up2, &out->thinned);
    Net n5 = BuildFittingChains(n4, 5, 2, true, in.nodeType, &up4, &out->thinned);
    // The indices are copied into the links once the route nets are final. The level-1 patching
    // and WriteTopology both read them from there.
    for (size_t i = 0; i < base.links.size(); ++i)
        base.links[i].upper = up1[i];
    for (size_t i = 0; i < n2.links.size(); ++i)
        n2.links[i].upper = up2[i];
    for (size_t i = 0; i < n4.links.size(); ++i)
        n4.links[i].upper = up4[i];
    auto bans = CollectBans({&base, &n2, &n4, &n5}, {up1, up2, up4}, in.restrictions, wayOf);

    // The level-1 units: counterparts, speeds, node numbers, near nodes and bans.
    std::map<int32_t, std::vector<size_t>> baseOfCell;
    for (size_t i = 0; i < base.links.size(); ++i)
        baseOfCell[base.links[i].cell].push_back(i);
    for (CompiledCell& c : out->cells) {
        Bytes& u3 = c.kind3;
        Bytes& u5 = c.kind5;
        uint32_t topo = GetLe32(u3.data() + kExt), nodes = GetLe32(u3.data() + kExt + 4);
        uint32_t entries = GetLe32(u3.data() + kExt + 8), attrs = GetLe32(u5.data() + kExt);
        for (size_t i : baseOfCell[c.id]) {
            const NetLink& l = base.links[i];
            uint32_t t = topo + 12 * uint32_t(l.number);
            // The numbers stay 0 from the first level on which the link has no counterpart.
            int32_t n2Number = 0, n4Number = 0, n5Number = 0;
            if (l.upper != kNone) {
                const NetLink& a = n2.links[l.upper];
                n2Number = a.number;
                if (a.upper != kNone) {
                    const NetLink& b = n4.links[a.upper];
                    n4Number = b.number;
                    if (b.upper != kNone) n5Number = n5.links[b.upper].number;
                }
            }
            // The low 17 bits are kept and only the number above them is replaced, whereas the
            // second word is written anew as a whole.
            P32(u3, t, (GetLe32(u3.data() + t) & 0x1FFFF) | uint32_t(n2Number) << 17);
            P32(u3, t + 4, TopologyW1(l));
            uint32_t r5 = attrs + 24 * uint32_t(l.number);
            P16(u5, r5 + 8, uint16_t(n2Number));
            P16(u5, r5 + 12, uint16_t(n4Number));
            P16(u5, r5 + 14, uint16_t(n5Number));
        }
        for (int32_t n = 1; n <= c.nodes; ++n) {
            uint32_t r = nodes + 16 * uint32_t(n);
            uint32_t flags = GetLe32(u3.data() + r + 8);
            P32(u3, r + 8, (flags & 0x1FFFF) | uint32_t(n) << 17);
            // The entry range comes from the unit itself: the first index from the low half of the
            // word, the count from bits 6 to 10 of the flags.
            uint32_t first = GetLe16(u3.data() + r + 12), count = (flags >> 6) & 31;
            for (uint32_t e = first; e < first + count; ++e) {
                uint32_t at = entries + 8 * e + 4;
                // Keeps the end bit and puts the node's number above it, the same form
                // WriteTopology gives the upper levels.
                P16(u3, at, uint16_t((GetLe16(u3.data() + at) & 1) | uint32_t(n) << 1));
            }
        }
        auto b = bans.find({1, c.id});
        if (b != bans.end()) {
            PutBans(u3, b->second);
            out->bans += CountBans(b->second);
        }
    }

    // The upper route levels.
    out->upperCells.clear();
    // Ordered by id, so the final list comes out in id order.
    std::map<int32_t, KitCell> cells;
    struct Level {
        const Net* net;
        const Net* next;
        const Net* lower;
    };
    for (const Level& lv :
         {Level{&n2, &n4, &base}, Level{&n4, &n5, &n2}, Level{&n5, nullptr, &n4}}) {
        const Net& net = *lv.net;
        LevelCells lc = CellsOf(net);
        out->upperLinks[net.level] = int32_t(net.links.size());
        for (const auto& [cell, links] : lc.links) {
            KitCell& kc = cells[cell];
            kc.id = cell;
            // Tolerance 0 keeps every point, so the shapes of the route levels are not simplified.
            kc.units.push_back(WriteLinkShapes(net.level, cell, ShapesOf(net, links), 0));
            kc.units.push_back(
                WriteTopology(net, lv.next, cell, links, in.nodeType, lc.cellsOfKey, lc.numberOf));
            auto b = bans.find({net.level, cell});
            if (b != bans.end()) {
                // The topology unit must still be the last one here, so the children unit may be
                // added only after the bans.
                PutBans(kc.units.back(), b->second);
                out->bans += CountBans(b->second);
            }
            if (net.level >= 4) kc.units.push_back(WriteChildren(net, *lv.lower, cell, links));
        }
    }
    // Display levels: shapes alone, simplified.
    struct Display {
        int32_t level;
        int maxClass;
        double toleranceM;
    };
    // Each of these is built from level 1, so thinning on another level does not touch it. Level 3
    // keeps classes up to 4 within 10 m of their true shape, levels 6 and 7 classes up to 2 within
    // 100 m.
    for (const Display& d : {Display{3, 4, 10.0}, Display{6, 2, 100.0}, Display{7, 2, 100.0}}) {
        std::vector<size_t> unused;
        Net net = BuildFittingChains(base, d.level, d.maxClass, false, in.nodeType, &unused,
                                     &out->thinned);
        out->upperLinks[d.level] = int32_t(net.links.size());
        for (const auto& [cell, links] : CellsOf(net).links) {
            // This replaces whatever stood under the id, so it relies on cells of different levels
            // never sharing one.
            cells[cell] =
                KitCell{cell, {WriteLinkShapes(d.level, cell, ShapesOf(net, links), d.toleranceM)}};
        }
    }
    for (auto& [id, cell] : cells)
        out->upperCells.push_back(std::move(cell));
}
