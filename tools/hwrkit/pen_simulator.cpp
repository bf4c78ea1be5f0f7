/*
 * Produces repeatable pen writings from stroke medians. The medians come from a character's JSON
 * file or from the kit's stroke table, through one shared parser. SimulatePen then distorts the
 * strokes in the 1024-unit frame, scales and places them in the writing area, walks along them to
 * get pen points, and passes these through CapturePenStrokes for the final point list. All chance
 * comes from one seeded generator whose draws are used in sequence, so adding, removing or
 * reordering a draw alters the later ones and with them the writings a seed stands for.
 */
#include "tools/hwrkit/pen_simulator.h"

#include "platform/bytesearch.h"
#include "tests/build_paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// NAVI_HANZI_DATA names the data directory itself, whereas NAVI_HANZI_CACHE and HOME only name a
// place above it. Variables set to nothing count as unset for the first two. The result is empty
// when neither marker file can be opened, so callers can test for missing data.
std::string HanziDataDir() {
    std::string dir;
    if (const char* env = std::getenv("NAVI_HANZI_DATA"); env != nullptr && *env != 0) {
        dir = env;
    } else {
        const char* cache = std::getenv("NAVI_HANZI_CACHE");
        const char* home = std::getenv("HOME");
        dir = cache != nullptr && *cache != 0
                  ? std::string(cache)
                  : std::string(home ? home : "/root") + "/.cache/navi-hanzi";
        dir += "/hanzi-writer-data-2.0.1";
    }
    std::ifstream probe(dir + "/.complete");
    std::ifstream json(dir + "/package.json");
    return probe.good() || json.good() ? dir : std::string();
}

namespace {
// The kit's stroke table of the symbols, digits, letters and gestures (make_kit_strokes.py).
std::string KitStrokesPath() {
    return NaviSourceDir() + "/tools/hwrkit/kit_strokes.txt";
}

// Reads "[[[x,y],...],...]" at pos.
bool ParseStrokes(const std::string& s, size_t pos, HanziMedians* out) {
    int32_t depth = 0;
    // Depth 1 is the list of strokes, depth 2 a stroke and depth 3 a point, whose coordinates
    // gather here until its bracket closes. "[[[1,2],[3,4]]]" gives one stroke of two points.
    std::vector<int32_t> numbers;
    for (size_t i = pos; i < s.size(); ++i) {
        char c = s[i];
        if (c == '[') {
            ++depth;
            if (depth == 2) out->strokes.emplace_back();
            if (depth == 3) numbers.clear();
        } else if (c == ']') {
            if (depth == 3) {
                if (numbers.size() != 2) return false;
                out->strokes.back().emplace_back(numbers[0], numbers[1]);
            }
            // The bracket that closes the outer list ends the parse, so whatever follows in the
            // JSON is not looked at. An empty list counts as failure.
            if (--depth == 0) return !out->strokes.empty();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            if (depth != 3) return false;
            char* end = nullptr;
            double v = std::strtod(s.c_str() + i, &end); // a few points have fractions
            // Written as a negated range so that a NaN fails too; it also keeps the rounded value
            // well inside 32 bits.
            if (!(v > -1e6 && v < 1e6)) return false;
            numbers.push_back(int32_t(std::lround(v)));
            // Steps to the number's last character, as the loop's own increment then moves past
            // it.
            i = size_t(end - s.c_str()) - 1;
        } else if (c != ',' && c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            return false;
        }
    }
    // The text ended before the outer list was closed.
    return false;
}
} // namespace

// Looks for the key as plain text and parses from the next bracket, without reading the rest of
// the JSON. On success there is at least one stroke and none is empty; SimulatePen relies on the
// latter when it takes a stroke's ends and divides by its number of points.
bool ParseHanziMedians(const std::string& json, HanziMedians* out) {
    out->strokes.clear();
    size_t key = json.find("\"medians\"");
    if (key == std::string::npos) return false;
    size_t open = json.find('[', key);
    if (open == std::string::npos) return false;
    if (!ParseStrokes(json, open, out)) return false;
    for (const auto& stroke : out->strokes)
        if (stroke.empty()) return false;
    return true;
}

// Reads just the first three columns: variant in hex, group in decimal, code in hex. A line that
// does not fit is passed over, and a missing table gives an empty list.
std::vector<KitWriting> KitWritings() {
    std::vector<KitWriting> out;
    std::ifstream f(KitStrokesPath());
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        KitWriting w{};
        unsigned variant, code;
        if (in >> std::hex >> variant >> std::dec >> w.group >> std::hex >> code)
            w.variant = uint16_t(variant), w.code = uint16_t(code), out.push_back(w);
    }
    return out;
}

bool ReadKitMedians(uint16_t variant, HanziMedians* out) {
    std::ifstream f(KitStrokesPath());
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string key, json;
        int group, strokes;
        unsigned code;
        // The stroke count is read only to reach the JSON column. That column must contain no
        // spaces, since >> stops at the first one. Unlike KitWritings, this search gives up at a
        // malformed line.
        if (!(in >> key >> group >> std::hex >> code >> std::dec >> strokes >> json)) return false;
        if (std::strtoul(key.c_str(), nullptr, 16) != variant) continue;
        out->code = variant;
        // Wrapped in a small object so that the table's bare list can go through the same parser
        // as the character files.
        return ParseHanziMedians("{\"medians\":" + json + "}", out);
    }
    return false;
}

bool ReadHanziMedians(const std::string& dir, uint16_t code, HanziMedians* out) {
    // Codes in the kit's range come from the table and do not need dir, so they can be read
    // without the character data.
    if (code >= kKitVariantFirst && code <= kKitVariantLast) return ReadKitMedians(code, out);
    std::ifstream f(dir + "/" + CodeUtf8(code) + ".json", std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    out->code = code;
    return ParseHanziMedians(ss.str(), out);
}

std::string CodeUtf8(uint16_t code) {
    char16_t text[2] = {char16_t(code), 0};
    // One 16-bit unit needs at most three UTF-8 bytes and the terminator, so eight are enough.
    char out[8];
    return UnicodeToUtf8(text, sizeof out, out);
}

// The code occupies bits 16 to 31 and the set starts at bit 48. Indexes from 0 to 65535 stay below
// the code, so within that range no two combinations of code and index share a seed: code 0x53E3
// with index 2 adds 0x53E30002.
uint64_t PenSeed(PenSeedSet set, uint16_t code, int32_t index) {
    return (uint64_t(set) << 48) ^ (uint64_t(code) << 16) ^ uint64_t(uint32_t(index));
}

namespace {
// splitmix64: the same numbers on every machine.
struct Random {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits, as many as a double holds exactly, scaled by 2^-53. The result can be 0 but
    // not 1, so Chance(0) is never true and Chance(1) always is.
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uses up one number even when lo equals hi; an unused variation still moves the sequence on.
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    bool Chance(double p) { return Unit() < p; }
};

// VariationOf fills this by position, so the order of the fields is part of its tables, and a new
// field belongs at the end with a default. Shifts are shares of the 1024-unit frame, wander is in
// stroke widths, jitter and shake are in pixels, and hook, join and swap are probabilities.
struct Variation {
    double sizeLow, sizeHigh; // of the area's height, the low end at least 60 px
    double aspect, slantDeg, rotationDeg, strokeShift, strokeScale, wander, jitter;
    double hook, join, swap, shake;
    // Another writer's habits: each stroke turned about its middle (degrees), bent sideways (of
    // the size), its ends drawn longer or shorter (of its length), the frame warped (of the
    // size), and the pen's step between points (px).
    double strokeTurnDeg = 0, bend = 0, endChange = 0, warp = 0, stepLow = 1, stepHigh = 3;
};

// Training is Writer with stroke turn, bend, end change and warp added; the first thirteen values
// agree. Clean also serves as the default, and its size is the fixed 200 px of sizeLow, lowered to
// the area's height when that is smaller.
Variation VariationOf(PenStyle style) {
    switch (style) {
    case PenStyle::Writer:
        return {60, 1.0, 0.15, 12, 5, 0.04, 0.04, 1.0, 1.0, 0, 0, 0, 0};
    case PenStyle::Training:
        return {60, 1.0, 0.15, 12, 5, 0.04, 0.04, 1.0, 1.0, 0, 0, 0, 0, 5, 0.025, 0.1, 0.03};
    case PenStyle::Careless:
        return {50, 1.0, 0.25, 20, 10, 0.08, 0.08, 2.0, 2.0, 0.3, 0.12, 0.08, 1.5};
    case PenStyle::Hand:
        return {70, 1.0, 0.2, 14, 8, 0.06, 0.08, 0.5, 1.2, 0, 0, 0, 0, 10, 0.05, 0.2, 0.06, 2, 5};
    case PenStyle::Clean:
    default:
        return {200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2};
    }
}

using Polyline = std::vector<std::pair<double, double>>;
} // namespace

// Applies the panel's limits to the raw points: close points are thinned out, the buffer is
// capped, and each stroke gets an end mark while there is room.
std::vector<int16_t>
CapturePenStrokes(const std::vector<std::vector<std::pair<int32_t, int32_t>>>& strokes) {
    std::vector<int16_t> ink; // the panel's buffer of up to 512 points
    int32_t stored = 0;
    auto add = [&](int32_t x, int32_t y) {
        // stored counts end marks as well as points, since both take up a place in the buffer.
        if (stored >= 510) return;
        if (x >= 0 && y >= 0 && stored > 0) {
            int32_t px = ink[2 * stored - 2], py = ink[2 * stored - 1];
            // Compared with the last point kept, not the last one seen, so slow movement adds up
            // until it counts. After (100, 100), the point (105, 105) is dropped and (106, 100) is
            // kept.
            if (std::abs(x - px) <= 5 && std::abs(y - py) <= 5) return;
        }
        ink.push_back(int16_t(x));
        ink.push_back(int16_t(y));
        ++stored;
    };
    for (const auto& stroke : strokes) {
        for (const auto& p : stroke)
            add(p.first, p.second);
        // When the buffer is full, one extra mark may still go in as pair 511, so the stroke that
        // was cut off is ended. The size test stops later strokes from adding more marks.
        if (stored < 510)
            add(-1, -1);
        else if (ink.size() < 2 * 511)
            ink.insert(ink.end(), {-1, -1});
    }
    // What the panel hands the recogniser: at most 20 strokes, then the end.
    std::vector<int16_t> out;
    int32_t ends = 0;
    // Copying stops right after the twentieth end mark, so the last stroke passed on is a complete
    // one.
    for (size_t i = 0; i + 1 < ink.size() && ends < 20; i += 2) {
        out.push_back(ink[i]);
        out.push_back(ink[i + 1]);
        if (ink[i] == -1 && ink[i + 1] == -1) ++ends;
    }
    out.push_back(-2);
    out.push_back(-2);
    return out;
}

std::vector<int16_t> SimulatePen(const HanziMedians& medians, PenArea area, PenStyle style,
                                 uint64_t seed) {
    // Spreads neighbouring seeds apart. ChangeStrokes uses other constants, so the same seed can
    // be given to both without the two sharing a sequence.
    Random rnd{seed * 0x2545F4914F6CDD1Dull + 0x1234567ull};
    Variation v = VariationOf(style);
    bool clean = style == PenStyle::Clean;
    const double pi = 3.14159265358979323846;

    // The character's frame: 1024 units become `size` pixels, y turned downwards.
    double size =
        clean ? std::min<double>(v.sizeLow, area.height)
              : rnd.Range(std::min<double>(v.sizeLow, area.height), area.height * v.sizeHigh);
    // Clean skips these draws and gets an upright, unstretched frame.
    double aspect = clean ? 0 : rnd.Range(-v.aspect, v.aspect);
    double slant = clean ? 0 : std::tan(rnd.Range(-v.slantDeg, v.slantDeg) * pi / 180);
    double rotation = clean ? 0 : rnd.Range(-v.rotationDeg, v.rotationDeg) * pi / 180;
    // What one axis gains the other loses: at size 128 and aspect 0.1, a unit is 0.1375 px wide
    // and 0.1125 px high instead of 0.125 both ways.
    double sx = size / 1024 * (1 + aspect), sy = size / 1024 * (1 - aspect);
    double cr = std::cos(rotation), sr = std::sin(rotation);

    std::vector<Polyline> strokes;
    for (const auto& median : medians.strokes) {
        Polyline line;
        // The medians have y growing upwards with the top at 900. The centre moves to the origin,
        // where turning and slanting are simplest: y = 900 becomes -512 and y = -124 becomes 512.
        for (const auto& p : median)
            line.emplace_back(p.first - 512.0, (900.0 - p.second) - 512.0);
        strokes.push_back(std::move(line));
    }
    // Careless writers swap neighbouring strokes now and then.
    for (size_t k = 0; k + 1 < strokes.size(); ++k)
        if (v.swap > 0 && rnd.Chance(v.swap)) std::swap(strokes[k], strokes[k + 1]), ++k;

    // The warped frame: a smooth sideways and vertical sway across the character.
    // (Drawn only for a style that has them: the others' writings stay as they were.)
    auto habit = [&](double limit) { return limit > 0 ? rnd.Range(-limit, limit) : 0.0; };
    const double warpX = habit(v.warp) * 1024, warpY = habit(v.warp) * 1024;
    const double warpPhase = v.warp > 0 ? rnd.Range(0, 2 * pi) : 0.0;
    std::vector<Polyline> pixels;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (Polyline& line : strokes) {
        // Drawn anew for each stroke, so strokes move against each other; a strokeShift of 0.04 is
        // up to about 41 units each way.
        double shiftX = rnd.Range(-v.strokeShift, v.strokeShift) * 1024;
        double shiftY = rnd.Range(-v.strokeShift, v.strokeShift) * 1024;
        double scale = 1 + rnd.Range(-v.strokeScale, v.strokeScale);
        double turn = habit(v.strokeTurnDeg) * pi / 180;
        double bend = habit(v.bend) * 1024;
        double headChange = habit(v.endChange), tailChange = habit(v.endChange);
        if (line.size() >= 2 && (headChange != 0 || tailChange != 0)) {
            // The first and last segments drawn longer or shorter (never past their other end).
            auto move = [](std::pair<double, double>& end, const std::pair<double, double>& other,
                           double by) {
                by = std::max(by, -0.5);
                end.first += (end.first - other.first) * by;
                end.second += (end.second - other.second) * by;
            };
            // The change is a share of the end segment, not of the whole stroke: 0.1 lengthens a
            // 100-unit first segment by 10. The neighbouring point serves as the fixed end, which
            // is why two points are required.
            move(line.front(), line[1], headChange);
            move(line.back(), line[line.size() - 2], tailChange);
        }
        // The mean of the points is the pivot for turning and scaling, so these alone do not carry
        // the stroke away from its place.
        double cx = 0, cy = 0;
        for (const auto& p : line)
            cx += p.first, cy += p.second;
        cx /= double(line.size());
        cy /= double(line.size());
        const double ct = std::cos(turn), st = std::sin(turn);
        const double chordX = line.back().first - line.front().first;
        const double chordY = line.back().second - line.front().second;
        // Zero for a single point or a stroke that ends where it began; the bend is then left out,
        // as there is no direction to bow across and the division would fail.
        const double chord = std::hypot(chordX, chordY);
        Polyline out;
        for (size_t i = 0; i < line.size(); ++i) {
            const auto& p = line[i];
            double dx = p.first - cx, dy = p.second - cy;
            double x = cx + (dx * ct - dy * st) * scale + shiftX;
            double y = cy + (dx * st + dy * ct) * scale + shiftY;
            if (bend != 0 && chord > 0) {
                // Bowed sideways, most in the middle of the stroke.
                double t = ((p.first - line.front().first) * chordX +
                            (p.second - line.front().second) * chordY) /
                           (chord * chord);
                // t is the point's position along the line from start to end, held to 0..1. The
                // sine makes the bow zero at both ends and full at t = 0.5.
                double b = bend * std::sin(pi * std::clamp(t, 0.0, 1.0));
                // (-chordY, chordX) divided by the chord's length is the unit vector at right
                // angles to the stroke.
                x += -chordY / chord * b;
                y += chordX / chord * b;
            }
            if (warpX != 0 || warpY != 0) {
                // The vertical sway on the next line uses the x already moved here, so swapping
                // the two lines would change the shapes.
                x += warpX * std::sin(pi * y / 1024 + warpPhase);
                y += warpY * std::sin(pi * x / 1024 + warpPhase);
            }
            x += slant * -y; // slant leans the top to the right
            // Rotation happens in frame units, before the separate x and y scales turn them into
            // pixels.
            double rx = x * cr - y * sr, ry = x * sr + y * cr;
            out.emplace_back(rx * sx, ry * sy);
        }
        // A hook at the end, as a quick pen flick.
        if (v.hook > 0 && out.size() >= 2 && rnd.Chance(v.hook)) {
            // Coordinates are pixels from here on, so the flick is measured by the character's
            // size: 6 to 16 px at size 200.
            double angle = rnd.Range(0, 2 * pi), len = size * rnd.Range(0.03, 0.08);
            auto end = out.back();
            out.emplace_back(end.first + len * std::cos(angle), end.second + len * std::sin(angle));
        }
        for (const auto& p : out) {
            // Taken after the hook is added, so hooks count towards the ink's extent when it is
            // placed.
            minX = std::min(minX, p.first), maxX = std::max(maxX, p.first);
            minY = std::min(minY, p.second), maxY = std::max(maxY, p.second);
        }
        pixels.push_back(std::move(out));
    }
    // Place the ink inside the area: centred when clean, anywhere it fits otherwise.
    double inkW = maxX - minX, inkH = maxY - minY;
    // Leaves a margin of 2 px on each side. Ink larger than the area has no room to move, so it
    // starts at the margin and runs over on the far side.
    double roomX = std::max(0.0, area.width - 4 - inkW),
           roomY = std::max(0.0, area.height - 4 - inkH);
    double left = clean ? roomX / 2 : rnd.Range(0, roomX),
           top = clean ? roomY / 2 : rnd.Range(0, roomY);
    double offX = 2 + left - minX, offY = 2 + top - minY;

    // Pen points along each stroke, every 1-3 px, with the sideways wander and the jitter.
    double strokeWidth = size * 0.045;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> pen;
    for (const Polyline& line : pixels) {
        double length = 0;
        for (size_t i = 1; i < line.size(); ++i)
            length +=
                std::hypot(line[i].first - line[i - 1].first, line[i].second - line[i - 1].second);
        // Half a stroke width times wander at most: at size 200 the width is 9 px, so a wander of
        // 1 gives up to 4.5 px.
        double amplitude = rnd.Range(0, v.wander * strokeWidth / 2);
        double cycles = rnd.Range(0.3, 1.2), phase = rnd.Range(0, 2 * pi);
        double shakeFreq = rnd.Range(0.15, 0.35);
        std::vector<std::pair<int32_t, int32_t>> points;
        // Takes a point on the ideal line, the segment's unit normal and the distance travelled.
        // Wander and shake push along the normal, jitter acts on both axes, and the offset puts
        // the result in the area before rounding.
        auto emit = [&](double x, double y, double nx, double ny, double at) {
            double t = length > 0 ? at / length : 0;
            double side = amplitude * std::sin(2 * pi * cycles * t + phase) +
                          v.shake * std::sin(shakeFreq * at + phase);
            double jx = clean ? 0 : rnd.Range(-v.jitter, v.jitter);
            double jy = clean ? 0 : rnd.Range(-v.jitter, v.jitter);
            points.emplace_back(int32_t(std::lround(x + nx * side + jx + offX)),
                                int32_t(std::lround(y + ny * side + jy + offY)));
        };
        // Both run over the whole stroke, so the spacing carries on round corners. With steps of 2
        // and a first segment of 5, points fall at 0, 2 and 4, and the next lies 1 px into the
        // second segment.
        double at = 0, next = 0;
        // A stroke of one point has no segment to walk, so its dot is written here.
        if (line.size() == 1) emit(line[0].first, line[0].second, 0, 0, 0);
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            double x0 = line[i].first, y0 = line[i].second;
            double dx = line[i + 1].first - x0, dy = line[i + 1].second - y0;
            double seg = std::hypot(dx, dy);
            double nx = seg > 0 ? -dy / seg : 0, ny = seg > 0 ? dx / seg : 0;
            while (next <= at + seg) {
                double f = seg > 0 ? (next - at) / seg : 0;
                emit(x0 + dx * f, y0 + dy * f, nx, ny, next);
                next += clean ? 2.0 : rnd.Range(v.stepLow, v.stepHigh);
            }
            at += seg;
            // The stroke's last point is added even when the steps do not land on it;
            // CapturePenStrokes drops it again if it is within 5 px of the last one kept.
            if (i + 2 == line.size()) emit(line.back().first, line.back().second, nx, ny, at);
        }
        pen.push_back(std::move(points));
    }
    // Careless writers join neighbouring strokes without lifting the pen.
    if (v.join > 0) {
        std::vector<std::vector<std::pair<int32_t, int32_t>>> joined;
        for (auto& stroke : pen) {
            // The first stroke has nothing to join. Appending the points to the previous stroke is
            // enough, because CapturePenStrokes puts an end mark after each inner list.
            if (!joined.empty() && rnd.Chance(v.join))
                joined.back().insert(joined.back().end(), stroke.begin(), stroke.end());
            else
                joined.push_back(std::move(stroke));
        }
        pen = std::move(joined);
    }
    return CapturePenStrokes(pen);
}

// Works on a copy and leaves it unchanged when there are too few strokes for the change. The seed
// alone decides which strokes are affected.
HanziMedians ChangeStrokes(const HanziMedians& medians, StrokeChange change, uint64_t seed) {
    HanziMedians out = medians;
    auto& strokes = out.strokes;
    const size_t n = strokes.size();
    Random rnd{seed * 0x9E3779B97F4A7C15ull + 0x5DEECE66Dull};
    // count must not be zero, so each case checks the number of strokes before it picks.
    auto pick = [&](size_t count) { return size_t(rnd.Next() % count); };
    switch (change) {
    case StrokeChange::ReverseOne: {
        if (n == 0) break;
        auto& s = strokes[pick(n)];
        std::reverse(s.begin(), s.end());
        break;
    }
    case StrokeChange::ReverseTwo: {
        if (n < 2) break;
        // Steps on from a by 1 to n - 1 places and wraps round, so b cannot equal a: with n = 3
        // and a = 2, b is 0 or 1.
        const size_t a = pick(n), b = (a + 1 + pick(n - 1)) % n;
        std::reverse(strokes[a].begin(), strokes[a].end());
        std::reverse(strokes[b].begin(), strokes[b].end());
        break;
    }
    case StrokeChange::SwapNeighbours: {
        if (n < 2) break;
        const size_t a = pick(n - 1);
        std::swap(strokes[a], strokes[a + 1]);
        break;
    }
    case StrokeChange::MoveOne: {
        if (n < 3) break;
        const size_t from = pick(n);
        const int32_t by = int32_t(2 + pick(2)) * (rnd.Chance(0.5) ? 1 : -1);
        // Moves two or three places, held to the ends of the list. With three strokes, a move of
        // +2 from place 1 ends at 2, and a move of -2 from place 0 changes nothing.
        const size_t to = size_t(std::clamp<int32_t>(int32_t(from) + by, 0, int32_t(n) - 1));
        auto stroke = strokes[from];
        strokes.erase(strokes.begin() + std::ptrdiff_t(from));
        // to is the stroke's final place, counted after its removal; at its largest it equals the
        // shortened list's size, which inserts at the end.
        strokes.insert(strokes.begin() + std::ptrdiff_t(to), std::move(stroke));
        break;
    }
    case StrokeChange::None:
        break;
    }
    return out;
}

StrokeChange TrainingStrokeChange(int32_t rendering) {
    // Of every ten renderings: five as written, two with a stroke reversed, one each with two
    // reversed, neighbours swapped and a stroke moved.
    static const StrokeChange kCycle[10] = {StrokeChange::None, StrokeChange::ReverseOne,
                                            StrokeChange::None, StrokeChange::SwapNeighbours,
                                            StrokeChange::None, StrokeChange::ReverseOne,
                                            StrokeChange::None, StrokeChange::ReverseTwo,
                                            StrokeChange::None, StrokeChange::MoveOne};
    // The second remainder brings negative numbers into 0..9: -3 gives 7.
    return kCycle[((rendering % 10) + 10) % 10];
}

std::vector<int16_t> TrainingPen(const HanziMedians& medians, uint16_t code, int32_t rendering) {
    // The seed and the stroke change depend only on the code and the rendering number, so asking
    // for more renderings leaves the earlier ones as they were.
    const uint64_t seed = PenSeed(PenSeedSet::Training, code, rendering);
    return SimulatePen(ChangeStrokes(medians, TrainingStrokeChange(rendering), seed), kPenArea,
                       PenStyle::Training, seed);
}

// Scales both axes by height over the ink's own height, which keeps the proportions, and moves the
// ink's top left corner to (left, top). The marks between strokes pass through unscaled.
std::vector<int16_t> PlacePen(const std::vector<int16_t>& pen, int32_t height, int32_t left,
                              int32_t top, int32_t* width) {
    // These start values stay crossed when there is no ink, which is how the width comes out as 0.
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (size_t i = 0; i + 1 < pen.size() && pen[i] != -2; i += 2)
        if (pen[i] >= 0)
            x0 = std::min<int32_t>(x0, pen[i]), x1 = std::max<int32_t>(x1, pen[i]),
            y0 = std::min<int32_t>(y0, pen[i + 1]), y1 = std::max<int32_t>(y1, pen[i + 1]);
    // At least 1, so that a dot or a level line does not divide by zero.
    int32_t h = std::max(1, y1 - y0);
    std::vector<int16_t> out;
    for (size_t i = 0; i + 1 < pen.size() && pen[i] != -2; i += 2) {
        if (pen[i] < 0) {
            out.insert(out.end(), {pen[i], pen[i + 1]});
            continue;
        }
        // Multiplies before dividing, since height / h in whole numbers would lose the scale: an
        // offset of 60 at height 40 and h 80 gives 30, not 0.
        out.push_back(int16_t(left + (pen[i] - x0) * height / h));
        out.push_back(int16_t(top + (pen[i + 1] - y0) * height / h));
    }
    out.insert(out.end(), {-2, -2});
    *width = x0 > x1 ? 0 : (x1 - x0) * height / h;
    return out;
}
