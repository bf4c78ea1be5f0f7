/*
 * Turns the ready-placed labels of a cell's layer-22 unit into a resolved and stored cell layout.
 * LoadLabelLayerLayout loads the unit; LayoutFromLabelLayer empties the engine's arrays, sets its
 * view and passes the fitting records to the three add functions, which append points, text and
 * rectangles to those shared arrays. StoreLayerLabel then gives each label its single candidate,
 * links the conflicts and decides at once who is hidden. A label is judged against the ones added
 * before it, so the order of adding settles ties. The unit's bytes must stay loaded until the
 * layout is stored.
 */
#include "render/labels/layer_labels.h"

#include "core/navcontext.h"
#include "mapdb/byteorder.h"
#include "mapdb/cell_grid.h"
#include "mapdb/unit_cache.h"
#include "render/labels/cell_layouts.h"
#include "render/labels/label_work.h"
#include "render/labels/line_labels.h"
#include "render/labels/point_labels.h"
#include "render/render_result.h"
#include "render/view/view_transform.h"

#include <cmath>
#include <cstring>

namespace {

// Fields read from a band: the scale limit at 4, 16-bit counts at 8, 10 and 12, first indices at
// 14, 16 and 18. Both triples run points, shields, lines, which is not the order of
// LabelLayerArray.
constexpr uint32_t BAND_BYTES = 20;

// LayoutFromLabelLayer sets the view before it reads records; the add functions use it without a
// null test.
const ViewTransform* EngineView(const LabelEngine* engine) {
    return static_cast<const ViewTransform*>(engine->view);
}

// How many whole entries of `size` bytes from `at` lie in [data, data + bytes), at most count.
int32_t Fitting(const uint8_t* data, uint64_t bytes, const uint8_t* at, int64_t count,
                uint32_t size) {
    // A count too large is cut, not refused: in a unit of 100 bytes, 3 entries of 20 bytes from
    // offset 60 have room for 40 / 20 = 2, so the answer is 2. An array that starts exactly at the
    // end gives 0.
    if (at == nullptr || at < data || count <= 0) return 0;
    const uint64_t offset = uint64_t(at - data);
    if (offset > bytes) return 0;
    const uint64_t room = (bytes - offset) / size;
    return int32_t(uint64_t(count) < room ? uint64_t(count) : room);
}

// A pool text of `length` characters at a byte offset, copied with its 0 (at most 127).
bool PoolText(const LabelLayerUnit* unit, uint32_t offset, int32_t length, char16_t out[128]) {
    if (unit->textPool == nullptr || length < 0 || length > 127) return false;
    // The offset counts bytes and the length 16-bit characters, so offset 10 with length 5 needs a
    // pool of at least 20 bytes. The sum is 64-bit, so an offset near the 32-bit limit cannot wrap
    // past this test.
    if (uint64_t(offset) + 2ull * uint64_t(length) > unit->textBytes) return false;
    for (int32_t i = 0; i < length; ++i)
        out[i] = char16_t(GetLe16(unit->textPool + offset + 2 * i));
    out[length] = 0;
    return true;
}

// The cap of 127 suits the callers' 128-character buffers and is also the largest value the 7-bit
// length field of the label flags can hold.
int32_t Length(const char16_t* text) {
    int32_t n = 0;
    while (n < 127 && text[n] != 0)
        ++n;
    return n;
}

// Appends the label with its one candidate (rectangles from firstRect) and resolves it; on a
// full array everything of it is withdrawn: -1.
int32_t StoreLayerLabel(LabelEngine* e, LabelRecord label, int32_t anchor, uint16_t firstRect,
                        uint16_t points, uint16_t text) {
    const int32_t rects = e->rectCount - firstRect;
    // The three marks are the counts the caller saved before appending, so going back to them
    // drops this label's entries alone. That works only while those entries are the last in their
    // arrays.
    auto withdraw = [&] {
        e->rectCount = firstRect;
        e->pointCount = points;
        e->textUsed = text;
        return -1;
    };
    if (e->labelCount >= LABEL_MAX_LABELS || rects > LABEL_MAX_CANDIDATE_RECTS) return withdraw();
    LabelCandidate c{};
    c.firstRect = firstRect;
    c.candFlags = MakeCandidateFlags(rects, anchor);
    // Label and candidate refer to each other by the indices they are about to receive, so both
    // counts must be read before either array grows.
    c.labelIndex = e->labelCount;
    label.firstCandidate = e->candidateCount;
    label.flags = (label.flags & ~(7u << 18)) | 1u << 18;
    if (AddLabelCandidates(e, 1, &c) != 0) return withdraw();
    EngineLabels(e)[e->labelCount++] = label;
    // Must follow the append, because the label is read back from the array by its index.
    ResolveLayerLabel(e, e->labelCount - 1);
    return 0;
}

bool AddRect(LabelEngine* e, int32_t l, int32_t t, int32_t r, int32_t b) {
    if (e->rectCount >= LABEL_MAX_RECTS) return false;
    // Clamping keeps far-off boxes on their own side of the screen: 40000 becomes 32767, where a
    // plain cut to 16 bits would give -25536.
    EngineRects(e)[e->rectCount++] = {ClampPixel(l), ClampPixel(t), ClampPixel(r), ClampPixel(b)};
    return true;
}

} // namespace

// Treats 0..65535 as the way from the cell's low edge to its high edge. The result is cut toward
// zero, not rounded: in a cell from 0 to 1000, fraction 32767 gives 499.99 and so 499, while 32768
// gives 500.
void CellFractionToWorld(uint32_t cell, uint16_t fx, uint16_t fy, int32_t* x, int32_t* y) {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    CellRect(int32_t(cell), &x0, &y0, &x1, &y1);
    *x = fx == 0xFFFF ? x1 : int32_t(x0 + double(x1 - x0) * fx / 65535.0);
    *y = fy == 0xFFFF ? y1 : int32_t(y0 + double(y1 - y0) * fy / 65535.0);
}

void WorldToCellFraction(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                         int32_t max, uint16_t* fx, uint16_t* fy) {
    auto one = [max](int32_t v, int32_t lo, int32_t hi) {
        // With lo 0, hi 1000 and max 65535, v 3 gives 0, v 4 gives 262 and v 997 gives 65535.
        // These two tests also take values outside the cell, and whatever passes them lies at
        // least 4 units from both edges, so the divisor below is never 0.
        if (v - lo <= 3) return 0;
        if (hi - v <= 3) return max;
        const double f = std::round(double(v - lo) * max / double(hi - lo));
        return int32_t(f < 0 ? 0 : f > max ? max : f);
    };
    *fx = uint16_t(one(x, x0, x1));
    *fy = uint16_t(one(y, y0, y1));
}

void WorldToCellFractionOf(uint32_t cell, int32_t x, int32_t y, uint16_t* fx, uint16_t* fy) {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    CellRect(int32_t(cell), &x0, &y0, &x1, &y1);
    WorldToCellFraction(x, y, x0, y0, x1, y1, 65535, fx, fy);
}

bool ReadLabelLayerUnit(const CellUnitView* view, LabelLayerUnit* unit) {
    // Cleared first so that a refused unit leaves every count at 0. LayoutFromLabelLayer ignores
    // the result and relies on this: without bands it adds no labels.
    std::memset(unit, 0, sizeof *unit);
    const CellUnitLayer22& l = view->layer22;
    if (l.data == nullptr || l.size < UNIT_MIN_BYTES) return false;
    unit->bands = l.arrays[0];
    unit->bandCount = Fitting(l.data, l.size, l.arrays[0], l.counts[0], BAND_BYTES);
    // The header orders the arrays: point labels (count at 8), line labels (at 12), shields.
    for (int32_t i = 0; i < 3; ++i) {
        unit->arrays[i] = l.arrays[i + 1];
        unit->counts[i] =
            Fitting(l.data, l.size, l.arrays[i + 1], l.counts[i + 1], LAYER_LABEL_RECORD_BYTES);
    }
    // The block size is in bytes and a fraction pair takes 4, so a block of 10 bytes yields 2
    // pairs.
    unit->fractions = l.blocks[0];
    unit->fractionCount = Fitting(l.data, l.size, l.blocks[0], l.blockSizes[0] / 4, 4);
    unit->textPool = l.blocks[1];
    unit->textBytes = uint32_t(Fitting(l.data, l.size, l.blocks[1], l.blockSizes[1], 1));
    return unit->bandCount > 0;
}

// Smaller ranks win and a tie goes against the label asked about: rank 3 loses to a visible 3 but
// beats a visible 4. Hidden neighbours do not count, and a label without a candidate has nothing
// to lose to.
bool LabelBeatsConflicts(LabelEngine* e, int32_t label) {
    const LabelRecord& l = EngineLabels(e)[label];
    if (LabelCandidateCountOf(l.flags) < 1) return true;
    const LabelCandidate& c = EngineCandidates(e)[l.firstCandidate];
    for (int32_t k = 0; k < CandidateConflictCount(c); ++k) {
        const LabelRecord& other = EngineLabels(e)[EngineCandidates(e)[c.conflicts[k]].labelIndex];
        if ((other.flags & LABEL_HIDDEN) == 0 && LabelRankOf(other.flags) <= LabelRankOf(l.flags))
            return false;
    }
    return true;
}

// Either hides the label or keeps it and hides everything it conflicts with. The last loop needs
// no rank test, since LabelBeatsConflicts has already shown that the visible neighbours all have
// larger ranks. Hiding is not undone for earlier labels: if a rank 3 hides a rank 4 and a later
// rank 2 hides the 3, the 4 stays hidden even where it does not touch the 2.
void ResolveLayerLabel(LabelEngine* e, int32_t label) {
    LabelRecord& l = EngineLabels(e)[label];
    l.flags &= ~LABEL_HIDDEN;
    if (!LabelBeatsConflicts(e, label)) {
        l.flags |= LABEL_HIDDEN;
        return;
    }
    if (LabelCandidateCountOf(l.flags) < 1) return;
    const LabelCandidate& c = EngineCandidates(e)[l.firstCandidate];
    for (int32_t k = 0; k < CandidateConflictCount(c); ++k)
        EngineLabels(e)[EngineCandidates(e)[c.conflicts[k]].labelIndex].flags |= LABEL_HIDDEN;
}

// The record holds the class at 0, the tag at 4, the text length in byte 8, the rank in the low 4
// bits of byte 11, the text offset at 12 and the cell fractions at 16 and 18. The shield is
// centred on its point.
int32_t AddLayerShield(NavContext* nav, uint32_t cell, const LabelLayerUnit* unit,
                       const uint8_t* record) {
    LabelEngine* e = GetLabelEngine(nav);
    const ViewTransform* view = EngineView(e);
    const uint32_t classCode = GetLe32(record);
    char16_t pool[128], text[128];
    if (!PoolText(unit, GetLe32(record + 12), record[8], pool)) return -1;
    int32_t w = 0, h = 0;
    auto measure = LabelCallbackOf<MeasureBoxFn>(e, LABEL_OPTION_MEASURE_BOX);
    // The box is measured from the pool text, while the label stores the text that copyName makes
    // of it.
    if (measure == nullptr ||
        measure(view->scale, int32_t(classCode), pool, record[8], &w, &h) != 0)
        return -1;
    auto copyName = LabelCallbackOf<CopyNameFn>(e, LABEL_OPTION_COPY_NAME);
    if (copyName == nullptr || e->pointCount >= LABEL_MAX_POINTS) return -1;
    text[0] = 0;
    copyName(LABEL_KIND_SHIELD, int32_t(classCode), pool, text, 128);
    const uint16_t points = e->pointCount, textUsed = e->textUsed, rects = e->rectCount;
    int32_t x = 0, y = 0, sx = 0, sy = 0;
    CellFractionToWorld(cell, GetLe16(record + 16), GetLe16(record + 18), &x, &y);
    MapWorldToScreen(view, x, y, &sx, &sy);
    const int32_t length = Length(text);
    // The text goes in before the point and the rectangle, so a full text area can return with
    // nothing to take back.
    const int32_t at = AppendLabelText(e, text, length);
    if (at < 0) return -1;
    EnginePoints(e)[e->pointCount++] = {x, y, 0};
    // One pixel of margin on each side, bounds inclusive: w 20 at sx 100 covers 89..111.
    AddRect(e, sx - w / 2 - 1, sy - h / 2 - 1, sx + w / 2 + 1, sy + h / 2 + 1);
    // 15 stands as both anchor rule and anchor position here, outside the 0..9 that point labels
    // use.
    LabelRecord label{
        classCode, GetLe32(record + 4),
        points,    uint16_t(at),
        0,         MakeLabelFlags(LABEL_KIND_SHIELD, length, record[11] & 0xF, 15, 0)};
    return StoreLayerLabel(e, label, 15, rects, points, textUsed);
}

int32_t AddLayerLineLabel(NavContext* nav, uint32_t cell, const LabelLayerUnit* unit,
                          const uint8_t* record) {
    LabelEngine* e = GetLabelEngine(nav);
    const ViewTransform* view = EngineView(e);
    const uint32_t classCode = GetLe32(record);
    // Bits 0..6 hold the text length, 8..11 the rank and 19..28 the number of character positions,
    // which start at the fraction index stored at 16.
    const uint32_t bits = GetLe32(record + 8);
    const uint32_t flag = classCode == 49 ? 1u : 4u;
    if ((e->optionFlags & flag) == 0) return -1;
    const int32_t textLength = int32_t(bits & 0x7F);
    const int32_t first = GetLe16(record + 16);
    const int32_t chars = int32_t((bits >> 19) & 0x3FF);
    if (chars < 1 || first + chars > unit->fractionCount) return -1;
    char16_t pool[128], text[128];
    if (!PoolText(unit, GetLe32(record + 12), textLength, pool)) return -1;
    auto copyName = LabelCallbackOf<CopyNameFn>(e, LABEL_OPTION_COPY_NAME);
    if (copyName == nullptr) return -1;
    text[0] = 0;
    copyName(LABEL_KIND_LINE, int32_t(classCode), pool, text, 128);
    // One point per character; a candidate holds at most 63 rectangles.
    int32_t n = Length(text);
    // Only chars positions were checked against the fraction block, so n may not exceed them: a
    // copied name of 12 characters with 10 positions keeps its first 10.
    if (n > chars) n = chars;
    if (n > LINE_LABEL_MAX_CHARS) n = LINE_LABEL_MAX_CHARS;
    // Room for the whole run is checked before anything is appended, so the loop below cannot stop
    // halfway and AddRect cannot fail in it.
    if (n < 1 || e->pointCount + n > LABEL_MAX_POINTS || e->rectCount + n > LABEL_MAX_RECTS)
        return -1;
    int32_t f = 16, halo = 0;
    LineLabelFont(nav, int32_t(classCode), &f, &halo);
    const uint16_t points = e->pointCount, textUsed = e->textUsed, rects = e->rectCount;
    const int32_t at = AppendLabelText(e, text, n);
    if (at < 0) return -1;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* fp = unit->fractions + 4 * (first + i);
        int32_t x = 0, y = 0, sx = 0, sy = 0;
        CellFractionToWorld(cell, GetLe16(fp), GetLe16(fp + 2), &x, &y);
        EnginePoints(e)[e->pointCount++] = {x, y, 0};
        MapWorldToScreen(view, x, y, &sx, &sy);
        AddRect(e, sx - f / 2 - 1, sy - f / 2 - 1, sx + f / 2 + 1, sy + f / 2 + 1);
    }
    LabelRecord label{
        classCode, GetLe32(record + 4),
        points,    uint16_t(at),
        0,         MakeLabelFlags(LABEL_KIND_LINE, n, int32_t((bits >> 8) & 0xF), 15, 0)};
    return StoreLayerLabel(e, label, 15, rects, points, textUsed);
}

int32_t AddLayerPointLabel(NavContext* nav, uint32_t cell, const LabelLayerUnit* unit,
                           const uint8_t* record) {
    LabelEngine* e = GetLabelEngine(nav);
    const ViewTransform* view = EngineView(e);
    const uint32_t classCode = GetLe32(record);
    // Bits 0..6 hold the text length, 8..11 the rank and 13..16 the anchor rule.
    const uint32_t bits = GetLe32(record + 8);
    const int32_t rule = int32_t((bits >> 13) & 0xF);
    if (rule > 9) return -1;
    const int32_t textLength = int32_t(bits & 0x7F);
    char16_t pool[128], text[128];
    if (!PoolText(unit, GetLe32(record + 12), textLength, pool)) return -1;
    auto copyName = LabelCallbackOf<CopyNameFn>(e, LABEL_OPTION_COPY_NAME);
    if (copyName == nullptr || e->pointCount >= LABEL_MAX_POINTS) return -1;
    text[0] = 0;
    copyName(LABEL_KIND_POINT, int32_t(classCode), pool, text, 128);
    // Rule 0 is a symbol without a name: its stored text is empty and its only rectangle is the
    // symbol's.
    const int32_t length = rule == 0 ? 0 : Length(text);
    int32_t x = 0, y = 0, sx = 0, sy = 0;
    CellFractionToWorld(cell, GetLe16(record + 16), GetLe16(record + 18), &x, &y);
    MapWorldToScreen(view, x, y, &sx, &sy);
    int32_t sw = 0, sh = 0;
    auto symbolSize = LabelCallbackOf<SymbolSizeFn>(e, LABEL_OPTION_SYMBOL_SIZE);
    // Without this callback the size stays 0 by 0, and the symbol still covers 3 by 3 pixels
    // through the margin.
    if (symbolSize != nullptr) symbolSize(view->scale, int32_t(classCode), &sw, &sh);
    const uint16_t points = e->pointCount, textUsed = e->textUsed, rects = e->rectCount;
    if (rule == 0) {
        AddRect(e, sx - sw / 2 - 1, sy - sh / 2 - 1, sx + sw / 2 + 1, sy + sh / 2 + 1);
    } else {
        int32_t f = 16, halo = 0, w = 0, h = 0;
        PointLabelFont(nav, int32_t(classCode), &f, &halo);
        TextBoxSize(f, text, length, &w, &h);
        // The halo widens the box on both sides, so a 40-pixel text with halo 2 takes 44. This has
        // to come before the anchoring, which places the full box.
        w += 2 * halo;
        h += 2 * halo;
        int32_t left = 0, top = 0, r[4];
        AnchorTextBox(sx, sy, w, h, sw, sh, rule, &left, &top);
        CellRect(int32_t(cell), &r[0], &r[1], &r[2], &r[3]);
        // Nothing has been appended yet, so a name that fails the cell test is dropped without any
        // undoing. Rule 0 labels skip this test.
        if (TextBoxInsideCell(e, left, top, w, h, r) == 0) return -1;
        // With rule 5 the text box alone takes part in conflicts; the other named rules cover
        // symbol and text with a rectangle each.
        if (rule != 5)
            AddRect(e, sx - sw / 2 - 1, sy - sh / 2 - 1, sx + sw / 2 + 1, sy + sh / 2 + 1);
        AddRect(e, left - 1, top - 1, left + w + 1, top + h + 1);
    }
    const int32_t at = AppendLabelText(e, text, length);
    // Only the rectangles have been added by now, so they alone are taken back; later failures are
    // undone by StoreLayerLabel.
    if (at < 0) {
        e->rectCount = rects;
        return -1;
    }
    EnginePoints(e)[e->pointCount++] = {x, y, 0};
    LabelRecord label{
        classCode, GetLe32(record + 4),
        points,    uint16_t(at),
        0,         MakeLabelFlags(LABEL_KIND_POINT, length, int32_t((bits >> 8) & 0xF), rule, 0)};
    return StoreLayerLabel(e, label, rule, rects, points, textUsed);
}

int32_t LayoutFromLabelLayer(NavContext* nav, const ViewTransform* view, uint32_t cell,
                             const CellUnitView* v) {
    LabelEngine* e = GetLabelEngine(nav);
    if (e == nullptr || view == nullptr || v == nullptr) return LABEL_MISSING_ARGUMENT;
    e->candidateCount = e->labelCount = e->pointCount = e->rectCount = e->textUsed = 0;
    e->view = view;
    e->cellId = cell;
    LabelLayerUnit unit;
    ReadLabelLayerUnit(v, &unit);
    // A band's first index plus count stays inside its array.
    auto each = [&](const uint8_t* band, int32_t countAt, int32_t firstAt, LabelLayerArray array,
                    int32_t (*add)(NavContext*, uint32_t, const LabelLayerUnit*, const uint8_t*)) {
        // A run that does not fit is dropped whole: first 8 with count 5 in an array of 12 adds
        // nothing. A single record that its add function refuses does not stop the rest.
        const int32_t count = GetLeI16(band + countAt), first = GetLeI16(band + firstAt);
        if (count < 1 || first < 0 || first + count > unit.counts[array]) return;
        for (int32_t i = 0; i < count; ++i)
            add(nav, cell, &unit, unit.arrays[array] + LAYER_LABEL_RECORD_BYTES * (first + i));
    };
    int32_t firstBand = -1;
    // Takes the first band in stored order whose limit reaches the scale: with limits 1000, 5000
    // and 20000 and scale 3000 it is the second, and points then come from the second and third.
    // If no band qualifies, an empty layout is stored.
    for (int32_t b = 0; b < unit.bandCount; ++b)
        if (GetLeI32(unit.bands + BAND_BYTES * b + 4) >= view->scale) {
            firstBand = b;
            break;
        }
    if (firstBand >= 0) {
        const uint8_t* band = unit.bands + BAND_BYTES * firstBand;
        // Shields come first, then lines, then points, so at equal rank a shield keeps its place
        // against a line, and a line against a point.
        if ((e->optionFlags & 2) != 0) each(band, 10, 16, LAYER_SHIELDS, AddLayerShield);
        each(band, 12, 18, LAYER_LINES, AddLayerLineLabel);
        for (int32_t b = firstBand; (e->optionFlags & 8) != 0 && b < unit.bandCount; ++b)
            each(unit.bands + BAND_BYTES * b, 8, 14, LAYER_POINTS, AddLayerPointLabel);
    }
    // StoreLayerLabel refuses labels beyond LABEL_MAX_LABELS, so both arrays are large enough. The
    // order is simply that of adding.
    uint16_t order[LABEL_MAX_LABELS];
    uint8_t anchors[LABEL_MAX_LABELS];
    for (int32_t i = 0; i < e->labelCount; ++i) {
        const LabelRecord& l = EngineLabels(e)[i];
        order[i] = uint16_t(i);
        anchors[i] = uint8_t(CandidateAnchor(EngineCandidates(e)[l.firstCandidate]));
    }
    return StoreCellLayout(e, order, anchors, e->labelCount, true);
}

int32_t LoadLabelLayerLayout(NavContext* nav, const ViewTransform* view, uint32_t cell) {
    CellUnitView v;
    std::memset(&v, 0, sizeof v);
    // The view is zeroed beforehand and released on failure as well as on success. On success the
    // release waits until the layout is built, because the LabelLayerUnit points into the loaded
    // bytes.
    if (LoadCellUnit(int32_t(cell), 22, &v) != 0) {
        ReleaseCellUnit(&v);
        return -1;
    }
    const int32_t rc = LayoutFromLabelLayer(nav, view, cell, &v);
    ReleaseCellUnit(&v);
    return rc;
}
