// The sample-skin builder: reads a description of the skin (one element a line: element name,
// position, size and the kind of picture the kit draws for it), draws every picture, and writes
// the four skin files.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "hmi/resource_file.h"
#include "hmi/shaped_button_shape.h"
#include "hmi/skin_map.h"
#include "render/view/map_view.h"
#include "tools/skinkit/skin_paint.h"
#include "tools/skinkit/skinkit.h"
#include "tools/stylekit/stylekit.h"

namespace {

// The palette of the pictures: the colour schemes change text and fills, not the pictures.
constexpr uint32_t kFaceTop = 0x4F7196, kFaceBottom = 0x34506E;
constexpr uint32_t kPressedTop = 0x243A52, kPressedBottom = 0x34506E;
constexpr uint32_t kFocus = 0xF5A623;
constexpr uint32_t kDisabledTop = 0x8A929B, kDisabledBottom = 0x6C737B;
constexpr uint32_t kInk = 0xFFFFFF;
constexpr uint32_t kOutline = 0x1A2836;

struct Request {
    int32_t w, h, index;
    std::string arg;
    int32_t place = 0; // the picture's place in its line's run: index less the run's first
};

void ButtonFace(KitBitmap* b, int state, float radius) {
    float w = float(b->w), h = float(b->h);
    uint32_t top = state == 1 ? kPressedTop : state == 3 ? kDisabledTop : kFaceTop;
    uint32_t bottom = state == 1 ? kPressedBottom : state == 3 ? kDisabledBottom : kFaceBottom;
    uint32_t rim = state == 2 ? kFocus : kOutline;
    float rimWidth = state == 2 ? 3.0f : 1.5f;
    PaintShape(b, RoundRectShape(0, 0, w, h, radius), Solid(rim));
    KitShape face = RoundRectShape(rimWidth, rimWidth, w - 2 * rimWidth, h - 2 * rimWidth,
                                   radius - rimWidth / 2);
    PaintShape(b, face, VerticalGradient(0, h, top, bottom));
    // A soft highlight on the upper half gives the face its depth; it stays inside the face.
    KitShape shine =
        RoundRectShape(rimWidth + 2, rimWidth + 1, w - 2 * rimWidth - 4, h * 0.42f, radius * 0.8f);
    KitShape clipped = BothShape(face, shine);
    clipped.x0 = shine.x0;
    clipped.y0 = shine.y0;
    clipped.x1 = shine.x1;
    clipped.y1 = shine.y1;
    PaintShape(b, clipped, VerticalGradient(0, h * 0.45f, MixRgb(top, 0xFFFFFF, 0.25f), top));
}

void Number(KitBitmap* b, int value, uint32_t ink);

void Mark(KitBitmap* b, const std::string& kind, uint32_t ink) {
    float w = float(b->w), h = float(b->h), cx = w / 2, cy = h / 2, s = std::min(w, h) * 0.28f;
    if (kind == "check") {
        PaintShape(b,
                   PolygonShape({{cx - s, cy},
                                 {cx - s * 0.35f, cy + s * 0.7f},
                                 {cx + s, cy - s * 0.7f},
                                 {cx + s * 0.8f, cy - s * 0.95f},
                                 {cx - s * 0.35f, cy + s * 0.3f},
                                 {cx - s * 0.8f, cy - s * 0.25f}}),
                   Solid(ink));
    } else if (kind == "cross") {
        for (float a : {45.0f, -45.0f})
            PaintShape(b,
                       PolygonShape(Rotated({{cx - s * 0.15f, cy - s},
                                             {cx + s * 0.15f, cy - s},
                                             {cx + s * 0.15f, cy + s},
                                             {cx - s * 0.15f, cy + s}},
                                            cx, cy, a)),
                       Solid(ink));
    } else if (kind == "up" || kind == "down") {
        float d = kind == "up" ? -1.0f : 1.0f;
        PaintShape(
            b,
            PolygonShape(
                {{cx, cy + d * s}, {cx + s, cy - d * s * 0.6f}, {cx - s, cy - d * s * 0.6f}}),
            Solid(ink));
    } else if (kind == "speaker") {
        PaintShape(b,
                   PolygonShape({{cx - s, cy - s * 0.35f},
                                 {cx - s * 0.45f, cy - s * 0.35f},
                                 {cx + s * 0.2f, cy - s},
                                 {cx + s * 0.2f, cy + s},
                                 {cx - s * 0.45f, cy + s * 0.35f},
                                 {cx - s, cy + s * 0.35f}}),
                   Solid(ink));
        PaintShape(b, RoundRectShape(cx + s * 0.45f, cy - s * 0.6f, s * 0.2f, s * 1.2f, s * 0.1f),
                   Solid(ink));
        PaintShape(b, RoundRectShape(cx + s * 0.8f, cy - s * 0.9f, s * 0.2f, s * 1.8f, s * 0.1f),
                   Solid(ink));
    } else if (kind == "muted") {
        Mark(b, "speaker", ink);
        PaintShape(b,
                   PolygonShape(Rotated({{cx - s * 0.1f, cy - s * 1.1f},
                                         {cx + s * 0.1f, cy - s * 1.1f},
                                         {cx + s * 0.1f, cy + s * 1.1f},
                                         {cx - s * 0.1f, cy + s * 1.1f}},
                                        cx, cy, 45.0f)),
                   Solid(0xE8453C));
    } else if (kind == "north" || kind == "threed") {
        PaintShape(b,
                   PolygonShape({{cx, cy - s},
                                 {cx + s * 0.6f, cy + s},
                                 {cx, cy + s * 0.5f},
                                 {cx - s * 0.6f, cy + s}}),
                   Solid(kind == "north" ? 0xE8453C : ink));
        if (kind == "threed")
            PaintShape(b, RoundRectShape(cx - s, cy + s * 0.9f, 2 * s, s * 0.25f, s * 0.1f),
                       Solid(ink));
    } else if (kind == "gps" || kind == "nogps") {
        PaintShape(b, CircleShape(cx, cy, s), Solid(kind == "gps" ? 0x27AE60 : 0x8A929B));
        PaintShape(b, CircleShape(cx, cy, s * 0.45f), Solid(ink));
        if (kind == "nogps")
            PaintShape(b, RoundRectShape(cx - s, cy - s * 0.12f, 2 * s, s * 0.24f, s * 0.1f),
                       Solid(0xE8453C));
    } else if (kind == "minimise") {
        PaintShape(b, RoundRectShape(cx - s, cy + s * 0.4f, 2 * s, s * 0.35f, s * 0.1f),
                   Solid(ink));
    } else if (kind == "camera" || kind == "campart") {
        PaintShape(b, RoundRectShape(cx - s, cy - s * 0.6f, 2 * s, s * 1.3f, s * 0.2f), Solid(ink));
        PaintShape(b, CircleShape(cx, cy + s * 0.05f, s * 0.45f), Solid(kFaceBottom));
        if (kind == "camera")
            PaintShape(b, RoundRectShape(cx + s * 0.5f, cy - s * 1.1f, s * 0.5f, s * 0.5f, 1),
                       Solid(0x6FCF97));
    } else if (kind == "code") {
        for (float d : {-0.35f, 0.35f}) {
            PaintShape(b, RoundRectShape(cx + d * s - s * 0.1f, cy - s, s * 0.2f, 2 * s, 1),
                       Solid(ink));
            PaintShape(b, RoundRectShape(cx - s, cy + d * s - s * 0.1f, 2 * s, s * 0.2f, 1),
                       Solid(ink));
        }
    } else if (kind == "onekey") {
        PaintShape(b, RoundRectShape(cx - s * 0.55f, cy - s, s * 1.1f, 2 * s, s * 0.25f),
                   Solid(ink));
        PaintShape(b, CircleShape(cx, cy + s * 0.7f, s * 0.15f), Solid(kFaceBottom));
    } else if (kind.size() == 2 && kind[0] == 'd' && kind[1] >= '0' && kind[1] <= '9') {
        Number(b, kind[1] - '0', ink);
    } else if (kind == "back") {
        PaintShape(b,
                   PolygonShape({{cx - s, cy},
                                 {cx, cy - s},
                                 {cx, cy - s * 0.4f},
                                 {cx + s, cy - s * 0.4f},
                                 {cx + s, cy + s * 0.4f},
                                 {cx, cy + s * 0.4f},
                                 {cx, cy + s}}),
                   Solid(ink));
    }
}

// Strokes of a few letters in a unit box (x right, y down), drawn as thick bars.
struct Stroke {
    float x0, y0, x1, y1;
};
std::vector<Stroke> LetterStrokes(char c) {
    switch (c) {
    case 'k':
        return {
            {0.15f, 0.05f, 0.15f, 0.95f}, {0.15f, 0.62f, 0.8f, 0.3f}, {0.35f, 0.52f, 0.8f, 0.95f}};
    case 'm':
        return {{0.1f, 0.35f, 0.1f, 0.95f},
                {0.1f, 0.4f, 0.5f, 0.35f},
                {0.5f, 0.35f, 0.5f, 0.95f},
                {0.5f, 0.4f, 0.9f, 0.35f},
                {0.9f, 0.35f, 0.9f, 0.95f}};
    case 'W':
        return {{0.05f, 0.05f, 0.28f, 0.95f},
                {0.28f, 0.95f, 0.5f, 0.35f},
                {0.5f, 0.35f, 0.72f, 0.95f},
                {0.72f, 0.95f, 0.95f, 0.05f}};
    case 'E':
        return {{0.2f, 0.05f, 0.2f, 0.95f},
                {0.2f, 0.08f, 0.85f, 0.08f},
                {0.2f, 0.5f, 0.75f, 0.5f},
                {0.2f, 0.92f, 0.85f, 0.92f}};
    case 'N':
        return {{0.2f, 0.95f, 0.2f, 0.05f}, {0.2f, 0.05f, 0.8f, 0.95f}, {0.8f, 0.95f, 0.8f, 0.05f}};
    case 'S':
        return {{0.85f, 0.1f, 0.2f, 0.1f},
                {0.2f, 0.1f, 0.2f, 0.5f},
                {0.2f, 0.5f, 0.8f, 0.5f},
                {0.8f, 0.5f, 0.8f, 0.9f},
                {0.8f, 0.9f, 0.15f, 0.9f}};
    case 'G':
        return {{0.85f, 0.1f, 0.2f, 0.1f},
                {0.2f, 0.1f, 0.2f, 0.9f},
                {0.2f, 0.9f, 0.8f, 0.9f},
                {0.8f, 0.9f, 0.8f, 0.55f},
                {0.8f, 0.55f, 0.5f, 0.55f}};
    case ':':
        return {{0.45f, 0.28f, 0.55f, 0.34f}, {0.45f, 0.68f, 0.55f, 0.74f}};
    case '-':
        return {{0.2f, 0.5f, 0.8f, 0.5f}};
    case '.':
        return {{0.4f, 0.85f, 0.6f, 0.9f}};
    default:
        return {};
    }
}

void Letter(KitBitmap* b, char c, float x, float y, float w, float h, uint32_t ink) {
    const float t = std::max(1.6f, std::min(w, h) * 0.14f);
    for (const Stroke& s : LetterStrokes(c)) {
        float ax = x + s.x0 * w, ay = y + s.y0 * h, bx = x + s.x1 * w, by = y + s.y1 * h;
        float dx = bx - ax, dy = by - ay, len = std::sqrt(dx * dx + dy * dy);
        if (len < 0.01f) {
            PaintShape(b, CircleShape(ax, ay, t * 0.7f), Solid(ink));
            continue;
        }
        float nx = -dy / len * t / 2, ny = dx / len * t / 2;
        float ex = dx / len * t / 2, ey = dy / len * t / 2;
        PaintShape(b,
                   PolygonShape({{ax - ex + nx, ay - ey + ny},
                                 {bx + ex + nx, by + ey + ny},
                                 {bx + ex - nx, by + ey - ny},
                                 {ax - ex - nx, ay - ey - ny}}),
                   Solid(ink));
    }
}

// The car seen from above, pointing up, turned clockwise by `degrees`.
void Car(KitBitmap* b, float degrees, uint32_t body) {
    float w = float(b->w), h = float(b->h), cx = w / 2, cy = h / 2, s = std::min(w, h) * 0.45f;
    std::vector<KitPoint> outline = {{cx, cy - s},
                                     {cx + s * 0.7f, cy + s * 0.85f},
                                     {cx, cy + s * 0.45f},
                                     {cx - s * 0.7f, cy + s * 0.85f}};
    PaintShape(b, PolygonShape(Rotated(outline, cx, cy, degrees)), Solid(0xFFFFFF));
    std::vector<KitPoint> inner;
    for (KitPoint p : outline)
        inner.push_back({cx + (p.x - cx) * 0.72f, cy + (p.y - cy) * 0.72f + s * 0.04f});
    PaintShape(b, PolygonShape(Rotated(inner, cx, cy, degrees)), Solid(body));
}

// Main-map button marks.
void MapMark(KitBitmap* b, const std::string& kind, uint32_t ink) {
    float w = float(b->w), h = float(b->h), cx = w / 2, cy = h / 2, s = std::min(w, h) * 0.3f;
    auto bar = [&](float x0, float y0, float bw, float bh) {
        PaintShape(b, RoundRectShape(x0, y0, bw, bh, std::min(bw, bh) / 2), Solid(ink));
    };
    if (kind == "plus" || kind == "minus") {
        bar(cx - s, cy - s * 0.15f, 2 * s, s * 0.3f);
        if (kind == "plus") bar(cx - s * 0.15f, cy - s, s * 0.3f, 2 * s);
    } else if (kind == "tools") {
        for (float d : {-0.6f, 0.0f, 0.6f})
            bar(cx - s, cy + d * s - s * 0.12f, 2 * s, s * 0.24f);
    } else if (kind == "search") {
        PaintShape(b, AnyShape([=](float x, float y) {
                       float dx = x - (cx - s * 0.2f), dy = y - (cy - s * 0.2f);
                       float d2 = dx * dx + dy * dy;
                       return d2 <= s * s * 0.49f && d2 >= s * s * 0.2f;
                   }),
                   Solid(ink));
        PaintShape(b,
                   PolygonShape(Rotated({{cx + s * 0.3f, cy + s * 0.2f},
                                         {cx + s * 0.5f, cy + s * 0.2f},
                                         {cx + s * 0.5f, cy + s * 1.0f},
                                         {cx + s * 0.3f, cy + s * 1.0f}},
                                        cx + s * 0.4f, cy + s * 0.4f, -45)),
                   Solid(ink));
    } else if (kind == "route") {
        PaintShape(b, CircleShape(cx - s * 0.7f, cy + s * 0.7f, s * 0.28f), Solid(ink));
        PaintShape(b, CircleShape(cx + s * 0.7f, cy - s * 0.7f, s * 0.28f), Solid(0xF2C94C));
        PaintShape(b,
                   PolygonShape({{cx - s * 0.8f, cy + s * 0.55f},
                                 {cx + s * 0.55f, cy - s * 0.8f},
                                 {cx + s * 0.75f, cy - s * 0.6f},
                                 {cx - s * 0.6f, cy + s * 0.75f}}),
                   Solid(ink));
    } else if (kind == "repeat") {
        Mark(b, "speaker", ink);
        PaintShape(b, CircleShape(cx + s * 1.05f, cy - s * 0.8f, s * 0.25f), Solid(0xF2C94C));
    } else if (kind == "fold" || kind == "unfold") {
        float d = kind == "fold" ? 1.0f : -1.0f;
        PaintShape(b,
                   PolygonShape({{cx - d * s * 0.6f, cy - s},
                                 {cx + d * s * 0.6f, cy},
                                 {cx - d * s * 0.6f, cy + s}}),
                   Solid(ink));
    } else if (kind == "avoid") {
        PaintShape(b, CircleShape(cx, cy, s), Solid(0xE8453C));
        bar(cx - s * 0.65f, cy - s * 0.15f, s * 1.3f, s * 0.3f);
    } else if (kind == "alts") {
        for (float d : {-0.5f, 0.5f})
            PaintShape(b,
                       PolygonShape({{cx + d * s - s * 0.15f, cy + s},
                                     {cx + d * s + s * 0.15f, cy + s},
                                     {cx + d * s * 0.2f + s * 0.15f, cy - s},
                                     {cx + d * s * 0.2f - s * 0.15f, cy - s}}),
                       Solid(ink));
    } else if (kind == "nearby") {
        PaintShape(b, CircleShape(cx, cy - s * 0.2f, s * 0.7f), Solid(ink));
        PaintShape(
            b,
            PolygonShape(
                {{cx - s * 0.5f, cy + s * 0.1f}, {cx + s * 0.5f, cy + s * 0.1f}, {cx, cy + s}}),
            Solid(ink));
        PaintShape(b, CircleShape(cx, cy - s * 0.2f, s * 0.3f), Solid(kFaceBottom));
    } else if (kind == "hidepanel" || kind == "showpanel") {
        PaintShape(b, RoundRectShape(cx - s, cy - s * 0.8f, 2 * s, 1.6f * s, 2), Solid(ink));
        PaintShape(b, RoundRectShape(cx - s * 0.8f, cy - s * 0.6f, 0.8f * s, 1.2f * s, 1),
                   Solid(kind == "hidepanel" ? kFaceBottom : 0x6FCF97));
    } else if (kind == "details") {
        for (float d : {-0.6f, 0.0f, 0.6f}) {
            PaintShape(b, CircleShape(cx - s * 0.8f, cy + d * s, s * 0.14f), Solid(ink));
            bar(cx - s * 0.45f, cy + d * s - s * 0.1f, s * 1.45f, s * 0.2f);
        }
    }
}

// An arrow pointing up, turned clockwise by `degrees`.
void Arrow(KitBitmap* b, float degrees, uint32_t fill, uint32_t rim) {
    float w = float(b->w), h = float(b->h), cx = w / 2, cy = h / 2, s = std::min(w, h) * 0.46f;
    std::vector<KitPoint> outer = {{cx, cy - s},
                                   {cx + s * 0.75f, cy + s * 0.05f},
                                   {cx + s * 0.28f, cy + s * 0.05f},
                                   {cx + s * 0.28f, cy + s},
                                   {cx - s * 0.28f, cy + s},
                                   {cx - s * 0.28f, cy + s * 0.05f},
                                   {cx - s * 0.75f, cy + s * 0.05f}};
    PaintShape(b, PolygonShape(Rotated(outer, cx, cy, degrees)), Solid(rim));
    std::vector<KitPoint> inner;
    for (KitPoint p : outer)
        inner.push_back({cx + (p.x - cx) * 0.8f, cy + (p.y - cy) * 0.8f});
    PaintShape(b, PolygonShape(Rotated(inner, cx, cy, degrees)), Solid(fill));
}

void Compass(KitBitmap* b, int heading, int state) {
    float w = float(b->w), h = float(b->h), cx = w / 2, cy = h / 2, r = std::min(w, h) / 2 - 1;
    uint32_t top = state == 1 ? kPressedTop : kFaceTop,
             bottom = state == 1 ? kPressedBottom : kFaceBottom;
    PaintShape(b, CircleShape(cx, cy, r), Solid(state == 2 ? kFocus : kOutline));
    PaintShape(b, CircleShape(cx, cy, r - (state == 2 ? 3.0f : 1.5f)),
               VerticalGradient(0, h, top, bottom));
    float n = r * 0.72f;
    float deg = float(heading * 10);
    PaintShape(b,
               PolygonShape(
                   Rotated({{cx, cy - n}, {cx + n * 0.3f, cy}, {cx - n * 0.3f, cy}}, cx, cy, deg)),
               Solid(0xE8453C));
    PaintShape(b,
               PolygonShape(
                   Rotated({{cx, cy + n}, {cx + n * 0.3f, cy}, {cx - n * 0.3f, cy}}, cx, cy, deg)),
               Solid(0xF2F2F2));
}

void Number(KitBitmap* b, int value, uint32_t ink) {
    std::string text = std::to_string(value);
    float h = b->h * 0.5f, w = h * 0.55f, gap = w * 0.3f;
    float total = text.size() * w + (text.size() - 1) * gap;
    float x = (b->w - total) / 2, y = (b->h - h) / 2;
    for (char c : text) {
        PaintDigit(b, c - '0', x, y, w, h, ink);
        x += w + gap;
    }
}

void Icon(KitBitmap* b, int kind) {
    // Information, notice, warning and (index 3) the question icon. Icon 1 stands beside every
    // OK box, failures among them ("连接失败..."), so it tells of nothing gone well: a neutral
    // speech bubble, not a success tick.
    static const uint32_t kColours[4] = {0x2F80ED, 0x56718C, 0xF2994A, 0x6C5CE7};
    float w = float(b->w), h = float(b->h), cx = w / 2, cy = h / 2, r = std::min(w, h) / 2 - 1;
    uint32_t c = kColours[kind & 3];
    if (kind == 2) {
        PaintShape(b, PolygonShape({{cx, 1}, {w - 1, h - 2}, {1, h - 2}}), Solid(c));
    } else if (kind == 1) {
        PaintShape(b, RoundRectShape(1, 3, w - 2, h * 0.68f, r * 0.45f), Solid(c));
        PaintShape(b,
                   PolygonShape({{w * 0.28f, h * 0.6f}, {w * 0.5f, h * 0.6f}, {w * 0.24f, h - 3}}),
                   Solid(c));
    } else {
        PaintShape(b, CircleShape(cx, cy, r), Solid(c));
    }
    float t = r * 0.18f;
    if (kind == 1) {
        for (int dot = -1; dot <= 1; ++dot)
            PaintShape(b, CircleShape(cx + float(dot) * r * 0.5f, 3 + h * 0.34f, t * 1.2f),
                       Solid(kInk));
    } else if (kind == 3) {
        // "?": the upper ring, its tail and the dot.
        float ro = r * 0.5f, ri = r * 0.5f - 2.2f * t, qy = cy - r * 0.2f;
        PaintShape(b, AnyShape([=](float x, float y) {
                       float dx = x - cx, dy = y - qy, d2 = dx * dx + dy * dy;
                       return d2 <= ro * ro && d2 >= ri * ri && (dy < 0 || dx > 0);
                   }),
                   Solid(kInk));
        PaintShape(b, RoundRectShape(cx - t, qy + ri, 2 * t, r * 0.3f, t), Solid(kInk));
        PaintShape(b, CircleShape(cx, cy + r * 0.55f, t * 1.1f), Solid(kInk));
    } else {
        // The bar and dot of "i" and "!": the dot above for information, below for warning.
        float dotY = kind == 0 ? cy - r * 0.45f : cy + r * 0.5f;
        float barY = kind == 0 ? cy - r * 0.2f : cy - r * 0.45f;
        PaintShape(b, RoundRectShape(cx - t, barY, 2 * t, r * 0.8f, t), Solid(kInk));
        PaintShape(b, CircleShape(cx, dotY, t * 1.1f), Solid(kInk));
    }
}

void Background(KitBitmap* b, uint32_t top, uint32_t bottom) {
    float h = float(b->h);
    PaintShape(b, WholeShape(), VerticalGradient(0, h, top, bottom));
    // Faint diagonal road lines: texture without distraction.
    for (int i = -4; i < 12; ++i) {
        float x0 = b->w * i / 8.0f;
        PaintShape(b,
                   PolygonShape({{x0, h}, {x0 + 6, h}, {x0 + 6 + h * 0.6f, 0}, {x0 + h * 0.6f, 0}}),
                   [top, bottom, h](float, float y) {
                       return MixRgb(MixRgb(top, bottom, y / h), 0xFFFFFF, 0.04f);
                   });
    }
}

KitTextPainter s_TextPainter = nullptr;

// The words on the buttons' pictures.
const std::map<std::string, const char*> kWords = {{"settings", "设置"},
                                                   {"logout", "注销"},
                                                   {"change", "修改号码"},
                                                   {"delete", "删除"},
                                                   {"restore", "恢复默认"},
                                                   {"user", "用户号码"},
                                                   {"service", "服务号码"},
                                                   {"servicetitle", "服务号码设置"},
                                                   // The point-on-map screens.
                                                   {"navhere", "到这里去"},
                                                   {"setstart", "设为起点"},
                                                   {"options", "选项"},
                                                   {"save", "收藏"},
                                                   {"via", "经由"},
                                                   {"viazoom", "放大经由"},
                                                   {"avoid", "回避"},
                                                   {"around", "周边"},
                                                   {"prev", "上一个"},
                                                   {"next", "下一个"},
                                                   {"prevrow", "上一行"},
                                                   {"nextrow", "下一行"},
                                                   {"mainmap", "地图"},
                                                   {"confirm", "确定"},
                                                   {"tools", "工具"},
                                                   {"search", "查找"},
                                                   {"routemenu", "路线"}};

// A word centred in the bitmap, `share` of its height high; a bar where the font is missing.
void WordLabel(KitBitmap* b, const std::string& word, uint32_t ink, float share) {
    const auto found = kWords.find(word);
    int32_t characters = 0;
    for (const char* c = found != kWords.end() ? found->second : ""; *c != 0; ++c)
        characters += (uint8_t(*c) & 0xC0) != 0x80 ? 1 : 0;
    // The word keeps a margin of a tenth of the width on each side.
    const float w = float(b->w), h = float(b->h);
    const float pixels = std::min(h * share, w * 0.8f / float(std::max(characters, 1)));
    if (s_TextPainter != nullptr && found != kWords.end()) {
        const float width = s_TextPainter(nullptr, found->second, 0, 0, pixels, ink);
        if (width > 0) {
            s_TextPainter(b, found->second, std::max(0.0f, (w - width) / 2), (h - pixels) / 2,
                          pixels, ink);
            return;
        }
    }
    PaintShape(b, RoundRectShape(w * 0.25f, h / 2 - 4, w * 0.5f, 8, 4), Solid(ink));
}

// The notice's text: the kit's own words, as such a unit shows them before the map.
const char* const kNoticeLines[] = {"请遵守交通法规，注意行车安全。",
                                    "导航信息仅供参考，请以实际道路和交通标志为准。",
                                    "行车中请勿操作本机。"};

// The start-up picture: a road running to the horizon and a location pin.
void Splash(KitBitmap* b, bool notice) {
    float w = float(b->w), h = float(b->h), hz = h * 0.45f;
    PaintShape(b, WholeShape(), VerticalGradient(0, hz, 0x0E2A47, 0x3D7AB8));
    PaintShape(b, RowsShape([hz](float y) { return y >= hz; }),
               VerticalGradient(hz, h, 0x24313D, 0x121A22));
    PaintShape(b, PolygonShape({{w * 0.47f, hz}, {w * 0.53f, hz}, {w * 0.85f, h}, {w * 0.15f, h}}),
               VerticalGradient(hz, h, 0x3A4550, 0x505C68));
    for (int i = 0; i < 6; ++i) {
        float t0 = std::pow(i / 6.0f, 1.6f), t1 = std::pow((i + 0.5f) / 6.0f, 1.6f);
        float y0 = hz + (h - hz) * t0, y1 = hz + (h - hz) * t1;
        float half0 = 1 + 5 * t0, half1 = 1 + 5 * t1;
        PaintShape(b,
                   PolygonShape({{w / 2 - half0, y0},
                                 {w / 2 + half0, y0},
                                 {w / 2 + half1, y1},
                                 {w / 2 - half1, y1}}),
                   Solid(0xF2C94C));
    }
    float r = std::min(w, h) * 0.09f, cx = w / 2, cy = hz - r * 1.6f;
    PaintShape(b,
               PolygonShape({{cx - r * 0.85f, cy + r * 0.5f},
                             {cx + r * 0.85f, cy + r * 0.5f},
                             {cx, cy + r * 2.1f}}),
               Solid(0xE8453C));
    PaintShape(b, CircleShape(cx, cy, r), Solid(0xE8453C));
    PaintShape(b, CircleShape(cx, cy, r * 0.42f), Solid(0xFFFFFF));
    if (notice) {
        // The notice's panel lies between the screen's buttons and its bottom bar.
        const bool landscape = w > h;
        const float pw = w * 0.8f, top = h * (landscape ? 0.733f : 0.645f);
        const float ph = h * (landscape ? 0.875f : 0.91f) - top;
        PaintShape(b, RoundRectShape((w - pw) / 2, top, pw, ph, 10), Solid(0xF4F6F8));
        if (s_TextPainter != nullptr) {
            // The longest line (23 characters) fits the panel; the lines share its height.
            const float pixels = std::min(ph / 3.8f, (pw - 48) / 23.0f);
            bool drawn = true;
            for (int line = 0; line < 3 && drawn; ++line)
                drawn = s_TextPainter(b, kNoticeLines[line], (w - pw) / 2 + 24,
                                      top + ph * (0.06f + float(line) / 3.2f), pixels,
                                      KIT_NOTICE_TEXT_RGB) > 0;
            if (drawn) return;
            PaintShape(b, RoundRectShape((w - pw) / 2, top, pw, ph, 10), Solid(0xF4F6F8));
        }
        for (int line = 0; line < 3; ++line)
            PaintShape(b,
                       RoundRectShape((w - pw) / 2 + 24, top + ph * (0.15f + float(line) / 3.5f),
                                      pw - 48 - float(line) * 60, 8, 4),
                       Solid(0xA7B2BE));
    }
}

// A turning arrow on a wing of the shaped button, in the button's own pixels: three quarters
// of a ring open at the top, its head at the gap's right end pointing anticlockwise, or at the
// left end pointing clockwise.
void TurnMark(KitBitmap* b, float cx, float cy, bool clockwise, uint32_t ink) {
    const float kx = float(b->w) / SHAPED_BUTTON_WIDTH, ky = float(b->h) / SHAPED_BUTTON_HEIGHT;
    const float r = 13.0f, half = 2.6f, open = 40.0f; // degrees of the gap on each side of up
    PaintShape(b, AnyShape([=](float x, float y) {
                   const float dx = x / kx - cx, dy = y / ky - cy;
                   const float d = std::sqrt(dx * dx + dy * dy);
                   if (d < r - half || d > r + half) return false;
                   float a = std::atan2(dx, -dy) * 57.29578f; // clockwise from up
                   if (a < 0) a += 360.0f;
                   return a >= open && a <= 360.0f - open;
               }),
               Solid(ink));
    // The head at the end the turn runs into, along the ring's tangent there.
    const float end = (clockwise ? 360.0f - open : open) / 57.29578f;
    const float ex = cx + r * std::sin(end), ey = cy - r * std::cos(end);
    const float tx = (clockwise ? 1.0f : -1.0f) * std::cos(end),
                ty = (clockwise ? 1.0f : -1.0f) * std::sin(end);
    const float nx = std::sin(end), ny = -std::cos(end); // outwards
    const float len = 8.0f, wide = 6.5f;
    PaintShape(b,
               PolygonShape({{(ex + tx * len) * kx, (ey + ty * len) * ky},
                             {(ex + nx * wide) * kx, (ey + ny * wide) * ky},
                             {(ex - nx * wide) * kx, (ey - ny * wide) * ky}}),
               Solid(ink));
}

// A direction arrow of the shaped button's pad: a triangle pointing `degrees` clockwise from up.
void PadMark(KitBitmap* b, float cx, float cy, float degrees, uint32_t ink) {
    const float kx = float(b->w) / SHAPED_BUTTON_WIDTH, ky = float(b->h) / SHAPED_BUTTON_HEIGHT;
    const float s = 9.0f;
    std::vector<KitPoint> up = {{cx, cy - s}, {cx + s, cy + s * 0.6f}, {cx - s, cy + s * 0.6f}};
    for (KitPoint& p : up)
        p = {p.x * kx, p.y * ky};
    PaintShape(b, PolygonShape(Rotated(up, cx * kx, cy * ky, degrees)), Solid(ink));
}

// The shaped map button from the same description the program's zone mask is made of: each
// zone its own face, the pressed picture darker (the program takes the pressed zone from it).
void ShapedButton(KitBitmap* b, int state) {
    static const uint32_t faces[7] = {0,        0x4F7196, 0x4F7196, 0x5B86B0,
                                      0x4A7398, 0x56809F, 0x50789A};
    for (int32_t zone = 1; zone <= 6; ++zone) {
        uint32_t face = faces[zone];
        if (state == 1) face = MixRgb(face, 0x000000, 0.35f);
        if (state == 3) face = 0x8A929B;
        PaintShape(b, AnyShape([zone, b](float x, float y) {
                       return ShapedButtonZoneAt(x * SHAPED_BUTTON_WIDTH / b->w,
                                                 y * SHAPED_BUTTON_HEIGHT / b->h) == zone;
                   }),
                   Solid(face));
    }
    // What each zone does, inside the zone: the pad's four directions, the wings' turns (the
    // left wing turns the view anticlockwise, the right one clockwise).
    const uint32_t ink = state == 3 ? 0xC9CED3 : kInk;
    const float cx = SHAPED_BUTTON_WIDTH / 2.0f, cy = SHAPED_BUTTON_HEIGHT / 2.0f, d = 37.0f;
    PadMark(b, cx, cy - d, 0, ink);
    PadMark(b, cx + d, cy, 90, ink);
    PadMark(b, cx, cy + d, 180, ink);
    PadMark(b, cx - d, cy, 270, ink);
    TurnMark(b, 31.0f, cy, false, ink);
    TurnMark(b, SHAPED_BUTTON_WIDTH - 31.0f, cy, true, ink);
    if (state == 2)
        PaintShape(
            b, AnyShape([b](float x, float y) {
                float sx = x * SHAPED_BUTTON_WIDTH / b->w, sy = y * SHAPED_BUTTON_HEIGHT / b->h;
                return ShapedButtonZoneAt(sx, sy) != 0 &&
                       (ShapedButtonZoneAt(sx - 3, sy) == 0 ||
                        ShapedButtonZoneAt(sx + 3, sy) == 0 ||
                        ShapedButtonZoneAt(sx, sy - 3) == 0 || ShapedButtonZoneAt(sx, sy + 3) == 0);
            }),
            Solid(kFocus));
}

// The characters of the keyboards' keys, as the program types them (UTF-8).
std::string KeyCharacter(const std::string& keyboard, int key) {
    static const char* const kSymbols[26] = {"0", "1", "2", "3", "4", "5",  "6", "7", "8",
                                             "9", ".", ",", ";", "_", "\"", "+", "-", ":",
                                             "(", ")", "/", "@", "#", "*",  "%", "&"};
    if (key < 0 || key >= 26) return "";
    if (keyboard == "letters") return std::string(1, char('A' + key));
    return kSymbols[key];
}

// One line of text centred in the bitmap in the kit's font; false when there is no font.
constexpr float kTextMargin = 4; // pixels kept clear of text on each side of a picture

bool CentredText(KitBitmap* b, const std::string& utf8, float pixels, uint32_t rgb) {
    if (s_TextPainter == nullptr || utf8.empty()) return false;
    float width = s_TextPainter(nullptr, utf8.c_str(), 0, 0, pixels, rgb);
    if (width <= 0) return false;
    // A text wider than its picture is set smaller rather than cut at the picture's edges.
    const float room = float(b->w) - 2 * kTextMargin;
    if (width > room && room > 0) {
        pixels *= room / width;
        width = s_TextPainter(nullptr, utf8.c_str(), 0, 0, pixels, rgb);
    }
    return s_TextPainter(b, utf8.c_str(), (float(b->w) - width) / 2,
                         (float(b->h) - pixels) / 2 - pixels * 0.08f, pixels, rgb) > 0;
}

// Copies the painted (not transparent) pixels of part into b with part's corner at (x, y).
void Overlay(KitBitmap* b, const KitBitmap& part, int32_t x, int32_t y) {
    for (int32_t py = 0; py < part.h; ++py)
        for (int32_t px = 0; px < part.w; ++px) {
            const int32_t bx = x + px, by = y + py;
            const size_t from = (size_t(py) * part.w + px) * 3;
            if (part.px[from] == 32 || bx < 0 || by < 0 || bx >= b->w || by >= b->h) continue;
            std::copy_n(&part.px[from], 3, &b->px[(size_t(by) * b->w + bx) * 3]);
        }
}

// A text in the kit's font centred in a rectangle of b.
void TextIn(KitBitmap* b, const std::string& utf8, int32_t x, int32_t y, int32_t w, int32_t h,
            float pixels, uint32_t rgb) {
    if (w <= 0 || h <= 0) return;
    KitBitmap text;
    NewBitmap(&text, w, h);
    CentredText(&text, utf8, pixels, rgb);
    Overlay(b, text, x, y);
}

// The 2D scale of a map level as the program takes it from the card's style file: one band a
// level, the last level (14) the table's last band.
int32_t KitLevelScale(int32_t level) {
    static const std::vector<int32_t> bands = SampleStyle().scaleBands2d;
    if (level < 0 || bands.empty()) return 0;
    if (level >= 14) return bands.back();
    return level < int32_t(bands.size()) ? bands[size_t(level)] : bands.back();
}

// The scale a level's button shows: the bar's distance over the bar, both in the ink.
void ScaleMark(KitBitmap* b, int32_t level, uint32_t ink) {
    const KitScaleBar bar = KitScaleBarOf(KitLevelScale(level), KIT_SCALE_BAR_PIXELS);
    const float w = float(b->w), h = float(b->h);
    const float barY = h * 0.68f, tick = std::max(4.0f, h * 0.12f);
    if (bar.pixels > 0) {
        const float left = std::floor((w - float(bar.pixels)) / 2);
        PaintShape(b, RoundRectShape(left, barY, float(bar.pixels), 2.5f, 0.5f), Solid(ink));
        for (float x : {left, left + float(bar.pixels) - 2})
            PaintShape(b, RoundRectShape(x, barY - tick + 2.5f, 2, tick, 0.5f), Solid(ink));
    }
    KitBitmap text;
    NewBitmap(&text, b->w, int32_t(barY - 2));
    if (CentredText(&text, KitScaleBarText(bar.metres), std::min(h * 0.36f, 17.0f), ink))
        Overlay(b, text, 0, 0);
}

// The numbers of "A,B,C,...": a word that is no number ends them.
std::vector<int32_t> Numbers(const std::string& arg, std::string* rest) {
    std::vector<int32_t> out;
    size_t at = 0;
    while (at < arg.size()) {
        const size_t comma = std::min(arg.find(',', at), arg.size());
        int32_t v = 0;
        auto [end, error] = std::from_chars(arg.data() + at, arg.data() + comma, v);
        if (error != std::errc() || end != arg.data() + comma) break;
        out.push_back(v);
        at = comma + 1;
    }
    if (rest != nullptr) *rest = at < arg.size() ? arg.substr(at) : "";
    return out;
}

KitBitmap Draw(const std::string& kind, const Request& r) {
    KitBitmap b;
    NewBitmap(&b, r.w, r.h);
    float radius = std::min(r.w, r.h) * 0.22f;
    if (kind == "background") {
        Background(&b, 0x2B3E52, 0x16212C);
    } else if (kind == "titlebar" || kind == "bottombar") {
        bool title = kind == "titlebar";
        PaintShape(&b, WholeShape(),
                   VerticalGradient(0, float(r.h), title ? 0x456789 : 0x22364A,
                                    title ? 0x22364A : 0x456789));
        float line = title ? float(r.h) - 2 : 0;
        PaintShape(&b, RowsShape([line](float y) { return y >= line && y < line + 2; }),
                   Solid(0x6F93B8));
    } else if (kind == "button") {
        ButtonFace(&b, r.index % 4, radius);
        Mark(&b, r.arg, r.index % 4 == 3 ? 0xC9CED3 : kInk);
    } else if (kind == "key" || kind == "label") {
        // A key of a keyboard ("key:letters", "key:symbols", its character from the index) or
        // a button with a label ("label:TEXT"), four faces: the text in the kit's font.
        const int state = r.index % 4;
        ButtonFace(&b, state, std::min(radius, 10.0f));
        const std::string text = kind == "key" ? KeyCharacter(r.arg, r.index / 4) : r.arg;
        const float pixels =
            kind == "key" ? std::min(r.h * 0.5f, r.w * 0.55f) : std::min(r.h * 0.46f, 26.0f);
        if (!CentredText(&b, text, pixels, state == 3 ? 0xC9CED3 : kInk) && kind == "key" &&
            r.arg == "letters")
            Letter(&b, char('A' + r.index / 4), r.w * 0.3f, r.h * 0.25f, r.w * 0.4f, r.h * 0.5f,
                   state == 3 ? 0xC9CED3 : kInk);
    } else if (kind == "caption") {
        // Text alone, as a caption under a key.
        CentredText(&b, r.arg, std::min(r.h * 0.8f, 16.0f), r.index % 4 == 3 ? 0x8A929B : 0xFFFFFF);
    } else if (kind == "field") {
        // The text field: a light box; the program writes the text into it.
        const int state = r.index % 4;
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), 8),
                   Solid(state == 2 ? kFocus : kOutline));
        PaintShape(&b, RoundRectShape(2, 2, float(r.w) - 4, float(r.h) - 4, 6),
                   Solid(state == 1   ? 0xDCE8F4
                         : state == 3 ? 0xDCE3EA
                                      : 0xFFFFFF));
    } else if (kind == "plate") {
        PaintShape(&b, AnyShape([](float, float) { return true; }),
                   VerticalGradient(0, float(r.h), 0x2B3E52, 0x1B2836));
    } else if (kind == "codebox") {
        // A box the location code is written into in black: light, with the text field's rim.
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), 8), Solid(kOutline));
        PaintShape(&b, RoundRectShape(2, 2, float(r.w) - 4, float(r.h) - 4, 6), Solid(0xFFFFFF));
    } else if (kind == "platebackground") {
        // The screen background with a light plate for a black text ("platebackground:X,Y,W,H,
        // CX,CW,CAPTION": the plate at X, Y in the picture, W x H, and a caption of the plate
        // drawn as the screen's captions are, CW wide at CX).
        Background(&b, 0x2B3E52, 0x16212C);
        std::string caption;
        const std::vector<int32_t> n = Numbers(r.arg, &caption);
        if (n.size() >= 4) {
            PaintShape(&b, RoundRectShape(float(n[0]), float(n[1]), float(n[2]), float(n[3]), 8),
                       Solid(kOutline));
            PaintShape(&b,
                       RoundRectShape(float(n[0] + 2), float(n[1] + 2), float(n[2] - 4),
                                      float(n[3] - 4), 6),
                       Solid(0xFFFFFF));
        }
        if (n.size() >= 6 && !caption.empty() && n[5] > 0 && n[3] > 0) {
            KitBitmap face;
            NewBitmap(&face, n[5], n[3]);
            ButtonFace(&face, 0, std::min(face.w, face.h) * 0.22f);
            CentredText(&face, caption, std::min(face.h * 0.46f, 26.0f), kInk);
            Overlay(&b, face, n[4], n[1]);
        }
    } else if (kind == "greybutton") {
        // A button that shows it has nothing behind it: the disabled face in every state.
        ButtonFace(&b, 3, radius);
        Mark(&b, r.arg, 0xC9CED3);
    } else if (kind == "methodicon") {
        // The current method's icon of the method pop-up: letters, strokes, handwriting, other.
        static const char* const kTexts[4] = {"A", "一", "手", "#"};
        PaintShape(&b, CircleShape(r.w / 2.0f, r.h / 2.0f, r.w / 2.0f - 1), Solid(0x2F80ED));
        CentredText(&b, kTexts[r.index % 4], r.h * 0.55f, 0xFFFFFF);
    } else if (kind == "choicemark") {
        PaintShape(&b, CircleShape(r.w / 2.0f, r.h / 2.0f, r.w / 2.0f - 1), Solid(0x27AE60));
        Mark(&b, "check", 0xFFFFFF);
    } else if (kind == "titledpanel") {
        // A pop-up's plate with its title ("titledpanel:TEXT") in a band at the top.
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), 14), Solid(0x8395A7));
        PaintShape(&b, RoundRectShape(2, 2, float(r.w) - 4, float(r.h) - 4, 12),
                   VerticalGradient(0, float(r.h), 0xFAFBFC, 0xDCE3EA));
        KitBitmap band;
        NewBitmap(&band, r.w - 8, 40);
        PaintShape(&band, RoundRectShape(0, 0, float(band.w), 40, 10), Solid(0x34506E));
        CentredText(&band, r.arg, 22, 0xFFFFFF);
        Overlay(&b, band, 4, 4);
    } else if (kind == "nearbypicture") {
        // The nearby menus' picture of where the search looks ("nearbypicture:car:TEXT" or
        // "nearbypicture:cursor:TEXT"): the car mark or the map cursor on a round plate and the
        // words beside it, on a dark band; nothing in it looks like a field to type into.
        const size_t colon = r.arg.find(':');
        const std::string mark = r.arg.substr(0, colon);
        const std::string text = colon == std::string::npos ? "" : r.arg.substr(colon + 1);
        const float w = float(r.w), h = float(r.h);
        PaintShape(&b, RoundRectShape(0, 0, w, h, 14), Solid(0x6F93B8));
        PaintShape(&b, RoundRectShape(2, 2, w - 4, h - 4, 12),
                   VerticalGradient(0, h, 0x34506E, 0x22364A));
        const int32_t d = std::max(r.h - 16, 3);
        KitBitmap icon;
        NewBitmap(&icon, d, d);
        PaintShape(&icon, CircleShape(d / 2.0f, d / 2.0f, d / 2.0f - 1), Solid(0xF4F6F8));
        KitBitmap inner;
        NewBitmap(&inner, d * 2 / 3, d * 2 / 3);
        if (mark == "car") {
            Car(&inner, 0, SKIN_CAR_BODY_RGB);
        } else {
            const float c = inner.w / 2.0f, rr = c - 2;
            PaintShape(&inner, AnyShape([=](float x, float y) {
                const float d2 = (x - c) * (x - c) + (y - c) * (y - c);
                return d2 <= rr * rr && d2 >= (rr - 3) * (rr - 3);
            }),
                       Solid(0xE8453C));
            PaintShape(&inner, RoundRectShape(c - 1.5f, 2, 3, float(inner.h) - 4, 1),
                       Solid(0xE8453C));
            PaintShape(&inner, RoundRectShape(2, c - 1.5f, float(inner.w) - 4, 3, 1),
                       Solid(0xE8453C));
        }
        Overlay(&icon, inner, (d - inner.w) / 2, (d - inner.h) / 2);
        Overlay(&b, icon, 12, 8);
        TextIn(&b, text, 12 + d, 0, r.w - 24 - 2 * d, r.h, std::min(h * 0.42f, 28.0f), kInk);
    } else if (kind == "shapedbutton") {
        ShapedButton(&b, r.index % 4);
    } else if (kind == "altbutton") {
        // The alternative pair: a lighter face with the same marks.
        ButtonFace(&b, r.index % 4, radius);
        PaintShape(&b, RoundRectShape(4, 4, float(r.w) - 8, float(r.h) - 8, radius - 3),
                   Solid(r.index % 4 == 1   ? 0x2E7D4F
                         : r.index % 4 == 3 ? 0x7A8288
                                            : 0x3FA36B));
        Mark(&b, r.arg, kInk);
    } else if (kind == "track") {
        PaintShape(&b, RoundRectShape(float(r.w) / 2 - 5, 2, 10, float(r.h) - 4, 5),
                   Solid(0x1B2631));
    } else if (kind == "knob") {
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), float(r.h) / 2),
                   Solid(kOutline));
        PaintShape(&b, RoundRectShape(2, 2, float(r.w) - 4, float(r.h) - 4, float(r.h) / 2 - 2),
                   Solid(r.index == 1 ? 0x8A929B : 0xF5A623));
    } else if (kind == "htrack") {
        // A horizontal volume track: a groove from left to right, filled towards the right.
        const float w = float(r.w), h = float(r.h);
        PaintShape(&b, RoundRectShape(0, h / 2 - 7, w, 14, 7), Solid(0x1B2631));
        PaintShape(&b, PolygonShape({{4, h / 2 + 4}, {w - 4, h / 2 - 5}, {w - 4, h / 2 + 4}}),
                   Solid(0x5C6670));
    } else if (kind == "hknob") {
        // The volume knob: normal orange, focused with the focus rim, muted grey.
        const float w = float(r.w), h = float(r.h);
        PaintShape(&b, RoundRectShape(0, 0, w, h, 6),
                   Solid(r.arg == "focused" ? kFocus : kOutline));
        PaintShape(&b, RoundRectShape(3, 3, w - 6, h - 6, 4),
                   Solid(r.arg == "muted" ? 0x8A929B : 0xF5A623));
    } else if (kind == "darkfield" || kind == "captionfield") {
        // A dark box the program writes light text into; "captionfield:TEXT" names it at its
        // left.
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), 8), Solid(0x6F93B8));
        PaintShape(&b, RoundRectShape(2, 2, float(r.w) - 4, float(r.h) - 4, 6), Solid(0x1B2836));
        if (kind == "captionfield") {
            KitBitmap caption;
            NewBitmap(&caption, r.w / 3, r.h);
            CentredText(&caption, r.arg, std::min(r.h * 0.4f, 18.0f), 0xC9D6E3);
            for (int y = 0; y < caption.h; ++y)
                for (int x = 0; x < caption.w; ++x) {
                    const size_t from = (size_t(y) * caption.w + x) * 3;
                    const size_t to = (size_t(y) * b.w + x) * 3;
                    if (caption.px[from] != 32 || caption.px[from + 1] != 0 ||
                        caption.px[from + 2] != 0)
                        std::copy_n(&caption.px[from], 3, &b.px[to]);
                }
        }
    } else if (kind == "row") {
        // Row templates: normal, pressed, focused per style.
        int state = r.index % 3;
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), 6),
                   Solid(state == 2 ? kFocus : kOutline));
        PaintShape(&b, RoundRectShape(2, 2, float(r.w) - 4, float(r.h) - 4, 5),
                   VerticalGradient(0, float(r.h), state == 1 ? 0xC9D6E3 : 0xFAFBFC,
                                    state == 1 ? 0xAFC0D1 : 0xE3E9EF));
    } else if (kind == "marker") {
        // Row markers: normal, pressed, focused, disabled dots.
        int state = r.index % 4;
        uint32_t fill = state == 1   ? 0x243A52
                        : state == 2 ? kFocus
                        : state == 3 ? 0x8A929B
                                     : 0x4F7196;
        float d = std::min(r.w, r.h) * 0.6f;
        PaintShape(&b, CircleShape(float(r.w) / 2, float(r.h) / 2, d / 2), Solid(fill));
    } else if (kind == "placeicon") {
        // Place kinds from province (0) to village (5): a smaller dot for a smaller place.
        const float c = float(r.w) / 2, rim = c - 1 - float(r.index) * 1.5f;
        PaintShape(&b, CircleShape(c, c, rim), Solid(0x243A52));
        PaintShape(&b, CircleShape(c, c, rim - 3), Solid(0xFFFFFF));
        PaintShape(&b, CircleShape(c, c, rim - 7), Solid(r.index < 3 ? 0xC0392B : 0x1F6FB2));
    } else if (kind == "userpoint") {
        // An address-book marker: a tag whose tip is the entry's place; its number goes inside.
        const float w = float(r.w), h = float(r.h);
        PaintShape(&b, RoundRectShape(0, 0, w, h - 6, 5), Solid(0x1B4F8A));
        PaintShape(&b, PolygonShape({{w / 2 - 5, h - 7}, {w / 2 + 5, h - 7}, {w / 2, h}}),
                   Solid(0x1B4F8A));
        PaintShape(&b, RoundRectShape(2, 2, w - 4, h - 10, 4), Solid(0xFFFFFF));
    } else if (kind == "spinner") {
        // A busy indicator's frame: a ring whose bright quarter moves on clockwise frame by frame.
        const float cx = float(r.w) / 2, cy = float(r.h) / 2;
        const float outer = std::min(cx, cy), inner = outer * 0.55f;
        const int lit = r.index % 4;
        PaintShape(&b, AnyShape([=](float x, float y) {
            const float d = std::hypot(x - cx, y - cy);
            return d <= outer && d >= inner;
        }),
                   [=](float x, float y) {
                       // Quarter 0 is the upper right one; the frames go clockwise.
                       const float a = std::atan2(x - cx, cy - y); // 0 up, clockwise
                       const int q = int(std::floor((a < 0 ? a + 6.2831853f : a) / 1.5707963f)) % 4;
                       return q == lit ? 0xF5A623u : 0x5C6670u;
                   });
    } else if (kind == "busy") {
        // A route being planned: a dark plate with a road bending to a flag.
        const float w = float(r.w), h = float(r.h);
        PaintShape(&b, RoundRectShape(0, 0, w, h, 12), Solid(0x1A2836));
        PaintShape(&b, RoundRectShape(3, 3, w - 6, h - 6, 10), Solid(0x2E4A66));
        PaintShape(&b,
                   PolygonShape({{w * 0.2f, h * 0.8f},
                                 {w * 0.5f, h * 0.35f},
                                 {w * 0.56f, h * 0.42f},
                                 {w * 0.28f, h * 0.8f}}),
                   Solid(0xF2C94C));
        PaintShape(&b, RoundRectShape(w * 0.62f, h * 0.2f, 3, h * 0.6f, 1.5f), Solid(0xFFFFFF));
        PaintShape(
            &b,
            PolygonShape(
                {{w * 0.62f + 3, h * 0.2f}, {w * 0.82f, h * 0.3f}, {w * 0.62f + 3, h * 0.4f}}),
            Solid(0xE8453C));
    } else if (kind == "panel") {
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), 14), Solid(0x8395A7));
        PaintShape(&b, RoundRectShape(2, 2, float(r.w) - 4, float(r.h) - 4, 12),
                   VerticalGradient(0, float(r.h), 0xFAFBFC, 0xDCE3EA));
    } else if (kind == "icon") {
        Icon(&b, r.index);
    } else if (kind == "progressframe") {
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), float(r.h) / 2),
                   Solid(0xDCE3EA));
        PaintShape(&b, RoundRectShape(2, 2, float(r.w) - 4, float(r.h) - 4, float(r.h) / 2 - 2),
                   Solid(0x1B2631));
    } else if (kind == "progressfill") {
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), float(r.h) / 2),
                   VerticalGradient(0, float(r.h), 0x6FCF97, 0x219653));
    } else if (kind == "turnarrow") {
        Arrow(&b, float(r.index * 5), 0xFFFFFF, 0x1B4F8A);
    } else if (kind == "dirarrow") {
        // Arrow k points 2k degrees clockwise from east.
        Arrow(&b, float(90 + r.index * 2), 0xF2C94C, 0x3B3B3B);
    } else if (kind == "pastpoint") {
        // A previous destination's kind: 0 the start, 1 a via point, 3 the destination, drawn
        // as the route-point flags of those roles (2 stands for no kind: an avoid disc).
        static const int kRoles[4] = {0, 3, 2, 1};
        return Draw("routepoint", {r.w, r.h, kRoles[r.index & 3], r.arg, r.place});
    } else if (kind == "routepoint") {
        // A flag on a pole whose foot stands 4 pixels in from the left: start green, destination
        // red, avoid point a barred disc, via point blue.
        const float w = float(r.w), h = float(r.h);
        if (r.index == 2) {
            PaintShape(&b, CircleShape(w / 2, h / 2, w / 2 - 1), Solid(0xFFFFFF));
            PaintShape(&b, CircleShape(w / 2, h / 2, w / 2 - 3), Solid(0xC0392B));
            PaintShape(&b, RoundRectShape(5, h / 2 - 2.5f, w - 10, 5, 1), Solid(0xFFFFFF));
        } else {
            static const uint32_t kFlags[4] = {0x27AE60, 0xC0392B, 0, 0x2F80ED};
            PaintShape(&b, RoundRectShape(3, 1, 2.5f, h - 1, 1), Solid(0x1A2836));
            PaintShape(&b, PolygonShape({{5, 1}, {w - 1, h * 0.22f}, {5, h * 0.45f}}),
                       Solid(kFlags[r.index & 3]));
        }
    } else if (kind == "maneuvermark") {
        // A pin over the manoeuvre point: kind 4 orange, kind 5 violet, others blue.
        static const uint32_t kFaces[3] = {0xF2994A, 0x9B51E0, 0x2F80ED};
        const float w = float(r.w), h = float(r.h), c = w / 2;
        PaintShape(&b, PolygonShape({{c - w * 0.3f, h * 0.5f}, {c + w * 0.3f, h * 0.5f}, {c, h}}),
                   Solid(0x1A2836));
        PaintShape(&b, CircleShape(c, h * 0.38f, c - 1), Solid(0x1A2836));
        PaintShape(&b, CircleShape(c, h * 0.38f, c - 3), Solid(kFaces[std::clamp(r.index, 0, 2)]));
        PaintShape(&b, CircleShape(c, h * 0.38f, c * 0.35f), Solid(0xFFFFFF));
    } else if (kind == "bandicon") {
        // Five bars filled up to the band; the second set is green.
        const uint32_t ink = r.index < 5 ? 0xF2C94C : 0x6FCF97;
        const int band = r.index % 5;
        const float w = float(r.w), h = float(r.h), bw = (w - 2) / 5;
        for (int i = 0; i < 5; ++i) {
            const float bh = (h - 2) * float(i + 1) / 5;
            PaintShape(&b, RoundRectShape(1 + bw * float(i), h - 1 - bh, bw - 1, bh, 1),
                       Solid(i <= band ? ink : 0x5C6670));
        }
    } else if (kind == "cameraicon") {
        // 0..2 types 1, 3, 4 without a limit; 3..66 a limit band of types 1..4; 67 the generic
        // camera; 68..75 types 6..13. A limit stands on the icon as a speed sign.
        static const uint32_t kTypes[14] = {0,        0xC0392B, 0x2F80ED, 0x27AE60, 0x9B51E0,
                                            0x1A2836, 0x16A085, 0xD35400, 0x8E44AD, 0x2C3E50,
                                            0x7F8C8D, 0xB7950B, 0x1F618D, 0x922B21};
        const float w = float(r.w), h = float(r.h);
        int type = 5, limit = 0;
        if (r.index <= 2) {
            type = r.index == 0 ? 1 : r.index + 2;
        } else if (r.index <= 66) {
            type = (r.index - 3) / 16 + 1;
            limit = ((r.index - 3) % 16 + 1) * 10;
        } else if (r.index >= 68) {
            type = r.index - 62;
        }
        PaintShape(&b, RoundRectShape(0, 0, w, h, 8), Solid(0xFFFFFF));
        PaintShape(&b, RoundRectShape(2, 2, w - 4, h - 4, 6), Solid(kTypes[type]));
        if (limit > 0) {
            PaintShape(&b, CircleShape(w / 2, h / 2, w * 0.42f), Solid(0xE8453C));
            PaintShape(&b, CircleShape(w / 2, h / 2, w * 0.34f), Solid(0xFFFFFF));
            Number(&b, limit, 0x1A1A1A);
        } else {
            // A camera body with its lens.
            PaintShape(&b, RoundRectShape(w * 0.2f, h * 0.35f, w * 0.6f, h * 0.36f, 3),
                       Solid(0xFFFFFF));
            PaintShape(&b, CircleShape(w * 0.5f, h * 0.53f, w * 0.12f), Solid(kTypes[type]));
            PaintShape(&b, RoundRectShape(w * 0.3f, h * 0.27f, w * 0.16f, h * 0.1f, 1),
                       Solid(0xFFFFFF));
        }
    } else if (kind == "iconof") {
        Icon(&b, r.arg.empty() ? 0 : std::stoi(r.arg));
    } else if (kind == "reminder") {
        // A panel with a calendar: the backup tip's green, the yearly update's blue; the lines
        // stand for its text.
        const float w = float(r.w), h = float(r.h);
        const uint32_t face = r.index % 2 == 0 ? 0x27AE60 : 0x2F80ED;
        PaintShape(&b, RoundRectShape(0, 0, w, h, 14), Solid(0x8395A7));
        PaintShape(&b, RoundRectShape(2, 2, w - 4, h - 4, 12),
                   VerticalGradient(0, h, 0xFAFBFC, 0xDCE3EA));
        PaintShape(&b, RoundRectShape(20, 20, 56, 56, 6), Solid(face));
        PaintShape(&b, RoundRectShape(26, 36, 44, 34, 3), Solid(0xFFFFFF));
        for (int line = 0; line < 3; ++line)
            PaintShape(&b, RoundRectShape(96, 26 + line * 22.0f, w - 130 - line * 40.0f, 8, 4),
                       Solid(0x8A939C));
    } else if (kind == "detailrow") {
        // A row of the route details: a dark plate; the selected row ("sel") gets a warm rim;
        // pressed darker, focused with the focus rim, disabled flat grey. A row's place ("place")
        // shows the normal look.
        const int state = r.arg == "place" ? 0 : r.index % 4;
        const bool selected = r.arg == "sel";
        const float w = float(r.w), h = float(r.h);
        const uint32_t rim = state == 2 ? kFocus : selected ? 0xF2994A : 0x0E1A26;
        PaintShape(&b, RoundRectShape(0, 0, w, h, 8), Solid(rim));
        const uint32_t face = state == 3   ? 0x3A4651
                              : state == 1 ? 0x16283A
                              : selected   ? 0x2E4A66
                                           : 0x1F3347;
        PaintShape(&b, RoundRectShape(3, 3, w - 6, h - 6, 6),
                   VerticalGradient(0, h, MixRgb(face, 0xFFFFFF, 0.1f), face));
    } else if (kind == "rowbutton") {
        // The pressable part of a row: clear, a dark veil while pressed, a thin rim focused; its
        // place ("place") the clear look.
        const int state = r.arg == "place" ? 0 : r.index % 4;
        const float w = float(r.w), h = float(r.h);
        if (state == 1)
            PaintShape(&b, RoundRectShape(0, 0, w, h, 6), Solid(0x0A121A));
        else if (state == 2)
            PaintShape(&b,
                       BothShape(RoundRectShape(0, 0, w, h, 6), AnyShape([w, h](float x, float y) {
                                     return x < 2 || y < 2 || x > w - 2 || y > h - 2;
                                 })),
                       Solid(kFocus));
        if (state == 1)
            for (size_t i = 0; i + 2 < b.px.size(); i += 3)
                if (b.px[i] != 0) b.px[i] = 12; // a veil the text shows through
    } else if (kind == "rowstate") {
        // The mark left of a row button: a chevron, bright when focused, grey when disabled.
        const int state = r.index % 4;
        const float w = float(r.w), h = float(r.h);
        const uint32_t ink = state == 2 ? kFocus : state == 3 ? 0x5C6670 : 0xDCE3EA;
        PaintShape(
            &b, PolygonShape({{w * 0.3f, h * 0.2f}, {w * 0.75f, h * 0.5f}, {w * 0.3f, h * 0.8f}}),
            Solid(ink));
    } else if (kind == "routeitem") {
        // A row icon: route points as flags in discs (start green, via blue, destination red),
        // roads as arrows by sub-type on blue, other kinds a disc of their own colour.
        const float w = float(r.w), h = float(r.h), c = w / 2;
        const int i = r.arg.empty() ? r.index : std::stoi(r.arg);
        if (i <= 2) {
            static const uint32_t kPoints[3] = {0x27AE60, 0x2F80ED, 0xC0392B};
            PaintShape(&b, CircleShape(c, h / 2, c - 1), Solid(0xFFFFFF));
            PaintShape(&b, CircleShape(c, h / 2, c - 3), Solid(kPoints[i]));
            PaintShape(&b, RoundRectShape(w * 0.36f, h * 0.22f, 2.5f, h * 0.56f, 1),
                       Solid(0xFFFFFF));
            PaintShape(&b,
                       PolygonShape({{w * 0.36f + 2, h * 0.22f},
                                     {w * 0.74f, h * 0.33f},
                                     {w * 0.36f + 2, h * 0.46f}}),
                       Solid(0xFFFFFF));
        } else if (i <= 9) {
            // Sub-types 1..6: left, right, straight on, slight left, slight right, back; then
            // the default road straight on.
            static const float kTurns[7] = {-90, 90, 0, -45, 45, 180, 0};
            PaintShape(&b, RoundRectShape(0, 0, w, h, 6), Solid(0x1B4F8A));
            Arrow(&b, kTurns[i - 3], 0xFFFFFF, 0x1B4F8A);
        } else {
            static const uint32_t kKinds[6] = {0xF2994A, 0x9B51E0, 0x16A085,
                                               0x8E44AD, 0xD35400, 0x7F8C8D};
            PaintShape(&b, CircleShape(c, h / 2, c - 1), Solid(0xFFFFFF));
            PaintShape(&b, CircleShape(c, h / 2, c - 3), Solid(kKinds[std::clamp(i - 10, 0, 5)]));
            Number(&b, i - 9, kInk);
        }
    } else if (kind == "trafficmark") {
        // Traffic levels 0 congested (red), 1 slow (yellow), 2 free (green).
        static const uint32_t kLevels[3] = {0xE8453C, 0xF2C94C, 0x27AE60};
        const float w = float(r.w), h = float(r.h);
        PaintShape(&b, CircleShape(w / 2, h / 2, w / 2 - 1), Solid(0x0E1A26));
        PaintShape(&b, CircleShape(w / 2, h / 2, w / 2 - 3),
                   Solid(kLevels[std::clamp(r.index, 0, 2)]));
    } else if (kind == "checkbox") {
        const float w = float(r.w), h = float(r.h);
        PaintShape(&b, RoundRectShape(0, 0, w, h, 5), Solid(0x1A2836));
        PaintShape(&b, RoundRectShape(3, 3, w - 6, h - 6, 3), Solid(0xFFFFFF));
        if (r.arg == "on") Mark(&b, "check", 0x27AE60);
    } else if (kind == "checklabel") {
        // The words of a check box ("checklabel:TEXT") on a light pill beside it.
        const float w = float(r.w), h = float(r.h);
        PaintShape(&b, RoundRectShape(0, 0, w, h, h / 2), Solid(0xF4F6F8));
        CentredText(&b, r.arg, std::min(h * 0.6f, 20.0f), 0x1E2A36);
    } else if (kind == "radio" || kind == "switch") {
        // A radio button (a ring, a dot when on) or a slide switch (a knob right when on); the
        // focused state gets the focus ring, the disabled one is grey.
        const int state = r.index % 4;
        const bool on = r.arg == "on";
        const float w = float(r.w), h = float(r.h);
        const uint32_t rim = state == 2 ? kFocus : state == 3 ? 0x8A929B : 0x1A2836;
        const uint32_t live = state == 3 ? 0xB5BBC1 : 0x27AE60;
        if (kind == "radio") {
            const float c = std::min(w, h) / 2;
            PaintShape(&b, CircleShape(w / 2, h / 2, c - 1), Solid(rim));
            PaintShape(&b, CircleShape(w / 2, h / 2, c - 4),
                       Solid(state == 1 ? 0xC9D6E3 : 0xFFFFFF));
            if (on) PaintShape(&b, CircleShape(w / 2, h / 2, c * 0.45f), Solid(live));
        } else {
            PaintShape(&b, RoundRectShape(0, 0, w, h, h / 2), Solid(rim));
            PaintShape(&b, RoundRectShape(3, 3, w - 6, h - 6, h / 2 - 3),
                       Solid(on ? live : 0xDCE3EA));
            PaintShape(&b, CircleShape(on ? w - h / 2 : h / 2, h / 2, h / 2 - 5), Solid(0xFFFFFF));
        }
    } else if (kind == "tick") {
        // A check box with the button states: focus rim, pressed face, grey when disabled.
        const int state = r.index % 4;
        const float w = float(r.w), h = float(r.h);
        PaintShape(&b, RoundRectShape(0, 0, w, h, 5),
                   Solid(state == 2   ? kFocus
                         : state == 3 ? 0x8A929B
                                      : 0x1A2836));
        PaintShape(&b, RoundRectShape(3, 3, w - 6, h - 6, 3),
                   Solid(state == 1   ? 0xC9D6E3
                         : state == 3 ? 0xDCE3EA
                                      : 0xFFFFFF));
        if (r.arg == "on") Mark(&b, "check", state == 3 ? 0x8A929B : 0x27AE60);
    } else if (kind == "pill") {
        // A light pill: the words of a choice ("pill:TEXT", greyed when disabled), or, as
        // "pill:provider", an empty one the program writes into.
        const int state = r.index % 4;
        const float w = float(r.w), h = float(r.h);
        PaintShape(&b, RoundRectShape(0, 0, w, h, h / 2),
                   Solid(state == 2   ? kFocus
                         : state == 1 ? 0xC9D6E3
                                      : 0xF4F6F8));
        PaintShape(&b, RoundRectShape(2, 2, w - 4, h - 4, h / 2 - 2),
                   Solid(state == 3 ? 0xDCE3EA : 0xF4F6F8));
        if (r.arg != "provider")
            TextIn(&b, r.arg, int32_t(h / 3), 0, r.w - int32_t(2 * h / 3), r.h,
                   std::min(h * 0.5f, 24.0f), state == 3 ? 0x8A939C : 0x1E2A36);
    } else if (kind == "arrowbutton") {
        // Previous (arg "left") or next ("right") as a button.
        ButtonFace(&b, r.index % 4, radius);
        Arrow(&b, r.arg == "left" ? -90.0f : 90.0f, r.index % 4 == 3 ? 0xC9CED3 : kInk, 0x1B4F8A);
    } else if (kind == "fmentry") {
        // A station entry of the FM panel: a button face with a transmitter mast in its 56-pixel
        // head; the selected looks ("sel") are green.
        const int state = r.index % 4;
        const bool selected = r.arg == "sel";
        const float w = float(r.w), h = float(r.h);
        ButtonFace(&b, state, radius);
        if (selected && state != 3)
            PaintShape(&b, RoundRectShape(4, 4, w - 8, h - 8, radius - 3),
                       Solid(state == 1 ? 0x2E7D4F : 0x3FA36B));
        const uint32_t ink = state == 3 ? 0xC9CED3 : kInk;
        PaintShape(&b, PolygonShape({{28, 10}, {36, h - 8}, {20, h - 8}}), Solid(ink));
        PaintShape(&b, CircleShape(28, 10, 4), Solid(selected ? 0xF2C94C : ink));
    } else if (kind == "textbutton") {
        // A button whose label is a word of the one-key screens (a bar without the font).
        ButtonFace(&b, r.index % 4, radius);
        WordLabel(&b, r.arg, r.index % 4 == 3 ? 0xC9CED3 : kInk, 0.42f);
    } else if (kind == "wordlabel") {
        WordLabel(&b, r.arg, kInk, 0.5f);
    } else if (kind == "texttitle") {
        // A title bar with its title ("texttitle:TEXT") in the kit's font.
        PaintShape(&b, WholeShape(), VerticalGradient(0, float(r.h), 0x456789, 0x22364A));
        PaintShape(&b, RowsShape([&r](float y) { return y >= float(r.h) - 2; }), Solid(0x6F93B8));
        CentredText(&b, r.arg, std::min(r.h * 0.5f, 26.0f), 0xFFFFFF);
    } else if (kind == "darkrow") {
        // Row templates of the lists that write white names: normal, pressed, focused.
        const int state = r.index % 3;
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), 6),
                   Solid(state == 2 ? kFocus : 0x6F93B8));
        PaintShape(&b, RoundRectShape(2, 2, float(r.w) - 4, float(r.h) - 4, 5),
                   VerticalGradient(0, float(r.h), state == 1 ? 0x1B2836 : 0x34506E,
                                    state == 1 ? 0x101820 : 0x22364A));
    } else if (kind == "selrow") {
        // The chosen row of a list of options: the button face with a green inner plate.
        const int state = r.index % 4;
        ButtonFace(&b, state, radius);
        if (state != 3)
            PaintShape(&b, RoundRectShape(5, 5, float(r.w) - 10, float(r.h) - 10, radius - 4),
                       Solid(state == 1 ? 0x2E7D4F : 0x3FA36B));
    } else if (kind == "rowlabel") {
        // A row's text alone ("rowlabel:TEXT") over the row's face; greyed when disabled.
        CentredText(&b, r.arg, std::min(r.h * 0.5f, 24.0f), r.index % 4 == 3 ? 0x8A929B : kInk);
    } else if (kind == "captions") {
        // Captions one above the other ("captions:A|B|C"), each centred in its equal band, on
        // the transparent key: the fields they name stand beside them.
        std::vector<std::string> words;
        for (size_t at = 0; at <= r.arg.size();) {
            const size_t bar = std::min(r.arg.find('|', at), r.arg.size());
            words.push_back(r.arg.substr(at, bar - at));
            at = bar + 1;
        }
        const int band = r.h / int(std::max<size_t>(words.size(), 1));
        for (size_t k = 0; k < words.size() && band > 0; ++k)
            TextIn(&b, words[k], 0, int32_t(k) * band, r.w, band, std::min(band * 0.4f, 24.0f),
                   0xFFFFFF);
    } else if (kind == "wordtitle") {
        // A title bar with its title.
        PaintShape(&b, WholeShape(), VerticalGradient(0, float(r.h), 0x456789, 0x22364A));
        PaintShape(&b, RowsShape([&r](float y) { return y >= float(r.h) - 2; }), Solid(0x6F93B8));
        WordLabel(&b, r.arg, kInk, 0.5f);
    } else if (kind == "warnbackground") {
        // The screen's background with the warm band of a question about to be asked.
        Background(&b, 0x2B3E52, 0x16212C);
        const float h = float(b.h);
        PaintShape(&b, RowsShape([h](float y) { return y >= h * 0.5f; }), [h](float, float y) {
            return MixRgb(0x16212C, 0x7A2E24, (y - h * 0.5f) / (h * 0.5f));
        });
    } else if (kind == "textbg") {
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), 6), Solid(0x142434));
    } else if (kind == "cameramark") {
        PaintShape(&b, CircleShape(float(r.w) / 2, float(r.h) / 2, float(r.w) / 2 - 0.5f),
                   Solid(0x1A2836));
        PaintShape(&b, RoundRectShape(3, 5, float(r.w) - 6, float(r.h) - 9, 1.5f), Solid(0xF2C94C));
    } else if (kind == "placesymbol") {
        PaintShape(&b, CircleShape(float(r.w) / 2, float(r.h) / 2, float(r.w) / 2 - 1),
                   Solid(0x1A2836));
        PaintShape(&b, CircleShape(float(r.w) / 2, float(r.h) / 2, float(r.w) / 2 - 3),
                   Solid(0xF2C94C));
    } else if (kind == "headingbutton") {
        Compass(&b, r.index / 3, r.index % 3 == 1 ? 1 : r.index % 3 == 2 ? 2 : 0);
    } else if (kind == "scalebutton") {
        int state = r.index % 3 == 1 ? 1 : r.index % 3 == 2 ? 2 : 0;
        ButtonFace(&b, state, radius);
        ScaleMark(&b, r.index / 3, kInk);
    } else if (kind == "scalelevel") {
        // A quick-zoom button: the scale of its level ("scalelevel:LEVEL"), four faces.
        ButtonFace(&b, r.index % 4, radius);
        ScaleMark(&b, r.arg.empty() ? 0 : std::atoi(r.arg.c_str()),
                  r.index % 4 == 3 ? 0xC9CED3 : kInk);
    } else if (kind == "traffic") {
        // The traffic button: one colour per state and step of the cycles.
        static const uint32_t kLights[10] = {0x8A929B, 0x27AE60, 0xF2C94C, 0xE8453C, 0x2F80ED,
                                             0x56CCF2, 0x9B51E0, 0xF2994A, 0x219653, 0x4F4F4F};
        int step = r.arg.empty() ? 0 : std::stoi(r.arg);
        ButtonFace(&b, r.index % 4, radius);
        float s = std::min(r.w, r.h) * 0.3f;
        PaintShape(&b, RoundRectShape(r.w / 2.0f - s * 0.5f, r.h / 2.0f - s, s, 2 * s, s * 0.4f),
                   Solid(kLights[step % 10]));
    } else if (kind == "horizon") {
        bool night = r.arg == "night";
        float h = float(r.h);
        PaintShape(
            &b, WholeShape(),
            VerticalGradient(0, h, night ? 0x0B1026 : 0x6FA8DC, night ? 0x2B3A67 : 0xCFE2F3));
        // Hills whose outline repeats with the picture's width, so that the band wraps.
        float w = float(r.w);
        PaintShape(&b, AnyShape([w, h](float x, float y) {
            float ridge = h * (0.55f + 0.2f * std::sin(x / w * 6.2831853f * 3) +
                               0.1f * std::sin(x / w * 6.2831853f * 7));
            return y > ridge;
        }),
                   Solid(night ? 0x1C2B1C : 0x6A8F5A));
    } else if (kind == "gesture") {
        // Gestures 100..106 by day (0..6) and by night (7..13), then the not-recognised picture
        // by day and by night: a plate with the stroke drawn on it.
        const bool night = r.index >= 7 && r.index != 14;
        const int code = r.index < 14 ? r.index % 7 : -1;
        const float w = float(r.w), h = float(r.h), cx = w / 2, cy = h / 2;
        const uint32_t ink = night ? 0xF2C94C : 0x1F6FB2;
        PaintShape(&b, CircleShape(cx, cy, cx - 1), Solid(night ? 0x5C6670 : 0x8395A7));
        PaintShape(&b, CircleShape(cx, cy, cx - 4), Solid(night ? 0x24313D : 0xF7F9FB));
        const float s = std::min(w, h) * 0.3f;
        if (code == 0 || code == 1) {
            // A ring open at the top with the arrowhead of its turning sense.
            PaintShape(&b, AnyShape([=](float x, float y) {
                const float d = std::hypot(x - cx, y - cy);
                return d <= s && d >= s * 0.78f && !(y < cy && std::fabs(x - cx) < s * 0.25f);
            }),
                       Solid(ink));
            const float tipX = code == 0 ? cx - s * 0.25f : cx + s * 0.25f;
            const float back = code == 0 ? s * 0.45f : -s * 0.45f;
            PaintShape(&b,
                       PolygonShape({{tipX - back, cy - s - s * 0.3f},
                                     {tipX - back, cy - s * 0.48f},
                                     {tipX, cy - s * 0.89f}}),
                       Solid(ink));
        } else if (code == 2) {
            const float t = s * 0.16f;
            PaintShape(&b,
                       PolygonShape({{cx - s, cy},
                                     {cx - s * 0.3f, cy + s * 0.7f},
                                     {cx + s, cy - s * 0.8f},
                                     {cx + s, cy - s * 0.8f + 2 * t},
                                     {cx - s * 0.3f, cy + s * 0.7f + 2 * t},
                                     {cx - s, cy + 2 * t}}),
                       Solid(ink));
        } else if (code >= 3) {
            static const float kDegrees[4] = {90, 180, 270, 0}; // right, down, left, up
            KitBitmap arrow;
            NewBitmap(&arrow, int(s * 2), int(s * 2));
            Arrow(&arrow, kDegrees[code - 3], ink, night ? 0x24313D : 0xFFFFFF);
            Overlay(&b, arrow, int32_t(cx - s), int32_t(cy - s));
        } else {
            CentredText(&b, "?", h * 0.5f, ink);
        }
    } else if (kind == "plainlabel") {
        // A text on the normal face alone: a display that is never pressed.
        ButtonFace(&b, 0, std::min(radius, 10.0f));
        CentredText(&b, r.arg, std::min(r.h * 0.46f, 24.0f), kInk);
    } else if (kind == "satmark") {
        // A satellite of the sky plot: received green, not received grey.
        const float c = float(r.w) / 2;
        PaintShape(&b, CircleShape(c, c, c - 1), Solid(0xFFFFFF));
        PaintShape(&b, CircleShape(c, c, c - 3), Solid(r.arg == "on" ? 0x27AE60 : 0x8A929B));
    } else if (kind == "skyplot") {
        // The GPS status screen's background: the sky's rings around the zenith (235, 195) with
        // the horizon at 135 pixels, on the menu background ("skyplot:TOP", the picture's top).
        Background(&b, 0x2B3E52, 0x16212C);
        const float zx = 235, zy = 195 - float(r.arg.empty() ? 0 : std::stoi(r.arg));
        for (float ring : {135.0f, 90.0f, 45.0f})
            PaintShape(&b, AnyShape([=](float x, float y) {
                const float d = std::hypot(x - zx, y - zy);
                return d <= ring && d >= ring - 2;
            }),
                       Solid(0x6F93B8));
        PaintShape(&b, AnyShape([=](float x, float y) {
            return (std::fabs(x - zx) < 1 && std::fabs(y - zy) < 135) ||
                   (std::fabs(y - zy) < 1 && std::fabs(x - zx) < 135);
        }),
                   Solid(0x6F93B8));
    } else if (kind == "mapbutton") {
        ButtonFace(&b, r.index % 4, radius);
        MapMark(&b, r.arg, r.index % 4 == 3 ? 0xC9CED3 : kInk);
    } else if (kind == "car") {
        Car(&b, float(r.index * 5), SKIN_CAR_BODY_RGB);
    } else if (kind == "car3d") {
        Car(&b, 0, SKIN_CAR_BODY_RGB);
        PaintShape(&b, RoundRectShape(r.w * 0.25f, r.h * 0.86f, r.w * 0.5f, r.h * 0.1f, 2),
                   Solid(0x1A2836));
    } else if (kind == "cursor" || kind == "cursor3d") {
        float c = r.w / 2.0f, rr = c - 2;
        PaintShape(&b, AnyShape([=](float x, float y) {
            float d2 = (x - c) * (x - c) + (y - c) * (y - c);
            return d2 <= rr * rr && d2 >= (rr - 3) * (rr - 3);
        }),
                   Solid(0xE8453C));
        PaintShape(&b, RoundRectShape(c - 1.5f, 2, 3, float(r.h) - 4, 1), Solid(0xE8453C));
        PaintShape(&b, RoundRectShape(2, c - 1.5f, float(r.w) - 4, 3, 1), Solid(0xE8453C));
    } else if (kind == "drmark") {
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), 10), Solid(0x1A2836));
        PaintShape(&b, RoundRectShape(3, 3, float(r.w) - 6, float(r.h) - 6, 8), Solid(0xF2994A));
    } else if (kind == "digit") {
        // Sets: 0 distance, 1 box, 2 time, 3 clock, 4 satellites, 5 night clock.
        static const uint32_t kInks[6] = {0xFFFFFF, 0xFFFFFF, 0xF2C94C,
                                          0x1A2836, 0xFFFFFF, 0xD8E1EA};
        int set = std::clamp(r.index / 10, 0, 5);
        PaintDigit(&b, r.index % 10, r.w * 0.12f, r.h * 0.08f, r.w * 0.76f, r.h * 0.84f,
                   kInks[set]);
    } else if (kind == "field") {
        // The inset well under digits, an icon or a text of the guidance displays.
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), 6), Solid(0x142434));
    } else if (kind == "panelbg" || kind == "boxbg" || kind == "facilityrow" ||
               kind == "roadline") {
        uint32_t fill = kind == "roadline" ? 0x243A52 : 0x1F3347;
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), 10), Solid(0x0E1A26));
        PaintShape(&b, RoundRectShape(2, 2, float(r.w) - 4, float(r.h) - 4, 8),
                   VerticalGradient(0, float(r.h), MixRgb(fill, 0xFFFFFF, 0.12f), fill));
    } else if (kind == "letter") {
        uint32_t ink = r.arg.size() > 1 && r.arg[1] == 'd' ? 0x1A2836 : 0xFFFFFF;
        Letter(&b, r.arg.empty() ? ' ' : r.arg[0], 1, 2, float(r.w) - 2, float(r.h) - 4, ink);
    } else if (kind == "barpiece") {
        uint32_t c = r.arg == "bg" ? 0x0E1A26 : 0x6FCF97;
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), std::min(r.w, r.h) / 3.0f),
                   Solid(c));
    } else if (kind == "criterion") {
        // "criterion:K" draws criterion K; a run without K draws the criteria in the run's
        // order, whatever picture index it starts at (the guidance panel's run starts at 22).
        static const uint32_t kFaces[4] = {0x27AE60, 0x2F80ED, 0xF2994A, 0x9B51E0};
        const int c = (r.arg.empty() ? r.place : std::stoi(r.arg)) % 4;
        PaintShape(&b, CircleShape(r.w / 2.0f, r.h / 2.0f, r.w / 2.0f - 1), Solid(kFaces[c]));
        Number(&b, c + 1, kInk);
    } else if (kind == "facilityicon") {
        // Service area, toll station, exit, rest area: one colour each.
        static const uint32_t kFaces[4] = {0x27AE60, 0xE8453C, 0x2F80ED, 0xF2994A};
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), 6), Solid(kFaces[r.index % 4]));
        Number(&b, r.index % 4 + 1, kInk);
    } else if (kind == "turnicon") {
        // Codes 1..6: left, right, straight on, slight left, slight right, turn back; then the
        // default (straight on).
        static const float kTurns[7] = {-90, 90, 0, -45, 45, 180, 0};
        Arrow(&b, kTurns[std::clamp(r.index, 0, 6)], 0xFFFFFF, 0x1B4F8A);
    } else if (kind == "shield") {
        // Piece 0 left cap, 1 letter, 2 right cap; arg P provincial (yellow), N national (red).
        uint32_t face = r.arg == "N" ? 0xC0392B : 0xF2C94C;
        uint32_t ink = r.arg == "N" ? 0xFFFFFF : 0x1A1A1A;
        int piece = r.index % 3;
        float w = float(r.w), h = float(r.h);
        PaintShape(&b, AnyShape([=](float x, float y) {
            if (y < 1 || y > h - 1) return false;
            if (piece == 0)
                return (x - w) * (x - w) + (y - h / 2) * (y - h / 2) <=
                       (h / 2 - 1) * (h / 2 - 1) * 1.2f;
            if (piece == 2)
                return x * x + (y - h / 2) * (y - h / 2) <= (h / 2 - 1) * (h / 2 - 1) * 1.2f;
            return true;
        }),
                   Solid(face));
        if (piece == 1) Letter(&b, r.arg == "N" ? 'G' : 'S', 1, 3, w - 2, h - 6, ink);
    } else if (kind == "compass") {
        static const char kLetters[4] = {'W', 'E', 'N', 'S'};
        PaintShape(&b, RoundRectShape(0, 1, float(r.w), float(r.h) - 2, 2), Solid(0xC0392B));
        Letter(&b, kLetters[r.index % 4], 1, 3, float(r.w) - 2, float(r.h) - 6, 0xFFFFFF);
    } else if (kind == "roadbar" || kind == "tickerbg") {
        // Mid-tone faces: the bar's text is the scheme's first colour, dark by day and light
        // by night, and the faces stay apart from the map's land of either scheme.
        uint32_t fill = kind == "roadbar" ? 0x8FA4B8 : 0xB88F6A;
        PaintShape(&b, RoundRectShape(0, 0, float(r.w), float(r.h), r.h / 2.0f), Solid(0x34506E));
        PaintShape(&b, RoundRectShape(2, 2, float(r.w) - 4, float(r.h) - 4, r.h / 2.0f - 2),
                   VerticalGradient(0, float(r.h), MixRgb(fill, 0xFFFFFF, 0.3f), fill));
    } else if (kind == "fmicon") {
        // A radio mast: green when the city has stations, grey when it has none.
        uint32_t ink = r.arg == "on" ? 0x6FCF97 : 0x8A929B;
        float w = float(r.w), h = float(r.h);
        PaintShape(&b,
                   PolygonShape({{w / 2, h * 0.2f}, {w * 0.7f, h * 0.95f}, {w * 0.3f, h * 0.95f}}),
                   Solid(ink));
        PaintShape(&b, AnyShape([=](float x, float y) {
            float d = std::hypot(x - w / 2, y - h * 0.2f);
            return y < h * 0.45f &&
                   ((d > h * 0.22f && d < h * 0.3f) || (d > h * 0.4f && d < h * 0.48f));
        }),
                   Solid(ink));
    } else if (kind == "diagram" || kind == "sign") {
        // A junction diagram (roads of the kind's shape) or a direction sign, by day or by night.
        bool night = r.index >= 6;
        int k = r.index % 6;
        float w = float(r.w), h = float(r.h);
        if (kind == "diagram") {
            PaintShape(
                &b, WholeShape(),
                VerticalGradient(0, h, night ? 0x101820 : 0x9CC3E6, night ? 0x26323E : 0xDDE8D2));
            uint32_t road = night ? 0x505C68 : 0x6B737B;
            PaintShape(
                &b,
                PolygonShape(
                    {{w * 0.4f, h}, {w * 0.6f, h}, {w * 0.55f, h * 0.1f}, {w * 0.45f, h * 0.1f}}),
                Solid(road));
            float side = (k % 2 == 0) ? -1.0f : 1.0f;
            PaintShape(&b,
                       PolygonShape({{w * 0.55f, h * 0.55f},
                                     {w * 0.5f + side * w * 0.45f, h * (0.2f + 0.08f * k)},
                                     {w * 0.5f + side * w * 0.45f, h * (0.3f + 0.08f * k)},
                                     {w * 0.55f, h * 0.7f}}),
                       Solid(road));
            Arrow(&b, side * 30.0f, 0x27AE60, 0xFFFFFF);
        } else {
            uint32_t face = k < 3 ? 0x1B6E3A : 0x1B4F8A;
            if (night) face = MixRgb(face, 0x000000, 0.4f);
            PaintShape(&b, RoundRectShape(0, 0, w, h, 10), Solid(0xFFFFFF));
            PaintShape(&b, RoundRectShape(3, 3, w - 6, h - 6, 8), Solid(face));
            Number(&b, k + 1, 0xFFFFFF);
        }
    } else if (kind == "divider") {
        PaintShape(&b, WholeShape(), VerticalGradient(0, float(r.h), 0x0E1A26, 0x34506E));
    } else if (kind == "glyph") {
        uint32_t ink = r.arg == "B" ? 0x1A1A1A : r.arg == "C" ? 0xF2C94C : 0xFFFFFF;
        PaintDigit(&b, r.index % 10, r.w * 0.15f, r.h * 0.1f, r.w * 0.7f, r.h * 0.8f, ink);
    }
    return b;
}

const std::map<std::string, int> kColourNames = {
    {"TEXT", UI_COLOR_TEXT},
    {"TEXT_DISABLED", UI_COLOR_TEXT_DISABLED},
    {"BACKGROUND", UI_COLOR_BACKGROUND},
    {"TITLE_TEXT", UI_COLOR_TITLE_TEXT},
    {"HIGHLIGHT", UI_COLOR_HIGHLIGHT},
    {"PANEL", UI_COLOR_PANEL},
    {"PANEL_TEXT", UI_COLOR_PANEL_TEXT},
    {"PROGRESS_TEXT", UI_COLOR_PROGRESS_TEXT},
    {"TEXT_KIND1", UI_COLOR_TEXT_KIND1},
    {"TEXT_KIND3", UI_COLOR_TEXT_KIND3},
    {"MESSAGE_TEXT", UI_COLOR_MESSAGE_TEXT},
    {"TARGET_LINE", UI_COLOR_TARGET_LINE},
    {"TARGET_LABEL", UI_COLOR_TARGET_LABEL},
    {"BOX_TEXT", UI_COLOR_BOX_TEXT},
    {"FACILITY_NAME", UI_COLOR_FACILITY_NAME},
    {"FACILITY_DISTANCE", UI_COLOR_FACILITY_DISTANCE},
    {"MAP_NOTICE", UI_COLOR_MAP_NOTICE},
    {"OVERLAY_TEXT", UI_COLOR_OVERLAY_TEXT},
    {"OVERLAY_DISTANCE", UI_COLOR_OVERLAY_DISTANCE},
    {"SIGN_NAME", UI_COLOR_SIGN_NAME},
    {"INPUT_HINT", UI_COLOR_INPUT_HINT},
    {"INPUT_TEXT", UI_COLOR_INPUT_TEXT},
    {"SPEED_LIMIT_TEXT", UI_COLOR_SPEED_LIMIT_TEXT},
    {"CATEGORY_TEXT", UI_COLOR_CATEGORY_TEXT},
    {"QUESTION_TEXT", UI_COLOR_QUESTION_TEXT},
};

// The picture of an element line: "KIND[:TEXT]" and an optional "FIRST COUNT". A label's text
// may hold spaces, so the run's numbers are the line's last two words when both are numbers;
// a kind without a text is one word.
bool SplitElementPicture(const std::string& tail, std::string* kind, bool* part, int* first,
                         int* count) {
    std::vector<std::pair<size_t, size_t>> words; // begin, end
    for (size_t i = 0; i < tail.size();) {
        if (std::isspace(static_cast<unsigned char>(tail[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < tail.size() && !std::isspace(static_cast<unsigned char>(tail[end])))
            ++end;
        words.emplace_back(i, end);
        i = end;
    }
    auto number = [&](size_t k, int* out) {
        const char* b = tail.data() + words[k].first;
        const char* e = tail.data() + words[k].second;
        auto [at, error] = std::from_chars(b, e, *out);
        return error == std::errc() && at == e;
    };
    size_t end = words.size();
    int a = 0, b = 0;
    *part = end >= 3 && number(end - 2, &a) && number(end - 1, &b);
    if (*part) {
        *first = a;
        *count = b;
        end -= 2;
    }
    if (end == 0) return false;
    *kind = tail.substr(words[0].first, words[end - 1].second - words[0].first);
    return end == 1 || kind->find(':') != std::string::npos;
}

uint32_t PackPoint(int x, int y) {
    return uint32_t(uint16_t(int16_t(x))) | uint32_t(uint16_t(int16_t(y))) << 16;
}

} // namespace

int32_t KitColourIndex(const std::string& name) {
    const auto found = kColourNames.find(name);
    return found != kColourNames.end() ? found->second : -1;
}

void SetKitTextPainter(KitTextPainter painter) {
    s_TextPainter = painter;
}

int BuildSkinFromDescription(const std::string& text, const std::string& card,
                             uint32_t coordVariant) {
    return BuildSkinFromDescription(text, {{card, coordVariant}});
}

int BuildSkinFromDescription(const std::string& text, const std::vector<KitSkinOutput>& outputs) {
    MainResourceImage image;
    BeginMainResource(&image);
    std::vector<KitSkinEntry> entries;
    std::vector<KitColourScheme> schemes;
    // The coordinate file of each variant (1 landscape, 2 portrait): the pictures are the same.
    KitCoords variantCoords[3];
    // A request draws the same picture wherever it stands (the back and north buttons of every
    // screen): painted and packed once, stored at each place as before.
    std::map<std::string, std::vector<uint8_t>> packedOf;
    KitPackedPictures packedPictures;
    auto picture = [&](const std::string& kind, const Request& r) {
        const std::string key = kind + '\n' + std::to_string(r.w) + ' ' + std::to_string(r.h) +
                                ' ' + std::to_string(r.index) + ' ' + std::to_string(r.place) +
                                '\n' + r.arg;
        auto [at, fresh] = packedOf.try_emplace(key);
        if (fresh) at->second = PackBitmapOnce(&packedPictures, image, Draw(kind, r));
        return AppendPacked(&image, at->second);
    };
    std::vector<KitStartupPicture> startup(8);
    uint32_t variant = 0;
    int32_t skinW = 0, skinH = 0;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        std::istringstream in(line);
        std::string word;
        if (!(in >> word) || word[0] == '#') continue;
        bool ok = true;
        if (word == "skin") {
            std::string orientation;
            ok = bool(in >> orientation >> skinW >> skinH);
            variant = orientation == "portrait" ? 2 : 1;
            entries.push_back({variant, 0, std::vector<uint8_t>(SKIN_LAYOUT_BYTES, 0)});
            entries.push_back({variant, 1, std::vector<uint8_t>(SKIN_LAYOUT_TAIL_BYTES, 0)});
        } else if (word == "element") {
            std::string name, kind, tail;
            int x = 0, y = 0, w = 0, h = 0;
            ok = bool(in >> name >> x >> y >> w >> h) && !entries.empty();
            std::getline(in, tail);
            int32_t id = ok ? FindSkinElement(name.c_str()) : -1;
            ok = ok && id >= 0 && g_SkinMap[id].kind == SKIN_IN_LAYOUT && w > 0 && h > 0;
            // An optional "FIRST COUNT" draws only part of the run (a run of differing sizes).
            int first = 0, count = ok ? g_SkinMap[id].count : 0;
            bool part = false;
            ok = ok && SplitElementPicture(tail, &kind, &part, &first, &count);
            if (part) ok = ok && first >= 0 && count > 0 && first + count <= g_SkinMap[id].count;
            std::string arg;
            size_t colon = kind.find(':');
            if (colon != std::string::npos) {
                arg = kind.substr(colon + 1);
                kind = kind.substr(0, colon);
            }
            for (int i = first; ok && i < first + count; ++i) {
                // "rect": a place without a picture.
                uint32_t ref = kind == "rect" ? 0 : picture(kind, {w, h, i, arg, i - first});
                SkinPicture p{ref, int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
                PutSkinPicture(entries[entries.size() - 2].block.data(), id, i, p);
            }
        } else if (word == "keys") {
            // keys NAME X Y KEYW KEYH GAPX GAPY COLUMNS letters|symbols: the 26 keys of a
            // keyboard row by row, four faces each.
            std::string name, keyboard;
            int x = 0, y = 0, w = 0, h = 0, gx = 0, gy = 0, columns = 0;
            ok = bool(in >> name >> x >> y >> w >> h >> gx >> gy >> columns >> keyboard) &&
                 !entries.empty() && w > 0 && h > 0 && columns > 0 &&
                 (keyboard == "letters" || keyboard == "symbols");
            int32_t id = ok ? FindSkinElement(name.c_str()) : -1;
            ok =
                ok && id >= 0 && g_SkinMap[id].kind == SKIN_IN_LAYOUT && g_SkinMap[id].count >= 104;
            for (int key = 0; ok && key < 26; ++key) {
                const int kx = x + (key % columns) * (w + gx), ky = y + (key / columns) * (h + gy);
                for (int face = 0; face < 4; ++face) {
                    const uint32_t ref =
                        picture("key", {w, h, key * 4 + face, keyboard, key * 4 + face});
                    SkinPicture p{ref, int16_t(kx), int16_t(ky), int16_t(w), int16_t(h)};
                    PutSkinPicture(entries[entries.size() - 2].block.data(), id, key * 4 + face, p);
                }
            }
        } else if (word == "cache") {
            // The corner goes to the coordinate file, the size to the layout block.
            int index = 0, x = 0, y = 0, w = 0, h = 0;
            ok = bool(in >> index >> x >> y >> w >> h) && !entries.empty() && index >= 0 &&
                 index < g_SkinMap[SKIN_BUTTON_CACHE_SIZES].count;
            SkinPicture p{0, int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
            if (ok)
                PutSkinPicture(entries[entries.size() - 2].block.data(), SKIN_BUTTON_CACHE_SIZES,
                               index, p);
            if (ok && variant != 0) {
                KitCoords& coords = variantCoords[variant];
                uint32_t item = g_SkinMap[SKIN_BUTTON_CACHE_POINTS].place + uint32_t(index);
                if (coords.pointsA.empty()) coords.pointsA.push_back(0);
                if (coords.pointsB.size() < item) coords.pointsB.resize(item, 0);
                coords.pointsB[item - 1] = PackPoint(x, y);
            }
        } else if (word == "point") {
            std::string name;
            int x = 0, y = 0;
            ok = bool(in >> name >> x >> y);
            int32_t id = ok ? FindSkinElement(name.c_str()) : -1;
            ok = ok && id >= 0 && g_SkinMap[id].kind == SKIN_IN_POINTS;
            // An optional index names a point of a run.
            int index = 0;
            if (ok && in >> index) ok = index >= 0 && index < g_SkinMap[id].count;
            if (ok && variant != 0) {
                KitCoords& coords = variantCoords[variant];
                uint32_t item = g_SkinMap[id].place + uint32_t(index);
                if (coords.pointsA.empty()) coords.pointsA.push_back(0);
                if (item == 0) coords.pointsA[0] = PackPoint(x, y);
                if (item >= 1) {
                    if (coords.pointsB.size() < item) coords.pointsB.resize(item, 0);
                    coords.pointsB[item - 1] = PackPoint(x, y);
                }
            }
        } else if (word == "listarea") {
            std::string name;
            int x = 0, y = 0, w = 0, h = 0, gap = 0;
            ok = bool(in >> name >> x >> y >> w >> h >> gap);
            int32_t id = ok ? FindSkinElement(name.c_str()) : -1;
            ok = ok && id >= 0 && g_SkinMap[id].kind == SKIN_IN_LIST_AREAS;
            if (ok && variant != 0) {
                KitCoords& coords = variantCoords[variant];
                uint32_t item = g_SkinMap[id].place;
                if (coords.listAreas.size() <= item)
                    coords.listAreas.resize(item + 1, std::vector<uint8_t>(28, 0));
                coords.listAreas[item] =
                    ListAreaItem(int16_t(x), int16_t(y), int16_t(w), int16_t(h), int16_t(gap));
            }
        } else if (word == "scheme") {
            int id = 0;
            std::string name;
            ok = bool(in >> id >> name);
            schemes.push_back({int16_t(id), {}});
        } else if (word == "colour") {
            std::string name, value;
            ok = bool(in >> name >> value) && !schemes.empty() && kColourNames.count(name) == 1;
            // The description writes 0xRRGGBB; a colour word holds red in its low byte.
            const uint32_t rgb = ok ? uint32_t(std::stoul(value, nullptr, 16)) : 0;
            if (ok)
                schemes.back().colours[kColourNames.at(name)] =
                    (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
        } else if (word == "startup") {
            std::string which;
            ok = bool(in >> which) && variant != 0;
            if (ok) {
                int index = (variant == 1 ? 4 : 0) + (which == "notice" ? 2 : 0);
                KitBitmap b;
                NewBitmap(&b, skinW, skinH);
                Splash(&b, which == "notice");
                startup[index] = {uint32_t(skinW), uint32_t(skinH), true, FlattenTo565(b, 0)};
            }
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "skin description line %d: cannot use \"%s\"\n", lineNo,
                         line.c_str());
            return SKINKIT_BAD_DESCRIPTION;
        }
        if (word == "skin") {
            variantCoords[variant].width = uint32_t(skinW);
            variantCoords[variant].height = uint32_t(skinH);
        }
    }
    FinishMainResource(&image, entries);
    const std::vector<uint8_t> colours = BuildColourFile(schemes);
    const std::vector<uint8_t> pictures = BuildStartupFile(startup);
    int r = SKINKIT_OK;
    for (const KitSkinOutput& out : outputs) {
        const std::string folder = out.card + "/NaviResFile";
        const KitCoords none;
        const KitCoords& coords = out.coordVariant < 3 ? variantCoords[out.coordVariant] : none;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (r == SKINKIT_OK) r = WriteFileBytes(folder + "/PeltrinoNaviMain.dll", image.bytes);
        if (r == SKINKIT_OK) r = WriteFileBytes(folder + "/NaviColor.dll", colours);
        if (r == SKINKIT_OK) r = WriteFileBytes(folder + "/navicrood.dll", BuildCoordFile(coords));
        if (r == SKINKIT_OK) r = WriteFileBytes(folder + "/StartUpRes.dll", pictures);
    }
    return r;
}

KitScaleBar KitScaleBarOf(int32_t scale, int32_t limitPixels) {
    KitScaleBar bar;
    if (scale <= 0 || limitPixels <= 0) return bar;
    // Metres of one pixel of the map at that scale, on the program's screens.
    const double perPixel = double(scale) * 0.0254 / MAP_SCREEN_DPI;
    for (int64_t power = 1; power <= 100000000; power *= 10)
        for (int64_t tenths : {10, 20, 25, 50}) {
            if (tenths == 25 && power == 1) continue; // whole metres only
            const int64_t metres = tenths * power / 10;
            const double pixels = double(metres) / perPixel;
            if (pixels > limitPixels) return bar;
            bar.metres = int32_t(metres);
            bar.pixels = int32_t(std::lround(pixels));
        }
    return bar;
}

std::string KitScaleBarText(int32_t metres) {
    if (metres <= 0) return "";
    if (metres < 1000) return std::to_string(metres) + "m";
    std::string text = std::to_string(metres / 1000);
    if (metres % 1000 != 0) text += "." + std::to_string(metres % 1000 / 100);
    return text + "km";
}
