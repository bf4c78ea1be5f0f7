// The check of a north-up frame's traffic bands against the card kit's table of traffic links
// (CARD.traffic.tsv), projected independently of the drawing: every pixel of a level's colour
// lies within reach of a link whose stretch has that level and a detail class the view admits,
// and every such link shows its colour along 90 % of its visible length, less only under other
// bands. Shared by the frames drawn at route planning's stage hook and those of the running
// program.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct TsvLink {
    uint32_t code;
    int32_t detailClass, oneSide, style;
    std::vector<std::pair<int32_t, int32_t>> points;
};

inline std::vector<TsvLink> ParseTrafficTsv(const std::string& tsv) {
    std::vector<TsvLink> out;
    std::istringstream in(tsv);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        TsvLink l;
        int64_t cell;
        std::string points;
        f >> l.code >> cell >> l.detailClass >> l.oneSide >> l.style;
        std::getline(f, points);
        std::istringstream p(points);
        std::string xy;
        while (p >> xy) {
            const size_t comma = xy.find(',');
            l.points.push_back({std::stoi(xy.substr(0, comma)), std::stoi(xy.substr(comma + 1))});
        }
        out.push_back(std::move(l));
    }
    return out;
}

inline double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(ax + t * dx - px, ay + t * dy - py);
}

// One frame: its size, the style whose colour a pixel has (0: none, also off the frame) and a
// map point's pixel.
struct TrafficBandFrame {
    int32_t width = 0, height = 0;
    std::function<int32_t(int32_t x, int32_t y)> styleAt;
    std::function<std::pair<double, double>(int32_t x, int32_t y)> screen;
};

// Checks the frame of a view of the detail class; reach is how far (pixels) a band's pixel may
// lie from its link. Returns the band pixels per style.
inline std::map<int32_t, int32_t> ExpectBandsOnTheKitsStretches(const std::vector<TsvLink>& links,
                                                                int32_t detailClass, double reach,
                                                                const TrafficBandFrame& f) {
    struct Drawn {
        int32_t style;
        uint32_t code;
        std::vector<std::pair<double, double>> points;
    };
    std::vector<Drawn> drawn;
    for (const TsvLink& l : links) {
        if (l.style == 0 || l.detailClass > detailClass) continue;
        Drawn d{l.style, l.code, {}};
        for (const auto& [x, y] : l.points)
            d.points.push_back(f.screen(x, y));
        drawn.push_back(std::move(d));
    }
    // Every band pixel near a link of its level.
    std::map<int32_t, int32_t> seen;
    int32_t pixels = 0, stray = 0;
    for (int32_t y = 0; y < f.height; ++y)
        for (int32_t x = 0; x < f.width; ++x) {
            const int32_t style = f.styleAt(x, y);
            if (style == 0) continue;
            ++pixels;
            ++seen[style];
            bool near = false;
            for (const Drawn& d : drawn) {
                if (d.style != style) continue;
                for (size_t k = 1; k < d.points.size() && !near; ++k)
                    near = SegmentDistance(x, y, d.points[k - 1].first, d.points[k - 1].second,
                                           d.points[k].first, d.points[k].second) <= reach;
                if (near) break;
            }
            if (!near) ++stray;
        }
    EXPECT_GT(pixels, 0);
    EXPECT_EQ(stray, 0) << "of " << pixels << " band pixels";
    // Every admitted stretch shows its level along 90 % of its visible length, except where
    // another band covers it.
    std::map<uint32_t, std::pair<int32_t, int32_t>> shown; // code -> shown, samples
    const int32_t r = int32_t(std::ceil(reach));
    for (const Drawn& d : drawn)
        for (size_t k = 1; k < d.points.size(); ++k) {
            const auto [ax, ay] = d.points[k - 1];
            const auto [bx, by] = d.points[k];
            const int32_t steps = std::max(1, int32_t(std::hypot(bx - ax, by - ay)));
            for (int32_t i = 0; i < steps; ++i) {
                const double px = ax + (bx - ax) * i / steps, py = ay + (by - ay) * i / steps;
                if (px < 4 || py < 4 || px > f.width - 5 || py > f.height - 5) continue;
                bool own = false, other = false;
                for (int32_t dy = -r; dy <= r && !own; ++dy)
                    for (int32_t dx = -r; dx <= r && !own; ++dx) {
                        const int32_t st = f.styleAt(int32_t(px) + dx, int32_t(py) + dy);
                        own = st == d.style;
                        other = other || (st != 0 && st != d.style);
                    }
                auto& [yes, all] = shown[d.code];
                if (own || other) ++yes;
                ++all;
            }
        }
    int32_t short_ = 0, stretches = 0;
    for (const auto& [code, counts] : shown) {
        if (counts.second < 5) continue; // a few pixels at the edge
        ++stretches;
        if (counts.first < counts.second * 9 / 10) {
            ++short_;
            ADD_FAILURE() << "stretch " << code << " shows " << counts.first << " of "
                          << counts.second;
        }
    }
    EXPECT_GT(stretches, 0);
    EXPECT_EQ(short_, 0);
    return seen;
}
