/*
 * Ties junction pictures to compiled road links by patching the cells' binary units. The manifest
 * says which extract nodes a link runs through; from it junctions are chosen near a position,
 * while a second entry point takes junctions the caller has picked. Both collect entries and exits
 * per cell first and then write them together, because adding records moves the data behind them.
 * Entry links receive item numbers in their extra record, exit links an id in their attribute
 * record, and the picture index is built with the same numbers. Link numbers are valid within one
 * cell, so they travel with the cell's id.
 */
#include "tools/osmkit/junction_pictures.h"

#include "tools/osmkit/osm_tag.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "mapdb/picture_store.h"
#include "port/win_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace {

constexpr double kContextM = 160; // roads drawn around a junction
constexpr double kApartM = 400;   // junctions at least this far apart
// Both flags belong to the word at +16 of a link's 24-byte attribute record.
constexpr uint32_t kPictureFlag = 1u << 13;
constexpr uint32_t kSignFlag = 1u << 12;

// One link line of the manifest. The order of the nodes is the link's own direction: the front is
// its start, the back its end, and the direction codes refer to that.
struct ManifestLink {
    int32_t cell, link;
    int64_t way;
    int32_t lengthM;
    std::vector<int64_t> nodes;
};

// Picks the fields out by searching for their keys, one link per line, so a link must not be
// spread over lines. Lines that lack the link, way or nodes key are passed over, as are links with
// fewer than two nodes.
std::vector<ManifestLink> ParseManifest(const std::string& text) {
    std::vector<ManifestLink> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("{\"cell\":", 0) != 0) continue;
        ManifestLink l;
        // 8 is the length of the prefix just matched; the offsets 7, 6 and 9 below likewise step
        // over their keys to the first digit.
        l.cell = std::atoi(line.c_str() + 8);
        size_t at = line.find("\"link\":");
        size_t way = line.find("\"way\":");
        size_t nodes = line.find("\"nodes\":[");
        if (at == std::string::npos || way == std::string::npos || nodes == std::string::npos)
            continue;
        l.link = std::atoi(line.c_str() + at + 7);
        l.way = std::atoll(line.c_str() + way + 6);
        size_t length = line.find("\"length\":");
        // A missing length reads as 0, which later keeps the link's end nodes from being chosen as
        // junctions.
        l.lengthM = length == std::string::npos ? 0 : std::atoi(line.c_str() + length + 9);
        const char* p = line.c_str() + nodes + 9;
        while (*p != 0 && *p != ']') {
            char* end = nullptr;
            l.nodes.push_back(std::strtoll(p, &end, 10));
            // Steps over a comma, or stays on the closing bracket, which ends the loop: "5,7,9]"
            // gives 5, 7 and 9.
            p = *end == ',' ? end + 1 : end;
        }
        if (l.nodes.size() >= 2) out.push_back(std::move(l));
    }
    return out;
}

// Travel-direction code of link k of a compiled kind-3 unit.
uint32_t DirectionCode(const Bytes& u3, int32_t k) {
    // The word at +52 is the offset of a table of 12-byte records indexed by link number; the code
    // is the low two bits at +8. As used below, 0 is both ways, 1 start to end, 2 end to start; 3
    // counts as neither into nor out of a node.
    uint32_t topo = GetLe32(u3.data() + 52);
    return GetLe16(u3.data() + topo + 12 * uint32_t(k) + 8) & 3;
}

// Gives a compiled kind-5 unit room for `records` more LinkExtraRecords: a new table between its
// attribute table and what follows, or the sign records' table grown at its end (the node-text
// table behind it moves along). Returns the unit, the table's offset and the first new index.
Bytes WithExtraTable(const Bytes& u5, size_t records, uint32_t* extraAt, uint16_t* firstNew) {
    // Header words used here: +0 the attribute table, +16 the extra table (0 for none), +20 the
    // node texts, +28 the number of links.
    const uint8_t* x = u5.data() + 52;
    uint32_t table = GetLe32(x);
    int32_t count = GetLeI16(x + 28);
    uint32_t old = GetLe32(x + 16);
    uint16_t have = 0;
    // The extra table's size is taken from the highest record index that a link uses. Links count
    // from 1, so record 0 of the attribute table is not read.
    if (old != 0)
        for (int32_t k = 1; k <= count; ++k)
            have = std::max(have, GetLe16(u5.data() + table + 24 * uint32_t(k) + 10));
    // Without a table, the new one starts behind records 0..count, rounded up to 4 bytes: a table
    // at 102 with 2 links ends at 102 + 72 = 174, so it starts at 176.
    uint32_t at = old != 0 ? old : (table + 24 * uint32_t(count + 1) + 3) & ~3u;
    uint32_t insertAt = old != 0 ? at + 16 * (uint32_t(have) + 1) : at;
    // A new table also needs a record 0, since index 0 in a link means it has no record. Three
    // records cost 64 bytes in a new table and 48 in an existing one.
    uint32_t bytes = 16 * uint32_t(records) + (old != 0 ? 0 : 16);
    Bytes out(u5.begin(), u5.begin() + insertAt);
    // The new records start as zeros, so fields that a caller does not write stay 0.
    out.resize(insertAt + bytes, 0);
    out.insert(out.end(), u5.begin() + insertAt, u5.end());
    PutLe32(out.data() + 52 + 16, at);
    uint32_t nodeTexts = GetLe32(out.data() + 52 + 20);
    // Node texts at or behind the insertion point have moved by the inserted bytes: 400 becomes
    // 464 when 64 bytes go in at 300. Texts in front of it keep their offset.
    if (nodeTexts != 0 && nodeTexts >= insertAt) PutLe32(out.data() + 52 + 20, nodeTexts + bytes);
    *extraAt = at;
    *firstNew = uint16_t(have + 1);
    return out;
}

// An entry link's picture numbers: the sign record's values for directions 1 and 0.
struct EntryNumbers {
    int32_t link;
    uint16_t sign1, sign0;
};

// Entry links get their picture numbers (in the sign record they have, or a new one), exit
// links their ids in the attribute record's last word.
void WritePictureLinks(const std::map<int32_t, CompiledCell*>& cells,
                       const std::map<int32_t, std::vector<EntryNumbers>>& entries,
                       const std::map<int32_t, std::vector<std::pair<int32_t, uint32_t>>>& exits) {
    for (const auto& [cell, list] : entries) {
        CompiledCell* c = cells.at(cell);
        // A link with a sign record keeps it: its picture numbers go into that record.
        uint32_t table = GetLe32(c->kind5.data() + 52);
        // New records are counted before the table grows, so that it is enlarged once and the
        // indexes handed out below fit in it.
        size_t fresh = 0;
        for (const EntryNumbers& e : list)
            if (GetLeI16(c->kind5.data() + table + 24 * uint32_t(e.link) + 10) <= 0) ++fresh;
        uint32_t extra = 0;
        uint16_t next = 0;
        // This replaces the unit's bytes, so pointers into it must be taken afterwards. The offset
        // in table still holds, because the insertion lies behind the attribute table.
        c->kind5 = WithExtraTable(c->kind5, fresh, &extra, &next);
        for (const EntryNumbers& e : list) {
            uint8_t* r = c->kind5.data() + table + 24 * uint32_t(e.link);
            int32_t index = GetLeI16(r + 10);
            // A link without a record takes the next free index; one that has a record keeps its
            // index, and with it the text offset at +0, which is not touched here.
            if (index <= 0) PutLe16(r + 10, uint16_t(index = next++));
            PutLe32(r + 16, GetLe32(r + 16) | kPictureFlag);
            uint8_t* x16 = c->kind5.data() + extra + 16 * uint32_t(index);
            PutLe16(x16 + 4, e.sign1);
            PutLe16(x16 + 6, e.sign0);
        }
    }
    for (const auto& [cell, list] : exits) {
        CompiledCell* c = cells.at(cell);
        uint32_t table = GetLe32(c->kind5.data() + 52);
        // Overwrites a word that already exists, so the unit keeps its size and no offset changes.
        for (auto [link, id] : list)
            PutLe32(c->kind5.data() + table + 24 * uint32_t(link) + 20, id);
    }
}

// A sign of a junction's exit: the link, the direction that leaves the junction (0 from its
// start node) and the name of the road it leads to.
struct ExitSign {
    int32_t link;
    // Also selects the half of the sign text that the name goes into: 0 the part before '*', 1 the
    // part after it.
    int32_t direction;
    std::u16string name;
};

// Exit links without a sign of their own get one as real junction signs have it: the name of the
// road the exit leads to, for the direction away from the junction ("NAME", or "*NAME" for the
// second direction), in the cell's text pool and a LinkExtraRecord (+0 its pool offset << 8, the
// link's flag bit 12).
void WriteExitSigns(const std::map<int32_t, CompiledCell*>& cells,
                    const std::map<int32_t, std::vector<ExitSign>>& signs) {
    for (const auto& [cell, list] : signs) {
        CompiledCell* c = cells.at(cell);
        const uint32_t table = GetLe32(c->kind5.data() + 52);
        // Texts are gathered first because a link between two junctions can be named from both
        // ends, yet has one record. The flag test below therefore still sees the flags as they
        // were before this function set any.
        std::map<int32_t, std::u16string> text; // link -> sign, both directions joined
        for (const ExitSign& e : list) {
            const uint32_t flags = GetLe32(c->kind5.data() + table + 24 * uint32_t(e.link) + 16);
            if ((flags & kSignFlag) != 0 || e.name.empty()) continue; // the map's own sign stays
            std::u16string& t = text[e.link];
            // A one-way link's sign is one text, whichever way it runs.
            if (DirectionCode(c->kind3, e.link) != 0) {
                t = e.name;
                continue;
            }
            // Splits what is there, replaces the half for this direction and joins again: "A"
            // followed by "B" for direction 1 gives "A*B"; "B" alone for direction 1 gives "*B".
            const size_t star = t.find(u'*');
            std::u16string forward = star == std::u16string::npos ? t : t.substr(0, star);
            std::u16string backward = star == std::u16string::npos ? u"" : t.substr(star + 1);
            (e.direction == 0 ? forward : backward) = e.name;
            t = backward.empty() ? forward : forward + u"*" + backward;
        }
        if (text.empty()) continue;
        size_t fresh = 0;
        for (const auto& [link, t] : text)
            if (GetLeI16(c->kind5.data() + table + 24 * uint32_t(link) + 10) <= 0) ++fresh;
        uint32_t extra = 0;
        uint16_t next = 0;
        // Links that got a record for their picture numbers have an index by now and share it, so
        // just the rest need new ones.
        c->kind5 = WithExtraTable(c->kind5, fresh, &extra, &next);
        // The texts join the pool of the shape unit, before its 40 closing zero bytes.
        Bytes& u2 = c->kind2;
        const uint32_t pool = GetLe32(u2.data() + 36);
        for (const auto& [link, t] : text) {
            // Taken anew for each text, since the unit has grown by the one before.
            const uint32_t end = uint32_t(u2.size()) - 40;
            Bytes bytes;
            for (char16_t ch : t)
                bytes.push_back(uint8_t(ch & 0xFF)), bytes.push_back(uint8_t(ch >> 8));
            // A zero character ends the text in the pool.
            bytes.push_back(0), bytes.push_back(0);
            u2.insert(u2.begin() + end, bytes.begin(), bytes.end());
            uint8_t* r = c->kind5.data() + table + 24 * uint32_t(link);
            int32_t index = GetLeI16(r + 10);
            if (index <= 0) PutLe16(r + 10, uint16_t(index = next++));
            PutLe32(r + 16, GetLe32(r + 16) | kSignFlag);
            // The offset counts bytes from the pool's start: with the pool at 1000 and the text at
            // 1200 the word is 200 << 8 = 51200. The low byte stays 0, which leaves 24 bits for
            // the offset.
            PutLe32(c->kind5.data() + extra + 16 * uint32_t(index), (end - pool) << 8);
        }
    }
}

} // namespace

// Goes through the suitable nodes from the nearest to (x, y) outwards and accepts junctions until
// KIT_JUNCTIONS are found, so fewer may result. The cells are patched after that loop, hence the
// loop reads direction codes and traffic codes as the road compiler left them.
JunctionPictures AddJunctionPictures(const RoadInput& input, CompiledRoads* roads, int32_t x,
                                     int32_t y) {
    JunctionPictures out;
    std::vector<ManifestLink> links = ParseManifest(roads->manifest);
    std::map<int64_t, const OsmWayIn*> ways;
    for (const OsmWayIn& w : input.ways)
        ways[w.id] = &w;
    std::map<int32_t, CompiledCell*> cells;
    // These pointers lead into roads->cells, so no cell may be added or removed while they are in
    // use; the units inside a cell may change.
    for (CompiledCell& c : roads->cells)
        cells[c.id] = &c;
    auto at = [&](int64_t node, int32_t* nx, int32_t* ny) {
        // Throws for a node the extract lacks, so callers test input.nodes first.
        const OsmNodeIn& n = input.nodes.at(node);
        *nx = MapUnitsFromE7(n.lonE7 + input.lonMoveE7);
        *ny = MapUnitsFromE7(n.latE7);
    };
    // Metres per map unit near the card's position.
    const OsmNodeIn* any = input.nodes.empty() ? nullptr : &input.nodes.begin()->second;
    // One latitude serves the whole extract; 47 degrees stands in when there are no nodes.
    double lat0 = any != nullptr ? double(any->latE7) * 1e-7 : 47.0;
    // 10000000 is one degree in 1e-7 steps, about 111132 m of latitude. A degree of longitude is
    // shorter by the cosine of the latitude, for instance half as long at 60 degrees.
    double perUnitY = 111132.0 / (double(MapUnitsFromE7(10000000)));
    double perUnitX = perUnitY * std::cos(lat0 * M_PI / 180.0);
    auto metres = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        return std::hypot((ax - bx) * perUnitX, (ay - by) * perUnitY);
    };

    // Links at each end node.
    struct End {
        size_t link;
        bool atStart;
    };
    std::map<int64_t, std::vector<End>> ends;
    for (size_t i = 0; i < links.size(); ++i) {
        // A link that starts and ends at the same node is entered there twice, once for each end.
        ends[links[i].nodes.front()].push_back({i, true});
        ends[links[i].nodes.back()].push_back({i, false});
    }
    struct Candidate {
        double distance;
        int64_t node;
    };
    std::vector<Candidate> candidates;
    for (const auto& [node, list] : ends) {
        // Fewer than three link ends are a road's end or a mere joint between two links.
        if (list.size() < 3 || !input.nodes.count(node)) continue;
        std::set<int32_t> inCells;
        std::set<int64_t> fromWays;
        bool major = false, plain = true;
        for (const End& e : list) {
            inCells.insert(links[e.link].cell);
            fromWays.insert(links[e.link].way);
            const auto& tags = ways.at(links[e.link].way)->tags;
            std::string hw = OsmTagValue(tags, "highway");
            major = major || hw == "primary" || hw == "secondary" || hw == "tertiary";
            // Roundabouts and short pieces make no readable picture.
            std::string junction = OsmTagValue(tags, "junction");
            plain = plain && junction != "roundabout" && junction != "circular" &&
                    links[e.link].lengthM >= 40;
        }
        // The links must lie in one cell because entry and exits are later looked up in a single
        // cell's units. Two different ways are required, and one rejected link rules out the whole
        // node.
        if (inCells.size() != 1 || fromWays.size() < 2 || !major || !plain) continue;
        int32_t nx, ny;
        at(node, &nx, &ny);
        candidates.push_back({metres(nx, ny, x, y), node});
    }
    // The node id settles equal distances, so the choice does not depend on the sort.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.node < b.node);
    });

    // An exit link's record has room for one id, so a link may be an exit of one junction at most.
    std::set<std::pair<int32_t, int32_t>> usedExits;
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> entriesByCell; // link, item
    std::map<int32_t, int32_t> itemsByParent;
    std::map<int32_t, std::vector<KitPictureItem>> unitItems;
    std::map<int32_t, std::vector<ExitSign>> exitSigns;
    std::string json = "[\n";
    // The tests that reject a candidate come before anything is stored, so junction, caption and
    // item numbers run on without gaps.
    for (const Candidate& cand : candidates) {
        if (int32_t(out.junctions.size()) == KIT_JUNCTIONS) break;
        int32_t nx, ny;
        at(cand.node, &nx, &ny);
        bool near = false;
        // Compares with the junctions accepted so far; of two that are too close, the one nearer
        // to (x, y) stays.
        for (const KitJunction& j : out.junctions)
            near = near || metres(nx, ny, j.x, j.y) < kApartM;
        if (near) continue;
        const std::vector<End>& list = ends[cand.node];
        int32_t cell = links[list[0].link].cell;
        const CompiledCell* cc = cells.at(cell);
        // The entry: the lowest-numbered link that can be driven into the node; the exits: the
        // other links that can be driven out of it.
        int32_t entry = -1;
        size_t entryIndex = 0;
        for (const End& e : list) {
            uint32_t code = DirectionCode(cc->kind3, links[e.link].link);
            // A link that starts at the node is driven into it against its own direction, hence
            // code 2; one that ends there needs code 1. Code 0 suits both.
            bool in = e.atStart ? (code == 0 || code == 2) : (code == 0 || code == 1);
            if (in && (entry < 0 || links[e.link].link < entry))
                entry = links[e.link].link, entryIndex = e.link;
        }
        if (entry < 0) continue;
        std::vector<size_t> exits;
        for (const End& e : list) {
            if (e.link == entryIndex) continue;
            uint32_t code = DirectionCode(cc->kind3, links[e.link].link);
            // The mirror image of the entry test: leaving along a link that starts here is its own
            // direction, code 1.
            bool outOk = e.atStart ? (code == 0 || code == 1) : (code == 0 || code == 2);
            if (outOk && !usedExits.count({cell, links[e.link].link})) exits.push_back(e.link);
        }
        if (exits.size() < 2 || exits.size() > size_t(KIT_JUNCTION_MAX_EXITS)) continue;
        // This order fixes an exit's position e, which ties together its id, its arrow picture 2 +
        // e and its variant e + 1.
        std::sort(exits.begin(), exits.end(),
                  [&](size_t a, size_t b) { return links[a].link < links[b].link; });

        KitJunction j;
        j.node = cand.node;
        j.x = nx;
        j.y = ny;
        j.cell = cell;
        int32_t parent = ParentCellOf(cell);
        // Counts from 1 within the parent cell and must keep step with the push into unitItems
        // below, as the number stored at the entry link refers to that item.
        j.item = ++itemsByParent[parent];
        j.entryLink = entry;
        const int32_t n = int32_t(out.junctions.size());
        for (size_t e : exits) {
            j.exitLinks.push_back(links[e].link);
            usedExits.insert({cell, links[e].link});
            // An exit is named by its stretch's traffic code; one without (or sharing it with
            // an earlier exit) by a picture id of its own.
            const uint32_t table = GetLe32(cc->kind5.data() + 52);
            uint32_t id = GetLe32(cc->kind5.data() + table + 24 * uint32_t(links[e].link) + 20);
            // Ids must differ within the junction, or two exits could not be told apart. The
            // chosen id is later written back to the link; for a traffic code that leaves the word
            // as it was.
            if (id == 0 || std::find(j.exitIds.begin(), j.exitIds.end(), id) != j.exitIds.end())
                id = KitExitId(n, int32_t(j.exitIds.size()));
            j.exitIds.push_back(id);
        }
        // The junction's name: the card name of the first named road at it.
        std::vector<size_t> order = {entryIndex};
        order.insert(order.end(), exits.begin(), exits.end());
        for (size_t l : order) {
            auto name = roads->names.find(OsmTagValue(ways.at(links[l].way)->tags, "name"));
            if (name != roads->names.end() && !name->second.empty()) {
                // Appends the Chinese word for a road junction; the fallback below means "unnamed
                // junction".
                j.name = name->second + u"\u8def\u53e3";
                break;
            }
        }
        if (j.name.empty()) j.name = u"\u65e0\u540d\u8def\u53e3";
        entriesByCell[cell].push_back({entry, j.item});

        // Picture record, caption and the layer-9 item.
        const uint32_t captionId = uint32_t(n + 1);
        KitPictureRecord rec;
        rec.groupWord = uint32_t(0x4A500000 + n);
        rec.images = {{KitJunctionPicture(n, 0), PICTURE_KIND_DAY},
                      {KitJunctionPicture(n, 1), PICTURE_KIND_NIGHT}};
        KitPictureItem item{uint32_t(n + 1), uint8_t(exits.size()), {}};
        for (size_t e = 0; e < exits.size(); ++e) {
            // Picture numbers 0 and 1 of a junction are its day and night views and arrows start
            // at 2. An arrow has one picture, listed for both kinds.
            uint32_t arrow = KitJunctionPicture(n, 2 + int32_t(e));
            rec.variants.push_back(
                KitPictureVariant{uint8_t(e + 1),
                                  0,
                                  captionId,
                                  {{arrow, PICTURE_KIND_DAY}, {arrow, PICTURE_KIND_NIGHT}}});
            item.entries.push_back({j.exitIds[e], int32_t(e + 1), captionId, {}});
        }
        out.index.records.push_back(rec);
        // The caption says where the exit's sign names go ('@'): the junction, then the road.
        out.index.captions.push_back({j.name + u"@", 0});
        unitItems[parent].push_back(item);
        for (size_t e : exits) {
            auto name = roads->names.find(OsmTagValue(ways.at(links[e].way)->tags, "name"));
            // An empty card name may pass here; WriteExitSigns drops it.
            if (name != roads->names.end())
                exitSigns[cell].push_back(
                    {links[e].link, links[e].nodes.front() == cand.node ? 0 : 1, name->second});
        }

        // The geometry for the drawing, in metres east and north of the junction.
        auto polyline = [&](const ManifestLink& l, bool fromNode) {
            std::vector<int64_t> nodes = l.nodes;
            // Entry and exits are drawn outwards from the junction, so a link stored the other way
            // round is reversed. Context roads keep their own order.
            if (fromNode && nodes.front() != cand.node) std::reverse(nodes.begin(), nodes.end());
            // Points where a link was cut at a cell border are no nodes of the extract.
            std::string s = "[";
            for (int64_t node : nodes) {
                if (!input.nodes.count(node)) continue;
                int32_t px, py;
                at(node, &px, &py);
                char b[64];
                std::snprintf(b, sizeof b, "%s[%.1f,%.1f]", s.size() > 1 ? "," : "",
                              (px - nx) * perUnitX, (py - ny) * perUnitY);
                s += b;
            }
            return s + "]";
        };
        json += std::string(n ? ",\n" : "") + "{\"junction\":" + std::to_string(n) +
                ",\"cell\":" + std::to_string(cell) + ",\"item\":" + std::to_string(j.item) +
                ",\"firstExit\":" + std::to_string(j.exitIds[0]) +
                ",\"entryLink\":" + std::to_string(entry) + ",\"exitLinks\":[";
        for (size_t e = 0; e < exits.size(); ++e)
            json += std::string(e ? "," : "") + std::to_string(links[exits[e]].link);
        json += "],\"exitIds\":[";
        for (size_t e = 0; e < exits.size(); ++e)
            json += std::string(e ? "," : "") + std::to_string(j.exitIds[e]);
        json += std::string("]") + ",\"node\":" + std::to_string(cand.node) + ",\"name\":\"" +
                port::Utf16ToUtf8(j.name) +
                "\",\"day\":" + std::to_string(KitJunctionPicture(n, 0)) +
                ",\"night\":" + std::to_string(KitJunctionPicture(n, 1)) +
                ",\"entry\":" + polyline(links[entryIndex], true) + ",\"exits\":[";
        for (size_t e = 0; e < exits.size(); ++e)
            json += std::string(e ? "," : "") +
                    "{\"id\":" + std::to_string(KitJunctionPicture(n, 2 + int32_t(e))) +
                    ",\"line\":" + polyline(links[exits[e]], true) + "}";
        json += "],\"roads\":[";
        bool first = true;
        // A link counts as near when one of its known nodes lies within kContextM, and is then
        // drawn in full. A long link that passes close by without a node there is left out. The
        // entry and exit links appear here as well.
        for (const ManifestLink& l : links) {
            bool close = false;
            for (int64_t node : l.nodes) {
                if (!input.nodes.count(node)) continue;
                int32_t px, py;
                at(node, &px, &py);
                if (metres(px, py, nx, ny) < kContextM) {
                    close = true;
                    break;
                }
            }
            if (!close) continue;
            json += std::string(first ? "" : ",") + polyline(l, false);
            first = false;
        }
        json += "]}";
        out.junctions.push_back(std::move(j));
    }
    json += "\n]\n";
    out.json = json;

    // The road records: entry links get picture numbers, exit links their ids.
    std::map<int32_t, std::vector<std::pair<int32_t, uint32_t>>> exitIds; // cell -> link, id
    for (size_t n = 0; n < out.junctions.size(); ++n)
        for (size_t e = 0; e < out.junctions[n].exitLinks.size(); ++e)
            exitIds[out.junctions[n].cell].push_back(
                {out.junctions[n].exitLinks[e], out.junctions[n].exitIds[e]});
    std::map<int32_t, std::vector<EntryNumbers>> entries;
    for (auto& [cell, list] : entriesByCell)
        for (auto [link, item] : list)
            entries[cell].push_back({link, uint16_t(item), uint16_t(item)});
    // Runs before the signs, so a link that is an entry of one junction and an exit of another
    // gets its extra record here and its sign text in the same record.
    WritePictureLinks(cells, entries, exitIds);
    WriteExitSigns(cells, exitSigns);
    out.index.screens = {{1, 800, 480}};
    out.index.kindCodes = {PICTURE_KIND_DAY, PICTURE_KIND_NIGHT};
    for (auto& [parent, items] : unitItems)
        out.index.cells.push_back(KitCell{parent, {BuildPictureUnit(parent, items)}});
    return out;
}

// Looks for a and b as neighbours in a link's node list, in either order, and takes the first
// match in the manifest. For nodes 5, 7, 9 the pair a = 9, b = 7 gives direction 1, as the link
// runs from b to a. The outputs keep their values when nothing is found. The manifest is parsed
// anew on each call.
bool FindCompiledLink(const CompiledRoads& roads, int64_t a, int64_t b, int32_t* cell,
                      int32_t* link, int32_t* direction) {
    for (const ManifestLink& l : ParseManifest(roads.manifest))
        for (size_t i = 0; i + 1 < l.nodes.size(); ++i)
            if ((l.nodes[i] == a && l.nodes[i + 1] == b) ||
                (l.nodes[i] == b && l.nodes[i + 1] == a)) {
                *cell = l.cell;
                *link = l.link;
                *direction = l.nodes[i] == a ? 0 : 1;
                return true;
            }
    return false;
}

// Takes the junctions as given, without looking for entries, exits or distances, and makes the
// pictures itself. The exits may lie in other cells than the entry, so they carry their own cell
// id. Ids found in the exit links are overwritten.
KitPicturedCard AddPicturedJunctions(CompiledRoads* roads,
                                     const std::vector<KitPicturedJunction>& junctions) {
    KitPicturedCard out;
    std::map<int32_t, CompiledCell*> cells;
    for (CompiledCell& c : roads->cells)
        cells[c.id] = &c;
    std::map<int32_t, std::vector<EntryNumbers>> entries;
    std::map<int32_t, std::vector<std::pair<int32_t, uint32_t>>> exits;
    std::map<int32_t, std::vector<KitPictureItem>> unitItems;
    std::map<int32_t, std::vector<ExitSign>> exitSigns;
    for (size_t j = 0; j < junctions.size(); ++j) {
        const KitPicturedJunction& pj = junctions[j];
        const int32_t n = int32_t(j);
        const int32_t parent = ParentCellOf(pj.cell);
        // Read before this junction's item is pushed, so the second junction under the same parent
        // gets 2.
        const uint16_t item = uint16_t(unitItems[parent].size() + 1);
        // Just the direction in which the junction is approached gets the item; the other one
        // holds 0.
        entries[pj.cell].push_back({pj.entryLink, pj.entryDirection != 0 ? item : uint16_t(0),
                                    pj.entryDirection != 0 ? uint16_t(0) : item});
        const uint32_t captionId = uint32_t(n + 1);
        KitPictureRecord rec;
        // The caller's group word wins; 0 asks for one numbered by the junction.
        rec.groupWord = pj.groupWord != 0 ? pj.groupWord : uint32_t(0x4A510000 + n);
        rec.images = {{KitJunctionPicture(n, 0), PICTURE_KIND_DAY},
                      {KitJunctionPicture(n, 1), PICTURE_KIND_NIGHT}};
        KitPictureItem it{uint32_t(n + 1), uint8_t(pj.exits.size()), {}};
        for (size_t e = 0; e < pj.exits.size(); ++e) {
            exits[pj.exits[e].first].push_back({pj.exits[e].second, KitDrawnExitId(n, int32_t(e))});
            it.entries.push_back({KitDrawnExitId(n, int32_t(e)), 0, captionId, {}});
        }
        unitItems[parent].push_back(it);
        out.index.records.push_back(rec);
        out.index.captions.push_back({pj.caption, 0});
        // A plain picture a screen wide, day and night in two shades.
        for (int32_t night = 0; night < 2; ++night) {
            KitPicture p;
            p.id = KitJunctionPicture(n, night);
            p.width = 800, p.height = 480;
            p.method = 0;
            // Two bytes per pixel, 768000 in all.
            p.data.resize(size_t(800) * 480 * 2);
            // Adding n gives neighbouring junctions different values: by day junction 0 has 0x7BEF
            // and junction 1 has 0x7BF0.
            const uint16_t colour = uint16_t(night != 0 ? 0x2104 + n : 0x7BEF + n);
            for (size_t k = 0; k < p.data.size(); k += 2)
                PutLe16(p.data.data() + k, colour);
            out.pictures.push_back(std::move(p));
        }
    }
    WritePictureLinks(cells, entries, exits);
    out.index.screens = {{1, 800, 480}};
    out.index.kindCodes = {PICTURE_KIND_DAY, PICTURE_KIND_NIGHT};
    // The items go in as they were pushed, which is the order their numbers were given in.
    for (auto& [parent, items] : unitItems)
        out.index.cells.push_back(KitCell{parent, {BuildPictureUnit(parent, items)}});
    return out;
}
