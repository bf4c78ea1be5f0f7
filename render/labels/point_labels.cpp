/*
 * Turns one label record into candidate boxes for the label engine, which later picks among them.
 * The label's point must lie in the current cell; it is projected to the screen, and its symbol
 * and text are measured, by callbacks where they are set. PlacePointLabels tries anchor positions
 * round the symbol, while PlaceShieldLabel offers one centred box. Both append rectangles to the
 * engine's shared pool and end in RecordLabel, which stores the label, hands the candidates to the
 * conflict graph and gives the rectangles back when that fails.
 */
#include "render/labels/point_labels.h"

#include "core/navcontext.h"
#include "mapdb/cell_grid.h"
#include "render/labels/label_styles.h"
#include "render/labels/label_work.h"
#include "render/render_result.h"
#include "render/view/view_transform.h"

namespace {

// Positions are numbered in rows of three from the top left, 5 being the middle. The order is the
// preference: below, above, right, left.
constexpr int8_t kRoadAnchors[4] = {8, 2, 6, 4};
// Right, left, below and above come first, then the four corners, those on the right before those
// on the left.
constexpr int8_t kOtherAnchors[8] = {6, 4, 8, 2, 3, 9, 1, 7};

const ViewTransform* EngineView(const LabelEngine* engine) {
    return static_cast<const ViewTransform*>(engine->view);
}

LabelRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    return {ClampPixel(l), ClampPixel(t), ClampPixel(r), ClampPixel(b)};
}

// Appends a rectangle while the array has room; the candidate counts only those kept.
void AddRect(LabelEngine* engine, LabelCandidate& c, const LabelRect& r) {
    // With a full pool the rectangle is dropped silently and the candidate's count stays true to
    // what is stored.
    if (engine->rectCount >= LABEL_MAX_RECTS) return;
    // A candidate names its rectangles by first index and count, so all of them must be added
    // before the next candidate gets any.
    if (CandidateRectCount(c) == 0) c.firstRect = engine->rectCount;
    EngineRects(engine)[engine->rectCount++] = r;
    // The count sits in the flags from bit 6 up, so adding 64 raises it by one. The flags must
    // therefore be set before the first rectangle is added.
    c.candFlags = uint16_t(c.candFlags + (1u << 6));
}

// Appends the label and hands its candidates to the conflict graph.
int32_t RecordLabel(LabelEngine* engine, const LabelRecord* label, LabelCandidate* candidates,
                    int32_t kept, uint32_t rectsBefore) {
    // A full label table is no error: the rectangles go back to the pool and the result is 0.
    if (engine->labelCount >= LABEL_MAX_LABELS) {
        engine->rectCount = uint16_t(rectsBefore);
        return 0;
    }
    const uint16_t index = engine->labelCount;
    LabelRecord& out = EngineLabels(engine)[engine->labelCount++];
    out = *label;
    // Taken before the candidates are appended, so it is the index the first of them will get.
    out.firstCandidate = engine->candidateCount;
    // Bits 18 to 20 hold the number of candidates, at most 7; the callers keep no more than 4. The
    // old value must be cleared first, as the new one is only or-ed in.
    out.flags = (out.flags & ~(7u << 18)) | (uint32_t(kept) & 7) << 18;
    for (int32_t i = 0; i < kept; ++i)
        candidates[i].labelIndex = index;
    if (AddLabelCandidates(engine, kept, candidates) != 0) {
        // The label stays in the table but with no candidates, so nothing refers to the rectangles
        // released next.
        out.flags &= ~(7u << 18);
        engine->rectCount = uint16_t(rectsBefore);
        return LABEL_NO_MEMORY;
    }
    return 0;
}

} // namespace

// Gives the positions to try and how many fitting ones to keep. Road classes may keep all four of
// theirs, others the first two that fit out of eight. Without the callback every class counts as
// other.
const int8_t* AutoAnchorList(LabelEngine* engine, int32_t scale, int32_t classCode, int32_t* count,
                             int32_t* limit) {
    int32_t road = 0;
    if (engine != nullptr && engine->callbacks[LABEL_OPTION_IS_ROAD_CLASS - 101] != nullptr)
        road = LabelCallbackOf<IsRoadClassFn>(engine, LABEL_OPTION_IS_ROAD_CLASS)(scale, classCode);
    if (road == 1) {
        *count = 4;
        *limit = 4;
        return kRoadAnchors;
    }
    *count = 8;
    *limit = 2;
    return kOtherAnchors;
}

void PointLabelFont(NavContext* nav, int32_t classCode, int32_t* pixels, int32_t* halo) {
    LabelEngine* engine = GetLabelEngine(nav);
    *pixels = 16;
    *halo = 0;
    auto hook =
        engine != nullptr ? LabelCallbackOf<LabelFontFn>(engine, LABEL_OPTION_POINT_FONT) : nullptr;
    // A hook decides alone and the style table is not asked. Without a view it gets scale 0.
    if (hook != nullptr) {
        const auto* view = static_cast<const ViewTransform*>(engine->view);
        hook(view != nullptr ? view->scale : 0, classCode, pixels, halo);
        return;
    }
    int32_t kind = 0;
    LabelStyleFont(nav, 0, classCode, pixels, &kind);
    *halo = kind == 2 || kind == 5 ? 1 : 0;
}

// Units from 256 up take the full size, others half of it, rounded down: 7 pixels at size 15.
// Stops at the terminator or at maxChars, whichever comes first.
int32_t TextPixelWidth(int32_t f, const char16_t* text, int32_t maxChars) {
    if (text == nullptr) return 0;
    int32_t w = 0;
    for (int32_t i = 0; i < maxChars && text[i] != 0; ++i)
        w += text[i] >= 256 ? f : f / 2;
    return w;
}

// Only the first line break splits the text, so a box has one line or two. At size 16, two letters
// above three give widths 16 and 24, and so a box of 24 x 32.
void TextBoxSize(int32_t f, const char16_t* text, int32_t length, int32_t* w, int32_t* h) {
    int32_t breakAt = -1;
    for (int32_t i = 0; text != nullptr && i < length && text[i] != 0; ++i)
        if (text[i] == u'\n') {
            breakAt = i;
            break;
        }
    if (breakAt < 0) {
        *w = TextPixelWidth(f, text, length);
        *h = f;
        return;
    }
    const int32_t a = TextPixelWidth(f, text, breakAt);
    // The line break itself belongs to neither line, hence the one unit less.
    const int32_t b = TextPixelWidth(f, text + breakAt + 1, length - breakAt - 1);
    *w = a > b ? a : b;
    *h = 2 * f;
}

void AnchorTextBox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh,
                   int32_t position, int32_t* left, int32_t* top) {
    // Other positions leave the outputs untouched, so callers have to filter them or set defaults.
    if (position < 1 || position > 9) return;
    // Column 0 is left of the symbol and row 0 above it. For a symbol of 20 x 20 at (100, 100) and
    // a text of 40 x 16, position 6 gives left 110, top 92, and position 2 gives left 80, top 74.
    const int32_t column = (position - 1) % 3, row = (position - 1) / 3;
    *left = column == 0 ? x - sw / 2 - w : column == 1 ? x - w / 2 : x + sw / 2;
    *top = row == 0 ? y + sh / 2 - sh - h : row == 1 ? y - h / 2 : y + sh / 2;
}

int32_t PointInCell(const LabelEngine*, const int32_t r[4], int32_t x, int32_t y) {
    return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3] ? 1 : 0;
}

// The corners are taken back to world coordinates because the cell is a rectangle there, but need
// not be an upright one on a turned or tilted screen. One corner outside is enough to refuse the
// box.
int32_t TextBoxInsideCell(const LabelEngine* engine, int32_t left, int32_t top, int32_t w,
                          int32_t h, const int32_t cellRect[4]) {
    const ViewTransform* view = EngineView(engine);
    const int32_t corners[4][2] = {
        {left, top}, {left + w, top}, {left + w, top + h}, {left, top + h}};
    for (const auto& c : corners) {
        int32_t x = 0, y = 0;
        MapScreenToWorld(view, ClampPixel(c[0]), ClampPixel(c[1]), &x, &y);
        if (PointInCell(engine, cellRect, x, y) == 0) return 0;
    }
    return 1;
}

// Returns -1 when there is nothing to place here, LABEL_NO_MEMORY when the graph cannot take the
// candidates, and 0 otherwise, also when no position fitted.
int32_t PlacePointLabels(NavContext* nav, const LabelRecord* label) {
    LabelEngine* engine = GetLabelEngine(nav);
    if (engine == nullptr || label == nullptr || engine->view == nullptr) return -1;
    const ViewTransform* view = EngineView(engine);
    int32_t cell[4];
    CellRect(int32_t(engine->cellId), &cell[0], &cell[1], &cell[2], &cell[3]);
    const LabelPoint& p = EnginePoints(engine)[label->pointIndex];
    if (PointInCell(engine, cell, p.x, p.y) == 0) return -1;
    int32_t x = 0, y = 0;
    MapWorldToScreen(view, p.x, p.y, &x, &y);
    const int32_t classCode = int32_t(label->classId);
    // Without the callback the symbol has no size and the text is set directly against the point.
    int32_t sw = 0, sh = 0;
    auto symbolSize = LabelCallbackOf<SymbolSizeFn>(engine, LABEL_OPTION_SYMBOL_SIZE);
    if (symbolSize != nullptr) symbolSize(view->scale, classCode, &sw, &sh);
    // 0 means the symbol alone, 1 to 9 one fixed position, and 15 a choice from the automatic
    // list.
    const int32_t rule = LabelAnchorRuleOf(label->flags);
    int32_t w = 0, h = 0;
    if (rule != 0) {
        int32_t f = 16, halo = 0;
        PointLabelFont(nav, classCode, &f, &halo);
        TextBoxSize(f, engine->text + label->textOffset, LabelLengthOf(label->flags), &w, &h);
        // The halo lies on both sides of the text, so it counts twice.
        w += 2 * halo;
        h += 2 * halo;
    }
    const int8_t single[1] = {int8_t(rule)};
    const int8_t* positions = single;
    int32_t count = 1, limit = 2;
    if (rule == 15) positions = AutoAnchorList(engine, view->scale, classCode, &count, &limit);

    // The mark to which RecordLabel sets the pool back if the label cannot be kept.
    const uint32_t rectsBefore = engine->rectCount;
    LabelCandidate candidates[8] = {};
    int32_t kept = 0;
    // One pixel of margin on each side keeps neighbouring labels from touching.
    const LabelRect symbol = Rect(x - sw / 2 - 1, y - sh / 2 - 1, x + sw / 2 + 1, y + sh / 2 + 1);
    for (int32_t i = 0; i < count && kept < limit; ++i) {
        const int32_t pos = positions[i];
        // kept moves on only after a success, so a refused position leaves this entry unwritten
        // for the next one.
        LabelCandidate& c = candidates[kept];
        if (pos == 0) {
            c.candFlags = MakeCandidateFlags(0, 0);
            AddRect(engine, c, symbol);
            ++kept;
            break;
        }
        if (pos < 1 || pos > 9) continue;
        int32_t left = 0, top = 0;
        AnchorTextBox(x, y, w, h, sw, sh, pos, &left, &top);
        if (TextBoxInsideCell(engine, left, top, w, h, cell) == 0) continue;
        c.candFlags = MakeCandidateFlags(0, pos);
        const LabelRect text = Rect(left - 1, top - 1, left + w + 1, top + h + 1);
        // Beside the symbol, one rectangle round both is enough. In the example of position 6 the
        // symbol spans 89 to 111 and the text 109 to 151, which join to 89 to 151.
        if (pos == 4 || pos == 6) {
            AddRect(engine, c,
                    {text.left < symbol.left ? text.left : symbol.left,
                     text.top < symbol.top ? text.top : symbol.top,
                     text.right > symbol.right ? text.right : symbol.right,
                     text.bottom > symbol.bottom ? text.bottom : symbol.bottom});
        } else if (pos == 5) {
            // The text lies over the point itself, and its rectangle alone stands for the label.
            AddRect(engine, c, text);
        } else {
            // Above, below or at a corner, a joint rectangle would also block the empty space
            // beside the symbol, so the two stay separate.
            AddRect(engine, c, symbol);
            AddRect(engine, c, text);
        }
        ++kept;
    }
    return RecordLabel(engine, label, candidates, kept, rectsBefore);
}

// A shield has a single candidate centred on its point. Only the point has to lie in the cell, not
// the whole box.
int32_t PlaceShieldLabel(NavContext* nav, const LabelRecord* label) {
    LabelEngine* engine = GetLabelEngine(nav);
    if (engine == nullptr || label == nullptr || engine->view == nullptr) return -1;
    const ViewTransform* view = EngineView(engine);
    int32_t cell[4];
    CellRect(int32_t(engine->cellId), &cell[0], &cell[1], &cell[2], &cell[3]);
    const LabelPoint& p = EnginePoints(engine)[label->pointIndex];
    if (PointInCell(engine, cell, p.x, p.y) == 0) return -1;
    int32_t width = 0, height = 0;
    auto measure = LabelCallbackOf<MeasureBoxFn>(engine, LABEL_OPTION_MEASURE_BOX);
    // Without the callback the size stays 0 and the margin alone leaves a box from x - 1 to x + 1.
    if (measure != nullptr)
        measure(view->scale, int32_t(label->classId), engine->text + label->textOffset,
                LabelLengthOf(label->flags), &width, &height);
    int32_t x = 0, y = 0;
    MapWorldToScreen(view, p.x, p.y, &x, &y);
    const uint32_t rectsBefore = engine->rectCount;
    LabelCandidate c{};
    c.candFlags = MakeCandidateFlags(0, 15);
    AddRect(engine, c,
            Rect(x - width / 2 - 1, y - height / 2 - 1, x + width / 2 + 1, y + height / 2 + 1));
    return RecordLabel(engine, label, &c, 1, rectsBefore);
}
