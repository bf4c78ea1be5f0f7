/*
 * Places labels along polylines for one map cell: names written character by character, and
 * shields made of a single box. The collectors load the cell's unit, find the records of one
 * class, copy each text into the engine and hand a LabelRecord to the placement code. That code
 * joins segments into a polyline, derives sizes in a LineWalk and moves a point along the line
 * from label to label. Accepted labels append points, rectangles, candidates and records to the
 * shared LabelEngine arrays, and rejected ones wind the counters back. Rectangles must therefore
 * be written before the clearance test, which reads them from the engine.
 */
#include "render/labels/line_labels.h"

#include "core/navcontext.h"
#include "mapdb/byteorder.h"
#include "mapdb/cell_grid.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "mapdb/webmercator.h"
#include "render/frame/frame_walk.h"
#include "render/labels/label_styles.h"
#include "render/labels/label_work.h"
#include "render/labels/road_chains.h"
#include "render/overlay/road_lines.h"
#include "render/render_result.h"
#include "render/view/view_transform.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Units with more records than this are passed over whole by both collectors.
constexpr int32_t UNIT_RECORD_LIMIT = 3000;

const ViewTransform* LineEngineView(const LabelEngine* engine) {
    return static_cast<const ViewTransform*>(engine->view);
}

// The world point is projected first and the half sizes hx and hy are added in pixels, so a box
// keeps its size at any scale.
LabelRect Around(const ViewTransform* view, int32_t x, int32_t y, int32_t hx, int32_t hy) {
    int32_t sx = 0, sy = 0;
    MapWorldToScreen(view, x, y, &sx, &sy);
    return {ClampPixel(sx - hx), ClampPixel(sy - hy), ClampPixel(sx + hx), ClampPixel(sy + hy)};
}

// Counts up to the terminator but never reads past max, so text without a terminator is allowed as
// long as max units are readable.
int32_t LengthOf(const char16_t* text, int32_t max) {
    int32_t n = 0;
    while (n < max && text[n] != 0)
        ++n;
    return n;
}

// The work block of one road record: its polyline, the labels placed on it so far (siblings),
// its chains.
struct LineWork {
    int32_t* polyline; // x, y pairs
    LabelCandidate* siblings;
    RoadChain* chains;
};
// PlaceLineLabelsIn cuts one raw block into these three arrays in this order. The 8 is the size of
// an x, y pair of int32_t, so raising any of the capacities may require a larger block.
static_assert(LINE_LABEL_POLYLINE_POINTS * 8 + LINE_LABEL_SIBLINGS * sizeof(LabelCandidate) +
                  ROAD_CHAIN_CAPACITY * sizeof(RoadChain) <=
              LINE_LABEL_WORK_BYTES);

// Common state of one record's walk along its lines.
struct LineWalk {
    LabelEngine* engine;
    const ViewTransform* view;
    // World rectangle of the cell, used as smallest x, smallest y, largest x, largest y.
    int32_t cell[4];
    const LabelRecord* label;
    // f is the font size in pixels and c is f plus the halo. cw is c in world units, spacing the
    // gap between repeats and textLen the name's extent along the line, both also in world units.
    // length is the character count, capped at LINE_LABEL_MAX_CHARS.
    int32_t f, c, cw, spacing, textLen, length;
    // Number of entries used in siblingList. It runs on across all chains of one road, so labels
    // on a later chain also keep clear of those on earlier chains.
    int32_t siblings;
    LabelCandidate* siblingList;
    // When false, PlaceNameAt neither reads nor extends siblingList, which may then be null.
    bool checkSiblings;
};

// A shield at d from the walk's point: placed when it keeps clear of the record's labels.
void PlaceShieldAt(LineWalk& w, const int32_t* poly, int32_t count, int32_t point[2],
                   int32_t* piece, int32_t d, int32_t sw, int32_t sh, int32_t routeOffset,
                   int32_t routeLength) {
    LabelEngine* e = w.engine;
    // A shield this close to the walk's point is dropped before the point moves. With a spacing of
    // 3000, d must be at least 751.
    if (d <= w.spacing / 4 || w.siblings >= LINE_LABEL_SIBLINGS) return;
    int32_t angle = 0;
    // From here on the point and piece stay advanced even if the shield is rejected, so the
    // following label is measured from the shield's position.
    const int32_t moved = PointAtDistance(poly, count, *piece, d, &point[0], &point[1], &angle);
    if (moved < 0) return;
    *piece = moved;
    // Only the shield's centre has to lie in the cell; its box may reach over the edge.
    if (PointInRect(point[0], point[1], w.cell[0], w.cell[1], w.cell[2], w.cell[3]) == 0) return;
    if (e->rectCount >= LABEL_MAX_RECTS || e->pointCount >= LABEL_MAX_POINTS) return;
    LabelCandidate cand{};
    cand.firstRect = e->rectCount;
    cand.candFlags = MakeCandidateFlags(1, 15);
    // The box goes into the engine before it is accepted, because CandidateClearOfSiblings looks
    // rectangles up by index there. Each rejection below must take it out again.
    EngineRects(e)[e->rectCount++] = Around(w.view, point[0], point[1], sw / 2 + 1, sh / 2 + 1);
    if (CandidateClearOfSiblings(e, 5, w.siblings, w.siblingList, &cand) == 0 ||
        e->labelCount >= LABEL_MAX_LABELS) {
        e->rectCount--;
        return;
    }
    const uint16_t pointIndex = e->pointCount;
    EnginePoints(e)[e->pointCount++] = {point[0], point[1], angle};
    // Copying the record carries over class and tag; only the position, text, first candidate and
    // flags become the shield's own.
    LabelRecord shield = *w.label;
    shield.pointIndex = pointIndex;
    shield.textOffset = uint16_t(routeOffset);
    shield.firstCandidate = e->candidateCount;
    shield.flags =
        MakeLabelFlags(LABEL_KIND_SHIELD, routeLength, LabelRankOf(w.label->flags), 15, 1);
    // This is the index the record will get when it is appended below, so no other label may be
    // added in between.
    cand.labelIndex = e->labelCount;
    // The candidate was refused, so its box and point are withdrawn and no label record refers to
    // them.
    if (AddLabelCandidates(e, 1, &cand) != 0) {
        e->rectCount--;
        e->pointCount--;
        return;
    }
    EngineLabels(e)[e->labelCount++] = shield;
    // The engine's stored copy is remembered, not the local one, as the newest entry in the
    // candidate array.
    w.siblingList[w.siblings++] = EngineCandidates(e)[e->candidateCount - 1];
}

// A name from d beyond the walk's point. 0 placed or not (the walk moves to its last
// character), -1 when the line runs out, LABEL_NO_MEMORY when the arrays would overflow.
int32_t PlaceNameAt(LineWalk& w, const int32_t* poly, int32_t count, int32_t point[2],
                    int32_t* piece, int32_t d) {
    LabelEngine* e = w.engine;
    // A full sibling list ends the walk for this line, since a further name could not be recorded
    // for later checks.
    if (w.siblings >= LINE_LABEL_SIBLINGS) return -1;
    LabelPoint chars[LINE_LABEL_MAX_CHARS];
    int32_t n = w.length < LINE_LABEL_MAX_CHARS ? w.length : LINE_LABEL_MAX_CHARS;
    // The walk runs on copies, so the caller's point and piece stay as they were when the line
    // ends before the name does.
    int32_t at[2] = {point[0], point[1]}, on = *piece;
    if (PlaceLabelCharacters(e, w.c, w.label, poly, count, at, d, &on, &n, chars) != 0) return -1;
    // The point moves to the last character before the name is tested. A name rejected below still
    // uses up its stretch of line, and the next repeat starts beyond it.
    point[0] = at[0];
    point[1] = at[1];
    *piece = on;
    // One character over the cell's edge rejects the whole name, but 0 lets the walk go on to the
    // next repeat.
    if (CharactersInsideCell(w.cw, chars, n, w.cell) == 0) return 0;
    // Checked for all n characters before anything is written, so the arrays are untouched when
    // the whole placement stops here.
    if (e->pointCount + n > LABEL_MAX_POINTS || e->rectCount + n > LABEL_MAX_RECTS)
        return LABEL_NO_MEMORY;
    LabelCandidate cand{};
    cand.firstRect = e->rectCount;
    cand.candFlags = MakeCandidateFlags(n, 15);
    // Each character gets a square around its centre, half the font size plus one pixel to each
    // side. A 16 pixel font gives 9 pixels each way; the halo is not counted.
    for (int32_t i = 0; i < n; ++i)
        EngineRects(e)[e->rectCount++] =
            Around(w.view, chars[i].x, chars[i].y, w.f / 2 + 1, w.f / 2 + 1);
    const uint16_t pointIndex = e->pointCount;
    std::memcpy(EnginePoints(e) + e->pointCount, chars, size_t(n) * sizeof(LabelPoint));
    e->pointCount = uint16_t(e->pointCount + n);
    const bool clear =
        !w.checkSiblings || CandidateClearOfSiblings(e, 4, w.siblings, w.siblingList, &cand) != 0;
    if (!clear || e->labelCount >= LABEL_MAX_LABELS) {
        e->rectCount = uint16_t(e->rectCount - n);
        e->pointCount = pointIndex;
        return 0;
    }
    LabelRecord name = *w.label;
    name.pointIndex = pointIndex;
    name.firstCandidate = e->candidateCount;
    // The flags carry n, the number of characters really placed, so that it matches the points and
    // rectangles stored.
    name.flags = MakeLabelFlags(LABEL_KIND_LINE, n, LabelRankOf(w.label->flags), 15, 1);
    cand.labelIndex = e->labelCount;
    if (AddLabelCandidates(e, 1, &cand) != 0) {
        // Unlike a shield, a name whose candidate is refused stays in the label array with its
        // points and rectangles; only bits 18 to 20 of its flags are cleared.
        name.flags &= ~(7u << 18);
        EngineLabels(e)[e->labelCount++] = name;
        return 0;
    }
    EngineLabels(e)[e->labelCount++] = name;
    if (w.checkSiblings) w.siblingList[w.siblings++] = EngineCandidates(e)[e->candidateCount - 1];
    return 0;
}

// The polyline of a chain in world points: the first point of its first segment (its last when
// reversed), then each segment's further points in walking order.
int32_t ChainPolyline(const RoadItems& items, const RoadChain& chain, int32_t* poly) {
    int32_t count = 0;
    for (int32_t e = 0; e < chain.count; ++e) {
        int32_t n = 0;
        const uint8_t* packed = SegmentPoints(items, chain.entries[e].segment, &n);
        if (packed == nullptr) continue;
        const bool reversed = chain.entries[e].reversed != 0;
        // Consecutive segments share their joint, so all but the first to deliver points skip
        // their opening point; a repeated point would add a piece of zero length. Points beyond
        // the array's capacity are dropped.
        for (int32_t i = count == 0 ? 0 : 1; i < n && count < LINE_LABEL_POLYLINE_POINTS; ++i) {
            // A reversed segment of 4 points is read as 3, 2, 1, 0 when it opens the chain and as
            // 2, 1, 0 when it follows another.
            const int32_t k = reversed ? n - 1 - i : i;
            DecodeRecordPoint(items.unit, GetLe16(packed + 4 * k), GetLe16(packed + 4 * k + 2),
                              &poly[2 * count], &poly[2 * count + 1]);
            ++count;
        }
    }
    return count;
}

int32_t PolylineLength(const int32_t* poly, int32_t count) {
    int64_t total = 0;
    for (int32_t i = 1; i < count; ++i)
        total += PointDistance(poly[2 * i - 2], poly[2 * i - 1], poly[2 * i], poly[2 * i + 1]);
    // The sum is kept in 64 bits and capped, so a very long line cannot turn into a negative
    // length.
    return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

bool SetUpWalk(NavContext* nav, LineWalk& w, const LabelRecord* label, int32_t refX, int32_t refY) {
    LabelEngine* e = GetLabelEngine(nav);
    w.engine = e;
    w.view = LineEngineView(e);
    w.label = label;
    // Fills everything in the walk except siblingList, which the caller supplies. Pixel sizes are
    // converted at the reference point only, so one set of world sizes serves the whole record.
    CellRect(int32_t(e->cellId), &w.cell[0], &w.cell[1], &w.cell[2], &w.cell[3]);
    int32_t halo = 0;
    LineLabelFont(nav, int32_t(label->classId), &w.f, &halo);
    w.c = w.f + halo;
    int32_t wy = 0, world256 = 0;
    PixelExtentToWorld(e, refX, refY, w.c, w.c, &w.cw, &wy);
    PixelExtentToWorld(e, refX, refY, 256, 256, &world256, &wy);
    w.length = LabelLengthOf(label->flags);
    if (w.length > LINE_LABEL_MAX_CHARS) w.length = LINE_LABEL_MAX_CHARS;
    const int32_t n = w.length > 8 ? w.length : 8;
    // The gap is 256 pixels for names of up to 8 characters and grows with longer ones: 16
    // characters give 16 / 8 = 2 times 256 pixels.
    w.spacing = int32_t(int64_t(n) * world256 / 8);
    w.textLen = TextLengthAlongLine(w.cw, e->text + label->textOffset, w.length);
    w.siblings = 0;
    w.checkSiblings = true;
    return w.cw > 0;
}

} // namespace

int32_t IsLabelledLineKind(int32_t kind) {
    return kind == 1 || kind == 2 ? 1 : 0;
}

void LineLabelFont(NavContext* nav, int32_t classCode, int32_t* pixels, int32_t* halo) {
    LabelEngine* engine = GetLabelEngine(nav);
    *pixels = 16;
    *halo = 0;
    // A font callback, when set, replaces the style table entirely. The defaults are written
    // first, so both outputs hold a value whatever the source leaves alone.
    auto hook =
        engine != nullptr ? LabelCallbackOf<LabelFontFn>(engine, LABEL_OPTION_LINE_FONT) : nullptr;
    if (hook != nullptr) {
        const ViewTransform* view = LineEngineView(engine);
        hook(view != nullptr ? view->scale : 0, classCode, pixels, halo);
        return;
    }
    int32_t kind = 0;
    LabelStyleFont(nav, 1, classCode, pixels, &kind);
    *halo = kind == 2 || kind == 5 ? 1 : 0;
}

int32_t PixelExtentToWorld(const LabelEngine* engine, int32_t x, int32_t y, int32_t dx, int32_t dy,
                           int32_t* wx, int32_t* wy) {
    if (wx == nullptr || wy == nullptr || engine == nullptr || engine->view == nullptr) return -1;
    const ViewTransform* view = LineEngineView(engine);
    // Without Web Mercator the scale is the same everywhere and the position plays no part.
    if (view->webMercator != 1) {
        *wx = dx * view->unitsPerPixelX;
        *wy = dy * view->unitsPerPixelY;
        return 0;
    }
    double mx = 0, my = 0, lon = 0, lat = 0;
    // World units are divided by 3600000 for the projection, so 36000000 becomes 10.0. The point
    // is projected, shifted by the pixel distance and projected back, because in Mercator the
    // world size of a pixel changes with latitude. The results are made positive whichever way the
    // shift went.
    LonLatToMercator(x / 3600000.0, y / 3600000.0, &mx, &my);
    MercatorToLonLat(mx + dx * view->metresPerPixelX, my + dy * view->metresPerPixelY, &lon, &lat);
    *wx = std::abs(int32_t(lon * 3600000.0) - x);
    *wy = std::abs(int32_t(lat * 3600000.0) - y);
    return 0;
}

int32_t TextLengthAlongLine(int32_t cw, const char16_t* text, int32_t maxChars) {
    const int64_t p = int64_t(LengthOf(text, maxChars)) * cw;
    // 1280 / 1024 allows 1.25 cell widths per character, the step PlaceLabelCharacters uses: 4
    // characters of width 400 give 1600, then 2000. Larger products are shifted first, which
    // rounds them down to multiples of 1280.
    const int64_t r = p < 1483001 ? (p * 1280) >> 10 : (p >> 10) * 1280;
    return r > INT32_MAX ? INT32_MAX : int32_t(r);
}

int32_t PointAtDistance(const int32_t* poly, int32_t count, int32_t piece, int32_t d, int32_t* x,
                        int32_t* y, int32_t* angle) {
    // Piece i runs from vertex i - 1 to vertex i, so 1 is the first valid piece.
    if (poly == nullptr || piece < 1 || piece >= count) return -1;
    int64_t rest = d;
    int32_t cx = *x, cy = *y;
    for (int32_t i = piece; i < count; ++i) {
        const int32_t ex = poly[2 * i], ey = poly[2 * i + 1];
        const int32_t len = PointDistance(cx, cy, ex, ey);
        // A walk that ends exactly on a vertex stays on the piece ending there. If 70 units of the
        // piece remain and d is 90, the other 20 are carried into the next piece. A d of zero or
        // less leaves the point where it is.
        if (rest <= len) {
            int32_t ox = cx, oy = cy;
            if (rest > 0) OffsetPointAlongLine(cx, cy, ex, ey, double(rest), &ox, &oy);
            *x = ox;
            *y = oy;
            // The direction comes from the piece's own vertices, since the walk's point may
            // already lie on the end vertex and would give no direction.
            if (angle != nullptr) *angle = AzimuthDeg(ex - poly[2 * i - 2], ey - poly[2 * i - 1]);
            return i;
        }
        rest -= len;
        cx = ex;
        cy = ey;
    }
    return -1;
}

int32_t StepAlongPolyline(const int32_t* poly, int32_t count, int32_t piece, int32_t d, int32_t* x,
                          int32_t* y, int32_t* angle) {
    return PointAtDistance(poly, count, piece, d, x, y, angle);
}

int32_t PlaceLabelCharacters(LabelEngine* engine, int32_t c, const LabelRecord* label,
                             const int32_t* poly, int32_t count, int32_t point[2], int32_t d,
                             int32_t* piece, int32_t* n, LabelPoint* characters) {
    if (n == nullptr || *n < 1 || characters == nullptr || label == nullptr)
        return LABEL_MISSING_ARGUMENT;
    int32_t x = point[0], y = point[1], angle = 0;
    // Only the first character is placed at d; the others follow at a fixed step along the line,
    // each with the direction of the piece it falls on.
    int32_t on = StepAlongPolyline(poly, count, *piece, d, &x, &y, &angle);
    if (on < 0) return -1;
    characters[0] = {x, y, angle};
    int32_t cw = 0, wy = 0;
    // The character width is measured again at the first character, so the step fits the scale
    // there and not that of the walk's reference point.
    PixelExtentToWorld(engine, x, y, c, c, &cw, &wy);
    const int32_t step = int32_t((int64_t(cw) * 1280) >> 10);
    const int32_t length = LabelLengthOf(label->flags);
    int32_t written = 1;
    for (int32_t k = 1; k < length && k < *n; ++k) {
        on = StepAlongPolyline(poly, count, on, step, &x, &y, &angle);
        // The caller's point, piece and count are written only after the last character, so a name
        // that does not fit leaves them unchanged.
        if (on < 0) return -1;
        characters[written++] = {x, y, angle};
    }
    *n = written;
    point[0] = x;
    point[1] = y;
    *piece = on;
    return 0;
}

int32_t CharactersInsideCell(int32_t cw, const LabelPoint* chars, int32_t n, const int32_t r[4]) {
    // Each character is taken as a square of side cw around its centre and must lie wholly inside;
    // touching the edge is allowed.
    const int32_t h = cw / 2;
    for (int32_t i = 0; i < n; ++i)
        if (chars[i].x - h < r[0] || chars[i].x + h > r[2] || chars[i].y - h < r[1] ||
            chars[i].y + h > r[3])
            return 0;
    return 1;
}

int32_t CandidateClearOfSiblings(const LabelEngine* engine, int32_t margin, int32_t count,
                                 const LabelCandidate* siblings, const LabelCandidate* candidate) {
    const auto* rects = static_cast<const LabelRect*>(engine->rects);
    for (int32_t s = 0; s < count; ++s)
        for (int32_t j = 0; j < CandidateRectCount(siblings[s]); ++j) {
            const LabelRect& r = rects[siblings[s].firstRect + uint32_t(j)];
            // The margin widens only the sibling's box, so it is the gap in pixels between the two
            // labels and not twice that. With no siblings the candidate is clear.
            const LabelRect grown{ClampPixel(r.left - margin), ClampPixel(r.top - margin),
                                  ClampPixel(r.right + margin), ClampPixel(r.bottom + margin)};
            for (int32_t i = 0; i < CandidateRectCount(*candidate); ++i)
                if (RectsOverlap(rects[candidate->firstRect + uint32_t(i)], grown)) return 0;
        }
    return 1;
}

namespace {

// PlaceLineLabels in a work block of LINE_LABEL_WORK_BYTES the caller holds (null: one of its
// own from the map pool).
int32_t PlaceLineLabelsIn(NavContext* nav, const CellUnitView* unit, int32_t current,
                          const LabelRecord* label, int32_t routeOffset, int32_t routeLength,
                          uint8_t* held) {
    LabelEngine* e = GetLabelEngine(nav);
    if (e == nullptr || label == nullptr) return LABEL_MISSING_ARGUMENT;
    if (LabelLengthOf(label->flags) == 0) return -1;
    RoadItems items{};
    if (!OpenRoadItems(unit, &items)) return 0;
    const uint8_t* item = RoadItemAt(items, current);
    int32_t firstCount = 0;
    const uint8_t* firstPacked = SegmentPoints(items, RoadItemSegment(item), &firstCount);
    if (firstPacked == nullptr) return 0;
    auto* block = held != nullptr ? held : static_cast<uint8_t*>(MapAlloc(LINE_LABEL_WORK_BYTES));
    if (block == nullptr) return LABEL_NO_MEMORY;
    // A block handed in by the caller stays the caller's; only one allocated here is freed.
    auto release = [&] {
        if (held == nullptr) MapFree(block);
    };
    LineWork work{reinterpret_cast<int32_t*>(block),
                  reinterpret_cast<LabelCandidate*>(block + LINE_LABEL_POLYLINE_POINTS * 8),
                  reinterpret_cast<RoadChain*>(block + LINE_LABEL_POLYLINE_POINTS * 8 +
                                               LINE_LABEL_SIBLINGS * sizeof(LabelCandidate))};
    // Goes in as the capacity of the chain array and is used afterwards as the number of chains
    // built.
    int32_t chainCount = ROAD_CHAIN_CAPACITY;
    int32_t rc = BuildRoadChains(e, items, current, &chainCount, work.chains);
    if (rc != 0) {
        release();
        return rc;
    }
    int32_t refX = 0, refY = 0;
    DecodeRecordPoint(unit, GetLe16(firstPacked), GetLe16(firstPacked + 2), &refX, &refY);
    LineWalk w{};
    w.siblingList = work.siblings;
    SetUpWalk(nav, w, label, refX, refY);
    const bool names = (LabelKindOf(label->flags) & LABEL_KIND_LINE) != 0;
    bool shields = (LabelKindOf(label->flags) & LABEL_KIND_SHIELD) != 0 && routeLength > 0;
    int32_t sw = 0, sh = 0;
    if (shields) {
        // Shields need a measured box: without the callback, or when it reports failure, the road
        // is handled as having names only.
        auto measure = LabelCallbackOf<MeasureBoxFn>(e, LABEL_OPTION_MEASURE_BOX);
        shields = measure != nullptr && measure(w.view->scale, int32_t(label->classId),
                                                e->text + routeOffset, routeLength, &sw, &sh) == 0;
    }
    for (int32_t ch = 0; ch < chainCount && rc == 0; ++ch) {
        const int32_t count = ChainPolyline(items, work.chains[ch], work.polyline);
        if (count < 2) continue;
        const int32_t total = PolylineLength(work.polyline, count);
        int32_t repeats = 0, half = 0, d = 0;
        if (names) {
            // The line must hold the text plus a fifth of the gap. With a text of 2000 and a
            // spacing of 3000 that is 2600; a shorter chain gets neither name nor shield.
            if (total < w.spacing / 5 + w.textLen) continue;
            const int32_t unitLen = w.textLen + w.spacing;
            repeats = total < unitLen || unitLen <= 0 ? 1 : total / unitLen;
            half = total / (2 * repeats);
            // Centres the first name in its share of the line. For total 10000, text 2000, spacing
            // 3000 and cw 400 there are 2 repeats and half is 2500, so the first character's
            // centre is at 200 - 1000 + 2500 = 1700 and the text covers 1500 to 3500.
            d = w.cw / 2 - w.textLen / 2 + half;
        } else {
            if (!shields || total < w.spacing / 3) continue;
            // With shields alone, a total of 10000 and a spacing of 3000 give 3 repeats, at 1666,
            // 4666 and 7666.
            repeats = total < w.spacing || w.spacing <= 0 ? 1 : total / w.spacing;
            half = total / (2 * repeats);
            d = half;
        }
        int32_t point[2] = {work.polyline[0], work.polyline[1]}, piece = 1;
        for (int32_t r = 0; r < repeats; ++r) {
            if (shields) {
                // The distance is split between shield and name: of 1700, the shield takes 850 and
                // moves the point, and the name begins 850 beyond it.
                if (names) d /= 2;
                PlaceShieldAt(w, work.polyline, count, point, &piece, d, sw, sh, routeOffset,
                              routeLength);
            }
            if (names) {
                const int32_t placed = PlaceNameAt(w, work.polyline, count, point, &piece, d);
                if (placed == LABEL_NO_MEMORY) rc = LABEL_NO_MEMORY;
                // Either the line or the sibling list is used up, or the engine is full. Only the
                // last sets rc and so ends the remaining chains too.
                if (placed != 0) break;
            }
            d = w.spacing;
        }
        // One more shield goes between the last name and the end of the line, at half the distance
        // that led up to the first name.
        if (rc == 0 && names && shields)
            PlaceShieldAt(w, work.polyline, count, point, &piece,
                          (w.cw / 2 - w.textLen / 2 + half) / 2, sw, sh, routeOffset, routeLength);
    }
    release();
    return rc;
}

} // namespace

int32_t PlaceLineLabels(NavContext* nav, const CellUnitView* unit, int32_t current,
                        const LabelRecord* label, int32_t routeOffset, int32_t routeLength) {
    return PlaceLineLabelsIn(nav, unit, current, label, routeOffset, routeLength, nullptr);
}

int32_t CollectRoadLabels(NavContext* nav, int32_t mode, int32_t classCode, int32_t rank,
                          uint32_t tag) {
    LabelEngine* e = GetLabelEngine(nav);
    if (e == nullptr || e->view == nullptr) return LABEL_MISSING_ARGUMENT;
    CellUnitView unit;
    // Zeroed first because the unit is released even when loading fails.
    std::memset(&unit, 0, sizeof unit);
    const int32_t loaded = LoadCellUnit(int32_t(e->cellId), 2, &unit);
    if (loaded != 0) {
        ReleaseCellUnit(&unit);
        return loaded;
    }
    int32_t records = 0;
    CellUnitRecordCount(&unit, &records);
    bool found = false;
    // The search leaves the cursor on the matching record, which OpenRoadItems then reads. A
    // record count outside 1 to the limit finds nothing.
    for (int32_t i = 0; records >= 1 && records <= UNIT_RECORD_LIMIT && i < records; ++i)
        if (SeekCellUnitRecord(i, &unit) == 0 && unit.cursor.id == classCode) {
            found = true;
            break;
        }
    RoadItems items{};
    if (!found || !OpenRoadItems(&unit, &items)) {
        ReleaseCellUnit(&unit);
        return 0;
    }
    // One byte per road item, zero at the start; an item whose byte has become nonzero is skipped
    // below. The array belongs to this pass and the pointer is cleared at its end.
    e->featureDone = static_cast<uint8_t*>(MapAlloc(uint32_t(items.count)));
    if (e->featureDone == nullptr) {
        ReleaseCellUnit(&unit);
        return LABEL_NO_MEMORY;
    }
    std::memset(e->featureDone, 0, size_t(items.count));
    // Without the room the chains find their segments by scanning the record, and each road's
    // placement takes a work block of its own.
    OpenRoadEndIndex(items);
    auto* work = static_cast<uint8_t*>(MapAlloc(LINE_LABEL_WORK_BYTES));
    auto copyName = LabelCallbackOf<CopyNameFn>(e, LABEL_OPTION_COPY_NAME);
    for (int32_t k = 0; k < items.count && copyName != nullptr; ++k) {
        const uint8_t* item = RoadItemAt(items, k);
        if (e->featureDone[k] != 0 || IsLabelledLineKind(RoadItemKind(item)) == 0) continue;
        // The cursor is set by hand to this item, as the route number and name are read through
        // the unit.
        unit.cursor.index = k;
        unit.cursor.item = item;
        uint32_t kind = (mode & 2) != 0 ? uint32_t(LABEL_KIND_LINE) : 0u;
        int32_t routeOffset = 0, routeLength = 0;
        char16_t buffer[128];
        if ((mode & 4) != 0) {
            char16_t route[64];
            // The size is in bytes: 64 units of two bytes. The last unit is then set to zero so
            // that the text ends inside the array.
            int32_t bytes = 128;
            RouteNumberText(&unit, route, &bytes);
            route[63] = 0;
            copyName(LABEL_KIND_SHIELD, classCode, route, buffer, 128);
            const int32_t n = LengthOf(buffer, 127);
            const int32_t at = n > 0 ? AppendLabelText(e, buffer, n) : -1;
            if (at >= 0) {
                routeOffset = at;
                routeLength = n;
                // The shield is requested only once its text is stored, so a road without a route
                // number falls back to its name, or is skipped when only shields were wanted.
                kind |= LABEL_KIND_SHIELD;
            }
        }
        if (kind == 0) continue;
        const char16_t* name = RoadLineName(&unit);
        copyName(LABEL_KIND_LINE, classCode, name != nullptr ? name : u"", buffer, 128);
        const int32_t length = LengthOf(buffer, 127);
        if (length == 0 && routeLength == 0) continue;
        const int32_t at = AppendLabelText(e, buffer, length);
        if (at < 0) continue;
        LabelRecord label{};
        label.classId = uint32_t(classCode);
        label.tag = tag;
        label.textOffset = uint16_t(at);
        label.flags = MakeLabelFlags(kind, length, rank, 15, 0);
        // The result is not kept, so a road that could not be placed does not stop the ones after
        // it.
        PlaceLineLabelsIn(nav, &unit, k, &label, routeOffset, routeLength, work);
    }
    if (work != nullptr) MapFree(work);
    CloseRoadEndIndex();
    MapFree(e->featureDone);
    e->featureDone = nullptr;
    // Released last, because the items and the end index were built on this unit.
    ReleaseCellUnit(&unit);
    return 0;
}

int32_t PlaceAreaLineName(NavContext* nav, const CellUnitView* unit, const LabelRecord* label) {
    LabelEngine* e = GetLabelEngine(nav);
    if (e == nullptr || unit == nullptr || label == nullptr) return LABEL_MISSING_ARGUMENT;
    if (LabelLengthOf(label->flags) == 0) return -1;
    const uint8_t* item = unit->cursor.item;
    if (item == nullptr || !ItemInsideUnit(*unit, item, 12)) return 0;
    // The item starts with 12 bytes whose low 16 bits give the point count, followed by 4 bytes
    // per point. The full count is checked against the unit before it is cut to the array's
    // capacity.
    int32_t count = int32_t(GetLe32(item) & 0xFFFF);
    if (!ItemInsideUnit(*unit, item, 12 + 4ull * uint64_t(count))) return 0;
    if (count > LINE_LABEL_POLYLINE_POINTS) count = LINE_LABEL_POLYLINE_POINTS;
    if (count < 2) return 0;
    auto* poly = static_cast<int32_t*>(MapAlloc(LINE_LABEL_POLYLINE_POINTS * 8));
    if (poly == nullptr) return LABEL_NO_MEMORY;
    for (int32_t i = 0; i < count; ++i)
        DecodeRecordPoint(unit, GetLe16(item + 12 + 4 * i), GetLe16(item + 14 + 4 * i),
                          &poly[2 * i], &poly[2 * i + 1]);
    LineWalk w{};
    SetUpWalk(nav, w, label, poly[0], poly[1]);
    w.checkSiblings = false;
    int32_t wy = 0;
    // Replaces the spacing from SetUpWalk with a plain 256 pixels, whatever the length of the
    // name.
    PixelExtentToWorld(e, poly[0], poly[1], 256, 256, &w.spacing, &wy);
    // Adds another quarter to the text length, 2000 becoming 2500, so these names need a longer
    // line and repeat less often.
    w.textLen = int32_t((int64_t(w.textLen) * 1280) >> 10);
    const int32_t total = PolylineLength(poly, count);
    int32_t rc = 0;
    if (total >= w.spacing / 5 + w.textLen) {
        const int32_t unitLen = w.textLen + w.spacing;
        const int32_t repeats = total < unitLen || unitLen <= 0 ? 1 : total / unitLen;
        const int32_t half = total / (2 * repeats);
        int32_t d = w.cw / 2 - w.textLen / 2 + half;
        int32_t point[2] = {poly[0], poly[1]}, piece = 1;
        for (int32_t r = 0; r < repeats; ++r) {
            const int32_t placed = PlaceNameAt(w, poly, count, point, &piece, d);
            if (placed == LABEL_NO_MEMORY) rc = LABEL_NO_MEMORY;
            if (placed != 0) break;
            d = w.spacing;
        }
    }
    MapFree(poly);
    return rc;
}

int32_t CollectAreaLineNames(NavContext* nav, int32_t classCode, int32_t rank, uint32_t tag) {
    LabelEngine* e = GetLabelEngine(nav);
    if (e == nullptr || e->view == nullptr) return LABEL_MISSING_ARGUMENT;
    CellUnitView unit;
    std::memset(&unit, 0, sizeof unit);
    const int32_t loaded = LoadCellUnit(int32_t(e->cellId), 0, &unit);
    if (loaded != 0) {
        ReleaseCellUnit(&unit);
        return loaded;
    }
    int32_t records = 0;
    CellUnitRecordCount(&unit, &records);
    auto copyName = LabelCallbackOf<CopyNameFn>(e, LABEL_OPTION_COPY_NAME);
    int32_t rc = 0;
    for (int32_t i = 0;
         records <= UNIT_RECORD_LIMIT && i < records && copyName != nullptr && rc == 0; ++i) {
        if (SeekCellUnitRecord(i, &unit) != 0) continue;
        if (unit.cursor.id != classCode || unit.cursor.itemKind != 2) continue;
        // Read before the loop, as NextCellUnitRecord advances the same cursor.
        const uint32_t itemCount = unit.cursor.itemCount;
        for (uint32_t k = 0; k < itemCount && rc == 0; ++k) {
            if (NextCellUnitRecord(&unit) == nullptr) break;
            const auto* name = static_cast<const char16_t*>(RecordNameText(&unit));
            if (name == nullptr) continue;
            char16_t buffer[128];
            copyName(LABEL_KIND_LINE, classCode, name, buffer, 128);
            const int32_t length = LengthOf(buffer, 127);
            if (length == 0) continue;
            const int32_t at = AppendLabelText(e, buffer, length);
            if (at < 0) continue;
            LabelRecord label{};
            label.classId = uint32_t(classCode);
            label.tag = tag;
            label.textOffset = uint16_t(at);
            label.flags = MakeLabelFlags(LABEL_KIND_LINE, length, rank, 15, 0);
            rc = PlaceAreaLineName(nav, &unit, &label);
            // Only a full engine or a failed allocation ends the collection; other results concern
            // this one line.
            if (rc != LABEL_NO_MEMORY) rc = 0;
        }
    }
    ReleaseCellUnit(&unit);
    return rc;
}

int32_t PlaceFeatureLabels(NavContext* nav, int32_t mode, int32_t classCode, int32_t rank,
                           uint32_t tag) {
    if (mode == 1) return CollectAreaLineNames(nav, classCode, rank, tag);
    // Bit 2 asks for names and bit 4 for shields, so 6 gives both. Other modes place nothing and
    // return 0.
    if (mode == 2 || mode == 4 || mode == 6)
        return CollectRoadLabels(nav, mode, classCode, rank, tag);
    return 0;
}
