/*
 * Turns road links into a traffic file, a set of random but seeded traffic records and a table of
 * the expected drawing styles, then stores them on and beside a card. Links with the same code
 * form one stretch, which gets exact shapes at level 1 and joined, simplified shapes at the
 * coarser levels. BuildCardTraffic works in memory and WriteCardTraffic does the disk work from
 * its result. The zone passes through both: it goes into the file list, picks the reply paths and
 * is saved as text for ReadKitTrafficZone.
 */
#include "tools/tmckit/card_traffic.h"

#include "mapdb/cell_grid.h"
#include "tools/tmckit/traffic_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace {

using Pt = std::pair<int32_t, int32_t>;

// Map units of half a pixel at the level's nominal scale (180 dots per inch).
double HalfPixel(int32_t level) {
    int32_t scale = 0;
    CellLevelToScale(level, &scale);
    // Scale times 0.0254 / 180 is the ground length of one dot in metres; the rest converts metres
    // to 1/3600000 of a degree at about 111319.5 metres per degree. A scale of 100000 gives about
    // 7.06 metres, or 228 units.
    return 0.5 * scale * 0.0254 / 180.0 * 3600000.0 / 111319.5;
}

double SegmentDistance(const Pt& p, const Pt& a, const Pt& b) {
    const double dx = double(b.first) - a.first, dy = double(b.second) - a.second;
    const double len2 = dx * dx + dy * dy;
    // A segment whose ends coincide, as in a closed run, has no direction; t = 0 then measures the
    // distance to that point instead of dividing by zero.
    double t = len2 > 0
                   ? ((double(p.first) - a.first) * dx + (double(p.second) - a.second) * dy) / len2
                   : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.first + t * dx - p.first, a.second + t * dy - p.second);
}

// Marks the points between i and j that must stay: the one farthest from the segment i-j is kept
// if it lies beyond the tolerance, and both halves are treated the same way. The caller marks the
// two ends itself.
void Simplify(const std::vector<Pt>& in, size_t i, size_t j, double tolerance,
              std::vector<bool>* keep) {
    if (j <= i + 1) return;
    // Starting below zero makes the first inner point a candidate even at distance 0, so a split
    // always falls strictly between i and j and the recursion ends.
    double worst = -1;
    size_t at = i;
    for (size_t k = i + 1; k < j; ++k) {
        const double d = SegmentDistance(in[k], in[i], in[j]);
        if (d > worst) worst = d, at = k;
    }
    if (worst <= tolerance) return;
    (*keep)[at] = true;
    Simplify(in, i, at, tolerance, keep);
    Simplify(in, at, j, tolerance, keep);
}

std::vector<Pt> Simplified(const std::vector<Pt>& in, double tolerance) {
    // Short lines have nothing to drop, and an empty one must not reach the front, back and size -
    // 1 below.
    if (in.size() < 3) return in;
    std::vector<bool> keep(in.size(), false);
    keep.front() = keep.back() = true;
    Simplify(in, 0, in.size() - 1, tolerance, &keep);
    std::vector<Pt> out;
    for (size_t k = 0; k < in.size(); ++k)
        if (keep[k]) out.push_back(in[k]);
    return out;
}

std::vector<KitTrafficPoint> ToPoints(const std::vector<Pt>& in) {
    std::vector<KitTrafficPoint> out;
    for (const Pt& p : in)
        out.push_back({p.first, p.second});
    return out;
}

} // namespace

int32_t KitTrafficStyle(int32_t value) {
    // 60 and up gives 10013, 30 to 59 gives 10012 and anything lower 10014, the same bands the
    // synthetic values are drawn from.
    return value > 59 ? 10013 : value > 29 ? 10012 : 10014;
}

namespace {

// Even-odd test: each edge crossed by a ray from the point flips the result. The edge from the
// last point to the first is included, so the ring need not repeat its first point.
bool InRing(const std::vector<KitPoint>& ring, int32_t x, int32_t y) {
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const double xi = ring[i].x, yi = ring[i].y, xj = ring[j].x, yj = ring[j].y;
        // The first condition also guards the division, since it fails when both ends have the
        // same y. Its one-sided comparison counts a vertex shared by two edges consistently.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

std::string Base(const std::string& card) {
    std::string base = card;
    // Without this, "card/" would put the ".web" and ".traffic" names inside the card folder
    // instead of beside it. A lone "/" is kept.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

} // namespace

// The first level-2 district in list order that contains the point wins. Ring 0 of an outline is
// its border and the others are holes; a point in a hole goes on to the next outline.
int32_t KitTrafficZoneAt(const std::vector<KitDistrict>& districts, int32_t x, int32_t y) {
    for (const KitDistrict& d : districts) {
        if (d.level != 2) continue;
        for (const auto& outline : d.outlines) {
            if (outline.empty() || outline[0].size() < 3 || !InRing(outline[0], x, y)) continue;
            bool hole = false;
            for (size_t r = 1; r < outline.size() && !hole; ++r)
                hole = outline[r].size() >= 3 && InRing(outline[r], x, y);
            if (!hole) return int32_t(d.code);
        }
    }
    return KIT_TRAFFIC_NO_ZONE;
}

std::string KitRepliesFolder(const std::string& card) {
    return Base(card) + ".web";
}

int32_t ReadKitTrafficZone(const std::string& card) {
    std::ifstream in(Base(card) + ".traffic.zone");
    int32_t zone = 0;
    // A missing file, text that is not a number, and zero or negative values all end as no zone.
    return in >> zone && zone > 0 ? zone : KIT_TRAFFIC_NO_ZONE;
}

// The random part draws from one generator while walking codes in ascending order, so adding,
// removing or reordering a draw changes all traffic after it for the same seed.
CardTraffic BuildCardTraffic(const std::vector<KitTrafficLink>& links, uint32_t seed,
                             int32_t zone) {
    CardTraffic out;
    out.zone = zone;
    KitTrafficSpec spec;
    std::map<uint32_t, int16_t> groupOf; // code -> road group
    std::map<uint32_t, KitTrafficCell> cells;
    auto shapeIn = [&](uint32_t cell, KitTrafficShape shape) {
        KitTrafficCell& c = cells[cell];
        c.cell = cell;
        c.shapes.push_back(std::move(shape));
    };
    bool any = false;
    // Each stretch's links by level-1 cell, in order along the way.
    std::map<std::pair<uint32_t, int32_t>, std::vector<const KitTrafficLink*>> parts;
    for (const KitTrafficLink& l : links) {
        if (l.code == 0 || l.detailClass < 1 || l.detailClass > 4 || l.points.size() < 2) continue;
        // The group number is the position the new group is about to take, and later links of the
        // same code reuse it. The group's side flag therefore comes from the first accepted link.
        auto [g, fresh] = groupOf.try_emplace(l.code, int16_t(spec.groups.size()));
        if (fresh) {
            spec.groups.push_back({1, uint32_t(spec.groups.size()), l.oneSide});
        }
        for (const Pt& p : l.points) {
            if (!any) {
                spec.x0 = spec.x1 = p.first;
                spec.y0 = spec.y1 = p.second;
                any = true;
            }
            spec.x0 = std::min(spec.x0, p.first);
            spec.y0 = std::min(spec.y0, p.second);
            spec.x1 = std::max(spec.x1, p.first);
            spec.y1 = std::max(spec.y1, p.second);
        }
        // Level 1: the link's exact shape.
        shapeIn(uint32_t(l.cell), KitTrafficShape{l.code, uint32_t(l.cell), g->second,
                                                  l.detailClass, ToPoints(l.points)});
        // The stored pointers refer to the caller's vector, which stays unchanged for the whole
        // call.
        parts[{l.code, l.cell}].push_back(&l);
    }
    spec.locationCount = int32_t(spec.groups.size());
    // Levels 2..4: the stretch's runs of links in each level-1 cell, simplified.
    for (auto& [key, list] : parts) {
        std::sort(list.begin(), list.end(), [](const KitTrafficLink* a, const KitTrafficLink* b) {
            return a->way != b->way ? a->way < b->way : a->position < b->position;
        });
        std::vector<std::vector<Pt>> runs;
        for (const KitTrafficLink* l : list) {
            // A link that starts where the run ends is appended without its first point: A-B-C and
            // C-D become A-B-C-D. Any gap starts a new run.
            if (!runs.empty() && runs.back().back() == l->points.front())
                runs.back().insert(runs.back().end(), l->points.begin() + 1, l->points.end());
            else
                runs.push_back(l->points);
        }
        const int8_t detailClass = list.front()->detailClass;
        // Higher classes stop at finer levels: class 1 reaches level 4, class 3 only level 2, and
        // class 4 has no shape beyond level 1.
        for (int32_t level = 2; level <= 5 - detailClass; ++level) {
            int32_t cell = -1;
            CellIdAtLevel(level, key.second, &cell);
            for (const std::vector<Pt>& run : runs) {
                std::vector<Pt> s = Simplified(run, HalfPixel(level));
                // Pieces hold at most 2000 points and share one point with the next, so the line
                // has no gap: 2500 points give 0..1999 and 1999..2499. The condition prevents a
                // last piece of a single point.
                for (size_t at = 0; at + 1 < s.size(); at += 1999) {
                    std::vector<Pt> piece(s.begin() + long(at),
                                          s.begin() + long(std::min(s.size(), at + 2000)));
                    shapeIn(uint32_t(cell),
                            KitTrafficShape{key.first, uint32_t(key.second), groupOf[key.first],
                                            detailClass, ToPoints(piece)});
                }
            }
        }
    }
    // The map hands the cells over in ascending id order.
    for (auto& [id, cell] : cells)
        spec.cells.push_back(std::move(cell));
    out.file = BuildTrafficFile(spec);
    out.fileList = BuildTrafficFileList(
        {{KIT_TRAFFIC_PROVIDER, "KIT"}, {KIT_TRAFFIC_PROVIDER2, "KIT2"}}, zone, "LI.DAT");

    // Synthetic traffic.
    std::mt19937 rng(seed);
    std::vector<KitTrafficRecord> records;
    std::map<uint32_t, int32_t> lowest; // code -> the lowest value named
    std::map<uint32_t, std::set<int32_t>> cellsOf;
    for (const auto& [key, list] : parts)
        cellsOf[key.first].insert(key.second);
    out.stretches = int32_t(cellsOf.size());
    const int32_t levelValues[3][2] = {{0, 29}, {30, 59}, {60, 99}};
    auto value = [&] {
        // The band is drawn first and then a value inside it, both ends included, so the three
        // styles come up about equally often although the last band is wider.
        const auto& r = levelValues[rng() % 3];
        return r[0] + int32_t(rng() % uint32_t(r[1] - r[0] + 1));
    };
    for (const auto& [code, stretchCells] : cellsOf) {
        // About half of the stretches get no record, and their style in the table is 0.
        if (rng() % 2 != 0) continue;
        ++out.named;
        int32_t v = value();
        int32_t low = v;
        // About one named stretch in eight gets two records per cell, with values that may differ;
        // the lower one decides the expected style.
        const bool twice = rng() % 8 == 0;
        int32_t w = twice ? value() : -1;
        if (twice) {
            ++out.namedTwice;
            low = std::min(v, w);
        }
        lowest[code] = low;
        // A stretch is reported once for each level-1 cell it touches, with the same value in all
        // of them.
        for (int32_t cell : stretchCells) {
            records.push_back({code, uint32_t(cell), uint8_t(v)});
            if (twice) records.push_back({code, uint32_t(cell), uint8_t(w)});
        }
    }
    // Codes the file lacks, in cells it has.
    if (!cellsOf.empty())
        for (uint32_t i = 0; i < 16; ++i) {
            records.push_back(
                {999000000u + i, uint32_t(*cellsOf.begin()->second.begin()), uint8_t(value())});
            ++out.unknownCodes;
        }
    // Shuffling comes after all records are in, so neither the two values of a stretch nor the
    // unknown codes sit in a predictable place.
    std::shuffle(records.begin(), records.end(), rng);
    out.records = BuildTrafficRecords(records);

    out.tsv = "# code\tcell\tclass\tone_side\tstyle\tpoints\n";
    for (const KitTrafficLink& l : links) {
        // The same filter as for the shapes, so the table lists exactly the links that went into
        // the file.
        if (l.code == 0 || l.detailClass < 1 || l.detailClass > 4 || l.points.size() < 2) continue;
        auto low = lowest.find(l.code);
        out.tsv += std::to_string(l.code) + "\t" + std::to_string(l.cell) + "\t" +
                   std::to_string(l.detailClass) + "\t" + std::to_string(l.oneSide) + "\t" +
                   std::to_string(low == lowest.end() ? 0 : KitTrafficStyle(low->second)) + "\t";
        for (size_t k = 0; k < l.points.size(); ++k)
            out.tsv += (k ? " " : "") + std::to_string(l.points[k].first) + "," +
                       std::to_string(l.points[k].second);
        out.tsv += "\n";
    }
    return out;
}

bool WriteCardTraffic(const std::string& card, const CardTraffic& traffic) {
    std::error_code ignored;
    // Errors from creating folders are not reported here; the result depends on the file writes
    // that follow.
    for (const char* folder : {KIT_TRAFFIC_FOLDER, KIT_TRAFFIC_FOLDER2})
        std::filesystem::create_directories(card + "/" + folder, ignored);
    const std::string base = Base(card);
    const Bytes reply = BuildTrafficReply(traffic.records);
    // Both providers get the same reply bytes, each under its own path for the zone.
    for (int32_t provider : {KIT_TRAFFIC_PROVIDER, KIT_TRAFFIC_PROVIDER2}) {
        const std::string path = KitRepliesFolder(card) + "/" +
                                 TrafficReplyPath(KIT_TRAFFIC_HOST, traffic.zone, provider);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        if (WriteFileBytes(path, reply) != 0) return false;
    }
    const std::string zone = std::to_string(traffic.zone) + "\n";
    // The file list once read the replies from the card itself: they live beside it now.
    std::filesystem::remove_all(card + "/WEB", ignored);
    // The chain stops at the first write that fails, and files written before it stay on disk.
    return WriteFileBytes(card + "/" + KIT_TRAFFIC_FILE, traffic.file) == 0 &&
           WriteFileBytes(card + "/" + KIT_TRAFFIC_FILE2, traffic.file) == 0 &&
           WriteFileBytes(card + "/" + KIT_TRAFFIC_LIST,
                          Bytes(traffic.fileList.begin(), traffic.fileList.end())) == 0 &&
           WriteFileBytes(base + ".traffic.records", traffic.records) == 0 &&
           WriteFileBytes(base + ".traffic.tsv", Bytes(traffic.tsv.begin(), traffic.tsv.end())) ==
               0 &&
           WriteFileBytes(base + ".traffic.zone", Bytes(zone.begin(), zone.end())) == 0;
}
