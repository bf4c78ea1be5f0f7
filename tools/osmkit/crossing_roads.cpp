/*
 * Builds the roads of the crossroad search from the named car ways. The first pass gives a way its
 * card name and county and notes it at its nodes; the second groups the ways that have a county;
 * the last finds a group's middle and collects the other names met at its nodes. The way list
 * points into input.ways and roads.names, so both must stay unchanged during the call. Ordered
 * maps and sets make the result repeatable.
 */
#include "tools/osmkit/crossing_roads.h"

#include "port/win_text.h"
#include "tools/osmkit/poi_layer.h"
#include "tools/searchkit/poi_names.h"

#include <algorithm>
#include <map>
#include <set>

KitCrossingRoads CompileCrossingRoads(const RoadInput& input, const CompiledRoads& roads,
                                      const std::vector<KitDistrict>& districts) {
    auto place = [&](int64_t node) -> const OsmNodeIn* {
        auto it = input.nodes.find(node);
        return it == input.nodes.end() ? nullptr : &it->second;
    };
    auto point = [&](const OsmNodeIn& n) {
        return KitPoint{MapUnitsFromE7(n.lonE7 + input.lonMoveE7), MapUnitsFromE7(n.latE7)};
    };
    // The named car ways, and the ways at each of their nodes.
    struct Way {
        const OsmWayIn* way;
        const std::u16string* name;
        uint32_t county;
    };
    std::vector<Way> ways;
    std::map<int64_t, std::vector<size_t>> atNode;
    const KitDistrictBoxes boxes = KitBoxesOf(districts);
    for (const OsmWayIn& w : input.ways) {
        int w0 = 0, planner = 0;
        auto tag = w.tags.find("name");
        if (tag == w.tags.end() || w.nodes.size() < 2 || !CarWayClass(w.tags, &w0, &planner))
            continue;
        auto name = roads.names.find(tag->second);
        if (name == roads.names.end() || name->second.empty()) continue;
        // The middle is taken by node count, not by length: of 5 nodes it is index 2, of 2 nodes
        // index 1. A node without a position gives county 0.
        const OsmNodeIn* middle = place(w.nodes[w.nodes.size() / 2]);
        const uint32_t county =
            middle != nullptr ? KitCountyHolding(districts, point(*middle), &boxes) : 0;
        // The index noted here is the one the push_back below will give this way, so nothing may
        // skip the way between the two.
        for (int64_t n : w.nodes)
            atNode[n].push_back(ways.size());
        ways.push_back({&w, &name->second, county});
    }
    // The key holds the card name, so ways whose different extract names share one card name fall
    // together.
    std::map<std::pair<uint32_t, std::u16string>, std::vector<size_t>> firstRoads;
    for (size_t i = 0; i < ways.size(); ++i)
        if (ways[i].county != 0) firstRoads[{ways[i].county, *ways[i].name}].push_back(i);
    KitCrossingRoads out;
    for (const auto& [key, members] : firstRoads) {
        // A set, so that a node where two of the road's ways join counts once in the mean.
        std::set<int64_t> nodes;
        for (size_t i : members)
            nodes.insert(ways[i].way->nodes.begin(), ways[i].way->nodes.end());
        double sx = 0, sy = 0;
        int64_t counted = 0;
        for (int64_t n : nodes)
            if (const OsmNodeIn* p = place(n)) {
                const KitPoint q = point(*p);
                sx += q.x, sy += q.y, ++counted;
            }
        if (counted == 0) continue;
        const double mx = sx / double(counted), my = sy / double(counted);
        // The square is enough, as distances are just compared with each other.
        const auto distance = [&](const KitPoint& q) {
            return (q.x - mx) * (q.x - mx) + (q.y - my) * (q.y - my);
        };
        KitCrossingRoad road;
        road.district = key.first;
        road.name = key.second;
        road.letterKey = KitLetterKey(key.second);
        // Negative means no node yet. Ids come in ascending order and the test is strict, so the
        // smaller id wins a tie here too.
        double best = -1;
        // Per crossing name, the shared node nearest the middle (the smaller id on a tie).
        std::map<std::u16string, std::pair<double, int64_t>> crossings;
        for (int64_t n : nodes) {
            const OsmNodeIn* p = place(n);
            if (p == nullptr) continue;
            const double d = distance(point(*p));
            if (best < 0 || d < best) best = d, road.middle = point(*p);
            for (size_t other : atNode[n]) {
                const std::u16string& name = *ways[other].name;
                // A way of the same card name continues the road, even from another county, and is
                // no crossing.
                if (name == key.second) continue;
                auto it = crossings.find(name);
                if (it == crossings.end() || d < it->second.first) crossings[name] = {d, n};
            }
        }
        std::string names;
        for (const auto& [name, at] : crossings) {
            KitCrossing c;
            c.name = name;
            c.letterKey = KitLetterKey(name);
            // Cannot be null: nodes without a position were passed over before they could be noted
            // as a crossing.
            c.point = point(*place(at.second));
            road.crossings.push_back(c);
            names += (names.empty() ? "" : "|") + port::Utf16ToUtf8(name);
        }
        out.tsv += std::to_string(road.district) + "\t" + port::Utf16ToUtf8(road.name) + "\t" +
                   std::to_string(road.middle.x) + "\t" + std::to_string(road.middle.y) + "\t" +
                   names + "\n";
        out.roads.push_back(std::move(road));
    }
    return out;
}
