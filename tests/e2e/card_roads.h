// The sample card's road lines as the end-to-end tests read them through a map database of
// their own (not the running program's): names, route numbers and points, and their projection
// onto a named view's 800 x 480 frame.
#pragma once

#include "core/navcontext.h"
#include "mapdb/byteorder.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "port/win_file.h"
#include "tools/framekit/named_views.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

// UTF-8 (the kit's names file) to UTF-16; the card's names lie in the basic plane.
inline std::u16string NamesUtf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = uint8_t(s[i]);
        uint32_t u = c;
        size_t n = 1;
        if (c >= 0xE0 && i + 2 < s.size()) {
            u = (c & 0x0Fu) << 12 | (uint8_t(s[i + 1]) & 0x3Fu) << 6 | (uint8_t(s[i + 2]) & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < s.size()) {
            u = (c & 0x1Fu) << 6 | (uint8_t(s[i + 1]) & 0x3Fu);
            n = 2;
        }
        out.push_back(char16_t(u));
        i += n;
    }
    return out;
}

// Opens the card through a map database of the test's own (8 MB in memory), as a separate program
// would read it beside the running one; InitMapDatabase's result. FreeMapDatabase closes it.
inline int32_t OpenOwnMapDatabase(NavContext* nav, std::vector<uint8_t>* memory) {
    memory->assign((8u << 20) + 16, 0);
    std::snprintf(nav->programFolder, sizeof nav->programFolder, "%s", port::kDefaultProgramFolder);
    nav->mapInstance = reinterpret_cast<MapInstance*>(
        (reinterpret_cast<uintptr_t>(memory->data()) + 15) & ~uintptr_t(15));
    nav->mapInstanceSize = 8u << 20;
    return InitMapDatabase(nav);
}

struct CardRoad {
    std::u16string name, number;
    std::vector<std::pair<int32_t, int32_t>> points;
};

// The road lines of a cell level under a rectangle, from their units' line tables: name, route
// number and points. Reads only what lies inside each unit, of every cell of the level under the
// rectangle that holds a road unit.
inline std::vector<CardRoad> RoadsIn(int32_t level, int32_t x0, int32_t y0, int32_t x1,
                                     int32_t y1) {
    std::vector<CardRoad> roads;
    // The cells of the level under the rectangle, found on a grid of half a cell.
    int32_t w = 0, h = 0;
    CellSizeAtLevel(level, &w, &h);
    std::set<int32_t> cells;
    for (int64_t x = x0;; x += w / 2) {
        for (int64_t y = y0;; y += h / 2) {
            cells.insert(CellIdAtPoint(level, int32_t(std::min<int64_t>(x, x1)),
                                       int32_t(std::min<int64_t>(y, y1))));
            if (y >= y1) break;
        }
        if (x >= x1) break;
    }
    for (int32_t cell : cells) {
        CellUnitView v;
        std::memset(&v, 0, sizeof v);
        if (LoadCellUnit(cell, 2, &v) != 0 || v.itemTable == nullptr || v.tableA == nullptr ||
            v.tableB == nullptr) {
            ReleaseCellUnit(&v);
            continue;
        }
        const uint8_t* end = v.data + v.size;
        auto text = [&](uint16_t offset) {
            std::u16string t;
            if (offset == 0xFFFF) return t;
            for (const uint8_t* p = v.tableB + offset; p + 1 < end && GetLe16(p) != 0; p += 2)
                t += char16_t(GetLe16(p));
            return t;
        };
        for (int32_t i = 1; i <= v.itemCount; ++i) {
            const uint8_t* item = v.itemTable + 24 * i;
            if (item + 24 > end) break;
            CardRoad r;
            r.name = text(GetLe16(item + 20));
            const std::u16string attributes = text(GetLe16(item + 22));
            const size_t at = attributes.find(u"RouteNo=[");
            if (at != std::u16string::npos)
                r.number = attributes.substr(at + 9, attributes.find(u']', at) - at - 9);
            const int32_t n = GetLeI16(item + 2);
            const uint8_t* p = v.tableA + 2 * uint64_t(GetLe32(item + 16));
            for (int32_t k = 0; k < n && p + 4 * k + 4 <= end; ++k) {
                int32_t x = 0, y = 0;
                DecodeRecordPoint(&v, GetLe16(p + 4 * k), GetLe16(p + 4 * k + 2), &x, &y);
                r.points.push_back({x, y});
            }
            roads.push_back(r);
        }
        ReleaseCellUnit(&v);
    }
    return roads;
}

// A world point in pixels of a frame that shows the view's centre at (ax, ay) (an 800 x 480
// display: its middle), turned by `turn` radians (north-up: 0) at the frame's map units per
// pixel.
inline std::pair<double, double> ProjectedPoint(int32_t x, int32_t y, const NamedView& v,
                                                double upx, double upy, double turn = 0,
                                                double ax = 400, double ay = 240) {
    const double dx = double(x - v.centreX) / upx, dy = -double(y - v.centreY) / upy;
    return {ax + dx * std::cos(turn) - dy * std::sin(turn),
            ay + dx * std::sin(turn) + dy * std::cos(turn)};
}

inline std::vector<std::pair<double, double>> Projected(const CardRoad& r, const NamedView& v,
                                                        double upx, double upy, double turn = 0,
                                                        double ax = 400, double ay = 240) {
    std::vector<std::pair<double, double>> out;
    for (const auto& [x, y] : r.points)
        out.push_back(ProjectedPoint(x, y, v, upx, upy, turn, ax, ay));
    return out;
}

// Distance in pixels from a display point to a projected polyline.
inline double PixelDistance(const std::vector<std::pair<double, double>>& line, double px,
                            double py) {
    double best = 1e9;
    for (size_t k = 0; k + 1 < line.size(); ++k) {
        const auto [ax, ay] = line[k];
        const auto [bx, by] = line[k + 1];
        const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        const double t =
            len > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(ax + t * dx - px, ay + t * dy - py));
    }
    return best;
}
