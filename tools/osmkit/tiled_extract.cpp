/*
 * Repeats one OSM extract over a grid of copies and writes them, joined into one road network, as
 * a single OSM file. A grid text is parsed, a layout takes its box from the extract, and the
 * writer clips the extract to that box once and reuses the result for every copy. From the clipped
 * roads it makes connectors between neighbouring copies, expressways along the seams and ramps to
 * main roads. Made nodes and ways are collected first and written after the copies' own, so ids
 * ascend. A copy's position is the extract's plus whole box widths and heights and one longitude
 * move.
 */
#include "tools/osmkit/tiled_extract.h"

#include "tools/osmkit/road_compiler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

namespace {

constexpr double kBorderMetres = 300; // a dead end this near a national border leaves the copy
// Ramps reach the main road nearest the seam within the middle of the side, not at a corner
// where another seam's ramp would lie.
constexpr double kRampSideMargin = 0.15;

// The result points into the list, so it lasts no longer than the tags do. The first entry wins
// when a key is repeated; null means the key is absent.
const std::string* TagValue(const OsmTagList& tags, const char* key) {
    for (const auto& [k, v] : tags)
        if (k == key) return &v;
    return nullptr;
}

std::map<std::string, std::string> TagMap(const OsmTagList& tags) {
    return std::map<std::string, std::string>(tags.begin(), tags.end());
}

// Metres between two points of 1e-7 degrees on a local plane (the copies lie a few degrees
// apart at most; the connectors and ramps are a few kilometres).
double Metres(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    // Summing two ordinates and dividing by 2e7 gives the mean latitude in degrees: 500000000 and
    // 520000000 give 51. East-west distances shrink by its cosine.
    const double lat = (double(ay) + double(by)) / 2e7 * M_PI / 180.0;
    const double dx = double(bx - ax) * 1e-7 * 111320.0 * std::cos(lat);
    const double dy = double(by - ay) * 1e-7 * 110574.0;
    return std::hypot(dx, dy);
}

// Distance from point p to the segment a-b, on a plane with its origin at a and scaled at the
// latitude of p.
double SegmentMetres(int64_t px, int64_t py, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    const double lat = double(py) / 1e7 * M_PI / 180.0;
    const double kx = 1e-7 * 111320.0 * std::cos(lat), ky = 1e-7 * 110574.0;
    const double x = double(px - ax) * kx, y = double(py - ay) * ky;
    const double dx = double(bx - ax) * kx, dy = double(by - ay) * ky;
    // This is the squared length. The foot of the perpendicular is clamped to the segment: on a
    // 100 m segment a point 130 m along gives t = 1, so the distance is taken to b. Two equal ends
    // give 0, and t = 0 avoids the division.
    const double len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp((x * dx + y * dy) / len, 0.0, 1.0) : 0.0;
    return std::hypot(x - t * dx, y - t * dy);
}

// The extract clipped to its box, with what the joins need to know of its roads.
struct Clipped {
    std::vector<OsmNodeRecord> nodes; // by id
    std::vector<OsmWayRecord> ways;   // by id: parts of a cut way after the extract's ways
    std::vector<OsmRelationRecord> relations;
    // Node id to index in nodes. It also serves as the test for whether a node lies in the box, as
    // only those are entered.
    std::unordered_map<int64_t, size_t> nodeAt;
    // Copy k of an object gets id + stride * k, so a stride must exceed the highest id of its
    // kind.
    int64_t nodeStride = 0, wayStride = 0, relationStride = 0;
    // Road ends: dead ends of public roads, with the highway, name and ref of their way.
    struct End {
        int64_t node;
        int32_t x, y;
        // An index into ways, not a way id.
        size_t way;
        bool leaves;
        int side; // the box side nearest a leaving end: 0 west, 1 east, 2 south, 3 north
    };
    std::vector<End> ends;
    std::vector<int64_t> mainNodes; // nodes of trunk, primary, secondary and tertiary roads
};

// The smallest power of ten above maxId, at least 10. Highest id 1234 gives 10000, so copy 2 of
// object 1234 becomes 21234 and the original id stays readable in the last digits.
int64_t StrideAbove(int64_t maxId) {
    int64_t stride = 10;
    while (stride <= maxId)
        stride *= 10;
    return stride;
}

bool Inside(const int32_t box[4], int32_t x, int32_t y) {
    // Half-open: a point on the seam belongs to one copy only.
    return x >= box[0] && x < box[2] && y >= box[1] && y < box[3];
}

// The order of steps matters: the kept nodes decide how ways are cut, the parts of the ways
// replace the members of relations, and the borders and road ends are then read from the clipped
// result.
Clipped ClipExtract(const OsmObjects& source, const TileLayout& layout) {
    Clipped out;
    int64_t maxNode = 0, maxWay = 0, maxRelation = 0;
    for (const OsmNodeRecord& n : source.nodes) {
        maxNode = std::max(maxNode, n.id);
        if (!Inside(layout.box, n.x, n.y)) continue;
        out.nodes.push_back(n);
    }
    std::sort(out.nodes.begin(), out.nodes.end(),
              [](const OsmNodeRecord& a, const OsmNodeRecord& b) { return a.id < b.id; });
    // Built after the sort, because it stores positions in the sorted list.
    for (size_t i = 0; i < out.nodes.size(); ++i)
        out.nodeAt[out.nodes[i].id] = i;
    for (const OsmWayRecord& w : source.ways)
        maxWay = std::max(maxWay, w.id);
    for (const OsmRelationRecord& r : source.relations)
        maxRelation = std::max(maxRelation, r.id);

    // Ways: the runs of their nodes inside the box; the first run keeps the way's id.
    std::map<int64_t, std::vector<int64_t>> partsOf;
    std::set<int64_t> cutEnds; // run ends where the box cut a way
    std::vector<OsmWayRecord> parts;
    // Further parts of cut ways are numbered from above the highest way id, so they cannot meet an
    // id of the extract.
    int64_t nextWay = maxWay;
    std::vector<OsmWayRecord> ways = source.ways;
    std::sort(ways.begin(), ways.end(),
              [](const OsmWayRecord& a, const OsmWayRecord& b) { return a.id < b.id; });
    for (const OsmWayRecord& w : ways) {
        // A way a b X c d with X outside the box gives the runs a b and c d. Nodes b and c become
        // cut ends, the first run keeps the id and the second gets a new one.
        std::vector<std::vector<int64_t>> runs(1);
        for (size_t k = 0; k < w.nodes.size(); ++k) {
            if (out.nodeAt.count(w.nodes[k])) {
                runs.back().push_back(w.nodes[k]);
                continue;
            }
            if (!runs.back().empty()) cutEnds.insert(runs.back().back());
            if (k + 1 < w.nodes.size() && out.nodeAt.count(w.nodes[k + 1]))
                cutEnds.insert(w.nodes[k + 1]);
            if (!runs.back().empty()) runs.emplace_back();
        }
        bool first = true;
        for (std::vector<int64_t>& run : runs) {
            // A single node makes no way. The flag for the first part stays set here, so the next
            // run that is long enough still keeps the way's id.
            if (run.size() < 2) continue;
            OsmWayRecord part{first ? w.id : ++nextWay, std::move(run), w.tags};
            partsOf[w.id].push_back(part.id);
            (first ? out.ways : parts).push_back(std::move(part));
            first = false;
        }
    }
    // The parts' ids all lie above those of the extract's ways, so appending them keeps the list
    // ascending.
    out.ways.insert(out.ways.end(), parts.begin(), parts.end());
    std::set<int64_t> relationIds;
    for (const OsmRelationRecord& r : source.relations)
        relationIds.insert(r.id);
    for (const OsmRelationRecord& r : source.relations) {
        OsmRelationRecord kept{r.id, {}, r.tags};
        for (const OsmMemberRecord& m : r.members) {
            if (m.type == 'n' && out.nodeAt.count(m.ref)) kept.members.push_back(m);
            if (m.type == 'r' && relationIds.count(m.ref)) kept.members.push_back(m);
            // A cut way is replaced by all its parts in order, each with the member's role. A way
            // with nothing left in the box adds no member.
            if (m.type == 'w')
                for (int64_t part : partsOf[m.ref])
                    kept.members.push_back({'w', part, m.role});
        }
        if (!kept.members.empty()) out.relations.push_back(std::move(kept));
    }
    std::sort(out.relations.begin(), out.relations.end(),
              [](const OsmRelationRecord& a, const OsmRelationRecord& b) { return a.id < b.id; });
    out.nodeStride = StrideAbove(maxNode);
    // Taken from the last id given to a part, not from the highest way id of the extract, so that
    // parts stay apart between copies too.
    out.wayStride = StrideAbove(nextWay);
    out.relationStride = StrideAbove(maxRelation);

    // National borders: the ways of administrative areas of level 2.
    std::set<int64_t> borderWays;
    // The members already name the parts of cut ways, so the pieces of a cut border are found by
    // their new ids.
    for (const OsmRelationRecord& r : out.relations) {
        const std::string* b = TagValue(r.tags, "boundary");
        const std::string* level = TagValue(r.tags, "admin_level");
        if (b == nullptr || *b != "administrative" || level == nullptr || *level != "2") continue;
        for (const OsmMemberRecord& m : r.members)
            if (m.type == 'w') borderWays.insert(m.ref);
    }
    std::vector<std::array<int32_t, 4>> borderSegments;
    for (const OsmWayRecord& w : out.ways) {
        if (!borderWays.count(w.id)) continue;
        for (size_t k = 1; k < w.nodes.size(); ++k) {
            const OsmNodeRecord& a = out.nodes[out.nodeAt[w.nodes[k - 1]]];
            const OsmNodeRecord& b = out.nodes[out.nodeAt[w.nodes[k]]];
            borderSegments.push_back({a.x, a.y, b.x, b.y});
        }
    }

    // Road ends: a public road's end node that no other car road touches.
    std::unordered_map<int64_t, int> uses;
    // A way left at planner -1 is passed over in the loop over road ends below.
    std::vector<int> planner(out.ways.size(), -1), w0(out.ways.size(), -1);
    for (size_t i = 0; i < out.ways.size(); ++i) {
        if (!CarWayClass(TagMap(out.ways[i].tags), &w0[i], &planner[i])) continue;
        // Counts visits of a node, not ways. A closed way visits its first node twice, so it has
        // no dead end of its own.
        for (int64_t n : out.ways[i].nodes)
            ++uses[n];
    }
    std::set<int64_t> main;
    for (size_t i = 0; i < out.ways.size(); ++i) {
        if (planner[i] < 0) continue;
        const std::string* hw = TagValue(out.ways[i].tags, "highway");
        if (w0[i] >= 1 && w0[i] <= 4 && hw != nullptr && hw->find("_link") == std::string::npos)
            main.insert(out.ways[i].nodes.begin(), out.ways[i].nodes.end());
        // Roads of planner kind 4 and above give no ends, yet they were counted in the uses, so a
        // public road that meets one there is no dead end.
        if (planner[i] >= 4) continue;
        // Streets that end near a border are mostly dead ends there; the roads that cross it
        // are of the classes above.
        const bool through =
            w0[i] <= 4 || (hw != nullptr && (*hw == "unclassified" || *hw == "road"));
        for (int64_t n : {out.ways[i].nodes.front(), out.ways[i].nodes.back()}) {
            if (uses[n] != 1) continue;
            const OsmNodeRecord& node = out.nodes[out.nodeAt[n]];
            // A cut end leaves whatever its class; the nearness to a border is tried only for the
            // through classes.
            bool leaves = cutEnds.count(n) > 0;
            for (size_t s = 0; s < borderSegments.size() && !leaves && through; ++s) {
                const auto& g = borderSegments[s];
                leaves = SegmentMetres(node.x, node.y, g[0], g[1], g[2], g[3]) <= kBorderMetres;
            }
            const double toSide[4] = {Metres(layout.box[0], node.y, node.x, node.y),
                                      Metres(layout.box[2], node.y, node.x, node.y),
                                      Metres(node.x, layout.box[1], node.x, node.y),
                                      Metres(node.x, layout.box[3], node.x, node.y)};
            // On a tie the earlier side wins, in the order west, east, south, north. The number is
            // also the index into the side steps of the connectors.
            const int side = int(std::min_element(toSide, toSide + 4) - toSide);
            out.ends.push_back({n, node.x, node.y, i, leaves, side});
        }
    }
    out.mainNodes.assign(main.begin(), main.end());
    return out;
}

// A copy's id of an extract object.
int64_t CopyId(int64_t id, int64_t stride, int32_t copy) {
    return id + stride * copy;
}

// Carries over the class, name and ref of the road that leaves, and no other tag of it, such as
// oneway or maxspeed. The kit:tiled tag marks the way as made.
OsmTagList ConnectorTags(const OsmWayRecord& way) {
    OsmTagList tags;
    for (const char* key : {"highway", "name", "ref"})
        if (const std::string* v = TagValue(way.tags, key)) tags.emplace_back(key, *v);
    tags.emplace_back("kit:tiled", "connector");
    return tags;
}

} // namespace

// Reads columns, then rows: "3x2" is 3 columns by 2 rows. The grid is written only on success, so
// a refused text leaves the caller's values as they were.
bool ParseTileGrid(const std::string& text, TileGrid* grid) {
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    // At most two digits a side, which also keeps the conversion from overflowing.
    if (x > 2 || text.size() - x - 1 > 2) return false;
    const int32_t cols = std::atoi(text.substr(0, x).c_str());
    const int32_t rows = std::atoi(text.substr(x + 1).c_str());
    if (cols < 1 || rows < 1 || cols > TILE_GRID_MAX || rows > TILE_GRID_MAX) return false;
    grid->cols = cols;
    grid->rows = rows;
    return true;
}

// Without a box of its own, the extract is measured by its nodes.
TileLayout LayoutTiles(const OsmObjects& source, TileGrid grid) {
    TileLayout layout;
    layout.grid = grid;
    if (source.hasBox) {
        std::copy(source.box, source.box + 4, layout.box);
    } else if (!source.nodes.empty()) {
        layout.box[0] = layout.box[1] = std::numeric_limits<int32_t>::max();
        layout.box[2] = layout.box[3] = std::numeric_limits<int32_t>::min();
        for (const OsmNodeRecord& n : source.nodes) {
            layout.box[0] = std::min(layout.box[0], n.x);
            layout.box[1] = std::min(layout.box[1], n.y);
            // The box is half-open, so it must end one unit past the outermost node, or that node
            // would be clipped away.
            layout.box[2] = std::max(layout.box[2], n.x + 1);
            layout.box[3] = std::max(layout.box[3], n.y + 1);
        }
    }
    layout.width = int64_t(layout.box[2]) - layout.box[0];
    layout.height = int64_t(layout.box[3]) - layout.box[1];
    return layout;
}

// Returns false with a text in error when the box is empty or the file cannot be opened or closed.
// The figures may be null and are filled only on success.
bool WriteTiledExtract(const OsmObjects& source, const TileLayout& layout, int64_t lonMoveE7,
                       const std::string& path, TiledFigures* figures, std::string* error) {
    TiledFigures f;
    const int32_t cols = layout.grid.cols, rows = layout.grid.rows, copies = cols * rows;
    f.copies = copies;
    if (layout.width <= 0 || layout.height <= 0) {
        *error = "the extract has no extent to tile";
        return false;
    }
    const Clipped c = ClipExtract(source, layout);
    const int64_t W = layout.width, H = layout.height;
    // Row-major numbering: in a grid of 3 columns, column 1 of row 1 is copy 4. The loops that
    // write the nodes go through the copies in this same order, which keeps the ids ascending.
    auto copyOf = [&](int32_t col, int32_t row) { return row * cols + col; };
    // A point of copy (col, row) in the card's frame.
    auto moved = [&](int32_t x, int32_t y, int32_t col, int32_t row) {
        // W and H are 64-bit, so the sums are formed in 64 bits and narrowed last; the whole moved
        // grid has to fit in 32-bit coordinates.
        return std::pair<int32_t, int32_t>(int32_t(x + lonMoveE7 + col * W), int32_t(y + row * H));
    };
    // The highest copied id is below stride * copies, so made objects start above that. With
    // stride 10000 and 4 copies the first made node is 40001.
    const int64_t syntheticNode = c.nodeStride * copies, syntheticWay = c.wayStride * copies;
    int64_t nextNode = syntheticNode, nextWay = syntheticWay;
    std::vector<OsmNodeRecord> madeNodes;
    std::vector<OsmWayRecord> madeWays;

    // Edge connectors: from each leaving end of each copy into the nearest road end of the
    // neighbour across its side.
    const int32_t sideStep[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const Clipped::End& e : c.ends) {
        if (!e.leaves) continue;
        ++f.leavingEnds;
        const int64_t sx = sideStep[e.side][0] * W, sy = sideStep[e.side][1] * H;
        const Clipped::End* best = nullptr;
        double bestMetres = 0;
        // The ends of the neighbour are this extract's own ends, shifted by one box. Any end may
        // be chosen, leaving or not, and even the same end in the next copy.
        for (const Clipped::End& t : c.ends) {
            const double m = Metres(e.x, e.y, t.x + sx, t.y + sy);
            if (best == nullptr || m < bestMetres) best = &t, bestMetres = m;
        }
        if (best == nullptr) continue;
        // The offset to a neighbour is the same all over the grid, so the nearest end is searched
        // once and used for each pair of copies. Ends on the outer rim have no neighbour and stay
        // dead ends.
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t col = 0; col < cols; ++col) {
                const int32_t ncol = col + sideStep[e.side][0], nrow = row + sideStep[e.side][1];
                if (ncol < 0 || nrow < 0 || ncol >= cols || nrow >= rows) continue;
                madeWays.push_back({++nextWay,
                                    {CopyId(e.node, c.nodeStride, copyOf(col, row)),
                                     CopyId(best->node, c.nodeStride, copyOf(ncol, nrow))},
                                    ConnectorTags(c.ways[e.way])});
                ++f.connectors;
                f.connectorKm += bestMetres / 1000;
                f.longestConnectorKm = std::max(f.longestConnectorKm, bestMetres / 1000);
            }
    }

    // The seam expressways: node lists along each line, by position along it.
    const int32_t x0 = layout.box[0], y0 = layout.box[1];
    std::map<std::pair<int32_t, int32_t>, int64_t> crossing; // (col, row) seam corner -> node
    auto seamNode = [&](int32_t x, int32_t y, OsmTagList tags) {
        madeNodes.push_back({++nextNode, x, y, std::move(tags)});
        return nextNode;
    };
    // (position along the line, node)
    std::vector<std::vector<std::pair<int64_t, int64_t>>> northSouth(static_cast<size_t>(cols));
    // Both lists are indexed by seam number. Seam 1 lies between the first two copies, and entry 0
    // stays empty because the outer rim has no expressway.
    std::vector<std::vector<std::pair<int64_t, int64_t>>> eastWest(static_cast<size_t>(rows));
    for (int32_t col = 1; col < cols; ++col)
        for (int32_t row = 0; row <= rows; ++row) {
            const auto [x, y] = moved(x0, y0, col, row);
            const int64_t n = seamNode(x, y, {});
            crossing[{col, row}] = n;
            northSouth[size_t(col)].push_back({y, n});
        }
    for (int32_t row = 1; row < rows; ++row)
        for (int32_t col = 0; col <= cols; ++col) {
            // Where two seams cross, the node of the north-south line is used again, so that the
            // expressways meet there. New nodes are made only at the west and east rim: a 2 x 2
            // grid has 3 nodes on its north-south line and adds 2.
            auto it = crossing.find({col, row});
            const auto [x, y] = moved(x0, y0, col, row);
            const int64_t n = it != crossing.end() ? it->second : seamNode(x, y, {});
            eastWest[size_t(row)].push_back({x, n});
        }

    // Ramps: per side of the extract, its main-road node nearest that side within the side's
    // middle; every copy with a seam on that side gets one from the seam to that node.
    int64_t side[4] = {-1, -1, -1, -1};
    double sideMetres[4] = {};
    // A side stays at -1 when no main-road node lies in its middle, and then gets no ramps.
    for (int64_t id : c.mainNodes) {
        const OsmNodeRecord& n = c.nodes[c.nodeAt.at(id)];
        const double u = double(n.x - layout.box[0]) / double(W);
        const double v = double(n.y - layout.box[1]) / double(H);
        const double d[4] = {
            Metres(layout.box[0], n.y, n.x, n.y), Metres(layout.box[2], n.y, n.x, n.y),
            Metres(n.x, layout.box[1], n.x, n.y), Metres(n.x, layout.box[3], n.x, n.y)};
        for (int s = 0; s < 4; ++s) {
            // West and east sides run north-south, so the position along them is v; for south and
            // north it is u. Between 0.15 and 0.85 a node qualifies, so one near a corner, with v
            // = 0.1, may serve south or north but not west or east.
            const double along = s < 2 ? v : u;
            if (along < kRampSideMargin || along > 1 - kRampSideMargin) continue;
            if (side[s] < 0 || d[s] < sideMetres[s]) side[s] = id, sideMetres[s] = d[s];
        }
    }
    int32_t exitNumber = 0;
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t col = 0; col < cols; ++col)
            for (int s = 0; s < 4; ++s) {
                // An inner seam gets a ramp from the copies on both sides of it: in a 2 x 1 grid,
                // from the east side of copy 0 and from the west side of copy 1.
                const bool seam = (s == 0 && col > 0) || (s == 1 && col + 1 < cols) ||
                                  (s == 2 && row > 0) || (s == 3 && row + 1 < rows);
                if (!seam || side[s] < 0) continue;
                const OsmNodeRecord& target = c.nodes[c.nodeAt.at(side[s])];
                const auto [tx, ty] = moved(target.x, target.y, col, row);
                // The ramp meets the seam square to it.
                const int32_t seamCol = s == 1 ? col + 1 : col, seamRow = s == 3 ? row + 1 : row;
                // Only one of the two coordinates is used: the x of a vertical seam or the y of a
                // horizontal one. The other comes from the target node.
                const auto [sx, sy] = moved(x0, y0, seamCol, seamRow);
                const bool vertical = s < 2;
                const int32_t jx = vertical ? sx : tx, jy = vertical ? ty : sy;
                const int64_t junction = seamNode(
                    jx, jy,
                    {{"highway", "motorway_junction"}, {"ref", std::to_string(++exitNumber)}});
                // The junction must join the seam's list, or the ramp would end beside the
                // expressway without sharing a node with it. This is why the expressways are built
                // after all ramps.
                if (vertical)
                    northSouth[size_t(seamCol)].push_back({jy, junction});
                else
                    eastWest[size_t(seamRow)].push_back({jx, junction});
                madeWays.push_back(
                    {++nextWay,
                     {junction, CopyId(target.id, c.nodeStride, copyOf(col, row))},
                     {{"highway", "motorway_link"}, {"oneway", "no"}, {"kit:tiled", "ramp"}}});
                ++f.ramps;
            }
    auto expressway = [&](std::vector<std::pair<int64_t, int64_t>>& line, const std::string& ref) {
        if (line.size() < 2) return;
        // Corners were added first and ramp junctions in grid order, so the list has to be sorted
        // by position, or the way would run back and forth along the seam.
        std::sort(line.begin(), line.end());
        OsmWayRecord way{++nextWay, {}, {}};
        for (const auto& [at, node] : line)
            way.nodes.push_back(node);
        way.tags = {{"highway", "motorway"},
                    {"oneway", "no"},
                    {"ref", ref},
                    {"name", "Autobahn " + ref},
                    {"kit:tiled", "expressway"}};
        madeWays.push_back(std::move(way));
        ++f.expressways;
    };
    for (int32_t col = 1; col < cols; ++col) {
        expressway(northSouth[size_t(col)], "N" + std::to_string(col));
        f.expresswayKm += Metres(0, y0, 0, y0 + rows * H) / 1000;
    }
    for (int32_t row = 1; row < rows; ++row) {
        // The numbers of the east-west lines start at E51, those of the north-south lines at N1.
        expressway(eastWest[size_t(row)], "E" + std::to_string(50 + row));
        f.expresswayKm += Metres(x0, y0 + row * H, x0 + cols * W, y0 + row * H) / 1000;
    }

    // The file: every copy's nodes, the made nodes, every copy's ways, the made ways, every
    // copy's relations (ascending ids throughout).
    OsmFileWriter writer;
    // The bounds of the whole grid in the card's frame: the longitude move shifts both x values
    // and leaves the latitudes alone.
    const int32_t box[4] = {int32_t(layout.box[0] + lonMoveE7), layout.box[1],
                            int32_t(layout.box[0] + lonMoveE7 + cols * W),
                            int32_t(layout.box[1] + rows * H)};
    const std::string generator = "navi card kit: " + std::to_string(cols) + " x " +
                                  std::to_string(rows) + " tiled copies, longitudes moved by " +
                                  std::to_string(double(lonMoveE7) / 1e7) + " degrees";
    if (!writer.Open(path, generator, box, error)) return false;
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t col = 0; col < cols; ++col)
            for (const OsmNodeRecord& n : c.nodes) {
                const auto [x, y] = moved(n.x, n.y, col, row);
                writer.Node({CopyId(n.id, c.nodeStride, copyOf(col, row)), x, y, n.tags});
                ++f.nodes;
            }
    for (const OsmNodeRecord& n : madeNodes) {
        writer.Node(n);
        ++f.nodes;
    }
    for (int32_t copy = 0; copy < copies; ++copy)
        for (const OsmWayRecord& w : c.ways) {
            OsmWayRecord way{CopyId(w.id, c.wayStride, copy), {}, w.tags};
            way.nodes.reserve(w.nodes.size());
            for (int64_t n : w.nodes)
                way.nodes.push_back(CopyId(n, c.nodeStride, copy));
            writer.Way(way);
            ++f.ways;
        }
    for (const OsmWayRecord& w : madeWays) {
        writer.Way(w);
        ++f.ways;
    }
    for (int32_t copy = 0; copy < copies; ++copy)
        for (const OsmRelationRecord& r : c.relations) {
            OsmRelationRecord relation{CopyId(r.id, c.relationStride, copy), r.members, r.tags};
            // Node, way and relation ids have strides of their own, so each member moves by the
            // stride of its type. It then points to the object of the same copy.
            for (OsmMemberRecord& m : relation.members)
                m.ref = CopyId(m.ref,
                               m.type == 'n'   ? c.nodeStride
                               : m.type == 'w' ? c.wayStride
                                               : c.relationStride,
                               copy);
            const std::string* b = TagValue(r.tags, "boundary");
            // Copy 0 keeps the names of its administrative areas, and later copies get their
            // number added: a name in copy 2 ends in " 2". Only the plain name tag changes.
            if (copy > 0 && b != nullptr && *b == "administrative")
                for (auto& [key, value] : relation.tags)
                    if (key == "name") value += " " + std::to_string(copy);
            writer.Relation(relation);
            ++f.relations;
        }
    if (!writer.Close(error)) return false;
    if (figures != nullptr) *figures = f;
    return true;
}
