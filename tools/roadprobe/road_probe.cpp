// road_probe CARD: answers road queries on a card's map for outside checks, one per input
// line, one answer line each:
//   "snap X Y" -> "RC CELL LINK" (SnapPointToLink at level 1, the planner's radius);
//   "side X Y N X0 Y0 ..." -> the SideOfPolyline code;
//   "cells" -> "N CELL ..." the level-1 road cells;
//   "nodes CELL" -> per node "X Y CELL:LINK ..." (GetLinksAtNode), separated by " | ";
//   "trace X Y X0 Y0 X1 Y1 NAME" (NAME as hex UTF-16 units) -> "RC N CELL:LINK ..."
//   (TraceNamedRoad);
//   "objects X Y RADIUS" -> "N X Y VALUE DISTANCE ..." (CollectObjectsAround);
//   "corridor HALFWIDTH N X0 Y0 ..." -> "N X Y ..." (BuildCorridorOutline).
#include "core/navcontext.h"
#include "mapdb/corridor.h"
#include "mapdb/cell_grid.h"
#include "mapdb/cell_index.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_topology.h"
#include "mapdb/road_search.h"
#include "port/win_file.h"
#include "tools/probekit/probe_card.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CARD < queries\n", argv[0]);
        return 2;
    }
    probekit::ProbeCard probe;
    if (!probekit::MountProbeCard(&probe, "road_probe", argv[1])) return 1;
    NavContext& nav = probe.nav;
    const bool started = InitMapDatabase(&nav) == 0;
    if (started) InstallRoadCellHooks(&nav);
    if (!probekit::ProbeMapOpened(&probe, "road_probe", argv[1], started)) return 1;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string what;
        // Both are read before the command is known, so their meaning varies: "nodes" takes x as
        // the cell, "corridor" takes x as the half width and y as the point count, and for "cells"
        // they stay 0.
        int32_t x = 0, y = 0;
        in >> what >> x >> y;
        if (what == "snap") {
            // Both start at -1, so a search that writes neither answers with its code and -1 -1.
            int16_t link = -1;
            int32_t cell = -1;
            int32_t rc = SnapPointToLink(1, x, y, 175000, &link, &cell);
            std::printf("%d %d %d\n", rc, cell, link);
        } else if (what == "side") {
            int32_t n = 0;
            in >> n;
            // "side 5 5 2 0 0 10 0" makes n 2 and reads the points (0,0) and (10,0); a count of
            // zero or less reads none.
            std::vector<GeoPoint> points(size_t(n > 0 ? n : 0));
            for (GeoPoint& p : points)
                in >> p.x >> p.y;
            std::printf("%d\n", SideOfPolyline(x, y, n, points.data()));
        } else if (what == "cells") {
            std::vector<int32_t> cells(4096);
            int32_t n = ListIndexedCells(1, cells.data(), int32_t(cells.size()));
            std::string out;
            // The index can list cells of other levels, so those kept are counted apart from n.
            // Their text is gathered first because the count stands before it in the answer.
            int32_t listed = 0;
            for (int32_t i = 0; i < n; ++i)
                if (CellLevel(cells[size_t(i)]) == 1)
                    out += " " + std::to_string(cells[size_t(i)]), ++listed;
            std::printf("%d%s\n", listed, out.c_str());
        } else if (what == "nodes") {
            int32_t cell = x, count = 0;
            // Nodes are numbered from 1, so index 0 stays unused. A cell that does not open leaves
            // the count at 0 and gives an empty answer line.
            std::vector<std::pair<int32_t, int32_t>> at(1);
            {
                // The braces end the view's life before the second loop calls GetLinksAtNode,
                // which is why the positions are copied out here.
                RoadView hv;
                if (hv.Open(cell, 4) == 0) count = hv.u.nodeCount;
                at.resize(size_t(count) + 1);
                for (int32_t n = 1; n <= count; ++n) {
                    RoadNodeInfo node;
                    // A node that cannot be read keeps the position 0 0, so the nodes after it
                    // still stand at their own number in the answer.
                    if (ReadRoadNode(hv.u, n, &node)) at[size_t(n)] = {node.x, node.y};
                }
            }
            std::string out;
            for (int32_t n = 1; n <= count; ++n) {
                LinkRef links[64];
                int32_t got = 0;
                int32_t rc = GetLinksAtNode(cell, n, 64, &got, links);
                // Two nodes with one link each read "100 200 5:7 | 300 400 5:8". A failed link
                // query adds its code after the position instead of ending the line, so the number
                // of parts still equals the node count.
                out += (n > 1 ? " | " : "") + std::to_string(at[size_t(n)].first) + " " +
                       std::to_string(at[size_t(n)].second);
                if (rc != 0) out += " error:" + std::to_string(rc);
                for (int32_t i = 0; i < got; ++i)
                    out +=
                        " " + std::to_string(links[i].cell) + ":" + std::to_string(links[i].link);
            }
            std::printf("%s\n", out.c_str());
        } else if (what == "trace") {
            int32_t x0, y0, x1, y1;
            std::string hex;
            in >> x0 >> y0 >> x1 >> y1 >> hex;
            std::u16string name;
            // Four hex digits make one UTF-16 unit: "00410042" becomes "AB". A remainder shorter
            // than four digits is dropped.
            for (size_t i = 0; i + 4 <= hex.size(); i += 4)
                name.push_back(char16_t(std::stoi(hex.substr(i, 4), nullptr, 16)));
            std::vector<LinkRef> links(512);
            // Goes in as the room, 512 links, and is read back as the number to print.
            int32_t count = int32_t(links.size());
            int32_t rc = TraceNamedRoad(x, y, name.c_str(), x0, y0, x1, y1, &count, links.data());
            std::string out;
            for (int32_t i = 0; i < count; ++i)
                out += " " + std::to_string(links[size_t(i)].cell) + ":" +
                       std::to_string(links[size_t(i)].link);
            std::printf("%d %d%s\n", rc, count, out.c_str());
        } else if (what == "objects") {
            int32_t radius = 0;
            in >> radius;
            NearbyObject objects[32];
            int32_t n = CollectObjectsAround(x, y, radius, objects, 32);
            std::printf("%d", n);
            for (int32_t i = 0; i < n; ++i)
                std::printf(" %d %d %d %d", objects[i].x, objects[i].y, objects[i].value,
                            objects[i].distanceM);
            std::printf("\n");
        } else if (what == "corridor") {
            int32_t n = y;
            std::vector<GeoPoint> points(size_t(n > 0 ? n : 0));
            for (GeoPoint& p : points)
                in >> p.x >> p.y;
            // The call without a buffer gives the number of words to reserve, and the second call
            // fills them. A result of zero or less is printed as the answer without a second call.
            int32_t room = BuildCorridorOutline(n, points.data(), x, 0, nullptr);
            std::vector<int32_t> words(size_t(room > 0 ? room : 0));
            int32_t got =
                room > 0 ? BuildCorridorOutline(n, points.data(), x, room, words.data()) : room;
            std::printf("%d", got);
            // Each point takes two words, so the second test keeps the reads inside the buffer: a
            // room of 10 words ends at pair 4, whatever count came back.
            for (int32_t i = 0; i < got && i * 2 + 1 < room; ++i)
                std::printf(" %d %d", words[size_t(2 * i)], words[size_t(2 * i + 1)]);
            std::printf("\n");
        } else {
            std::printf("?\n");
        }
    }
    // Runs while probe still owns the map memory, which goes only when main returns.
    FreeMapDatabase();
    return 0;
}
