/*
 * Decides which names and shields find room on the map and keeps them in three fixed lists of the
 * current map view. The Add functions measure the text, build a box round the screen point, test
 * it against the lists and fill a cleared slot, which the caller completes. For a new view
 * CarryPlacedNames projects the slots' world points again and closes the gaps of names that fell
 * away. A slot stores its unturned box with the turn beside it. The lists change in place, so a
 * slot pointer holds only until the next change.
 */
#include "render/labels/placed_names.h"

#include "core/navcontext.h"
#include "gfx/gfx_text.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "platform/textenc.h"
#include "render/labels/road_names.h"
#include "render/view/map_view.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kTextUnits = 41; // a measured name: 40 characters and the terminator
// Must equal the length of PlacedName::text. The box is measured from up to 40 characters, but the
// slot keeps 18 and a terminator.
constexpr int32_t kSlotTextUnits = 19;

// May be null. The entry points test it before they call helpers such as SymbolHeight, which use
// it untested.
MapDrawContext* Ctx() {
    return CurrentMapView();
}

// Gives the array and, through count, the address of its counter, so that callers can append or
// shorten. A kind that is neither road nor point name means the shields.
PlacedName* List(MapDrawContext* ctx, int32_t kind, int16_t** count) {
    switch (kind) {
    case PLACED_ROAD_NAME:
        *count = &ctx->roadNameCount;
        return ctx->roadNames;
    case PLACED_POINT_NAME:
        *count = &ctx->pointNameCount;
        return ctx->pointNames;
    default:
        *count = &ctx->shieldNameCount;
        return ctx->shieldNames;
    }
}

// Bounds the stored count to the array, so that a loop over it cannot run past the 200 slots.
int32_t Used(int16_t count) {
    return std::clamp<int32_t>(count, 0, PLACED_NAME_CAPACITY);
}

// Edges are inclusive: boxes that share a pixel column or row overlap. A right edge of 10 meets a
// left edge of 10, but not one of 11.
bool Overlap(const int32_t a[4], const int32_t b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// AddPlacedName leaves both values zero. A name from AddRotatedName counts as turned even at angle
// 0, where the cosine is 1024.
bool Turned(const PlacedName& s) {
    return s.rotSin != 0 || s.rotCos != 0;
}

// The point name's symbol height for the view, or -1 when its class has a symbol that the view
// cannot give; 0 without symbol.
int32_t SymbolHeight(const ViewTransform* view, uint32_t classCode, const int32_t screen[2]) {
    if (HasPoiSymbol(classCode) != 1) return 0;
    NavContext* nav = GetNavContext();
    const SymbolStyle* style = FindSymbolStyle(nav, classCode);
    if (style == nullptr) return -1;
    SymbolSize size{};
    // Bits 4 and 5 of the layer flags hold the size mode, which SizeVariant reads too.
    const uint16_t mode = uint16_t((Ctx()->renderOptions.layerFlags >> 4) & 3);
    if (ChooseSymbolSize(style, view, mode, screen, &size) != 0) return -1;
    return size.height;
}

// Step 3's box of a point name: below-the-symbol text box, or the symbol alone.
void PointNameBox(int32_t x, int32_t y, int32_t width, int32_t height, int32_t symbolHeight,
                  bool withText, int32_t box[4]) {
    // Without text the box is a square of the symbol's height, centred on the point.
    if (!withText) {
        box[0] = x - symbolHeight / 2;
        box[1] = y - symbolHeight / 2;
        box[2] = box[0] + symbolHeight;
        box[3] = box[1] + symbolHeight;
        return;
    }
    // The symbol is centred on the point and the text hangs below it. With y 100, symbol height 20
    // and text height 16 the box runs from 90 to 126; without symbol it runs from 92 to 108.
    box[0] = x - width / 2;
    box[2] = box[0] + width;
    box[1] = symbolHeight > 0 ? y - symbolHeight / 2 : y - height / 2;
    box[3] = box[1] + symbolHeight + height;
}

// Right and bottom are left and top plus the full size, so RebuildBox can recover the size as a
// difference. With x 100 and width 15 the box runs from 93 to 108.
void CentredBox(int32_t x, int32_t y, int32_t width, int32_t height, int32_t box[4]) {
    box[0] = x - width / 2;
    box[1] = y - height / 2;
    box[2] = box[0] + width;
    box[3] = box[1] + height;
}

// The sign a bird's-eye road name stands on: the first box of the point's band wide enough.
bool SignBox(const MapDrawContext* ctx, int32_t band, int32_t x, int32_t y, int32_t textWidth,
             int32_t box[4]) {
    const int32_t count = std::clamp<int32_t>(ctx->shieldBoxCount, 0, STYLE_SHIELD_BOX_CAPACITY);
    // The table is split into three equal runs, one for each band; a remainder is not used. Ten
    // boxes give runs of three, and index 9 is left out.
    const int32_t perBand = count / 3;
    if (band < 0 || band > 2) return false;
    for (int32_t i = band * perBand; i < (band + 1) * perBand; ++i) {
        const ShieldBox& b = ctx->styles.shieldBoxes[i];
        // The sign must leave ten pixels beside the text, so a text of 50 needs a box at least 60
        // wide.
        if (b.maxWidth < textWidth + 10) continue;
        // The sign stands on its point: y is the bottom edge, not the middle. RebuildBox repeats
        // this for road names marked with hasSymbol.
        box[0] = x - b.maxWidth / 2;
        box[1] = y - b.maxHeight;
        box[2] = box[0] + b.maxWidth;
        box[3] = y;
        return true;
    }
    return false;
}

// In bird's-eye view the variant is the row band. Otherwise it follows the size mode: 1 gives 0, 2
// gives 1, and both 0 and 3 give 2.
int32_t SizeVariant(const MapDrawContext* ctx, const ViewTransform* view, int32_t band) {
    if (view->mode == VIEW_BIRDS_EYE) return band;
    const uint32_t mode = (ctx->renderOptions.layerFlags >> 4) & 3;
    return mode == 1 ? 0 : mode == 2 ? 1 : 2;
}

// The growth is for the whole width or height, so 2 means one pixel on each side.
int32_t HaloGrowth(int32_t haloKind) {
    if (haloKind == 2) return 2;
    if (haloKind == 4 || haloKind == 5) return 4;
    return 0;
}

// Clears the whole field and fills at most 18 units, so the text stays terminated. A null text
// leaves it empty.
void CopySlotText(PlacedName* slot, const char16_t* text) {
    std::memset(slot->text, 0, sizeof slot->text);
    for (int32_t i = 0; text != nullptr && i < kSlotTextUnits - 1 && text[i] != 0; ++i)
        slot->text[i] = text[i];
}

// The turned corners of a rectangle about its centre.
void TurnedCorners(const int32_t r[4], int32_t sin, int32_t cos, int32_t flag, int32_t out[4][2]) {
    // The same rounded centre serves all four corners, so the box turns about one point.
    const int32_t cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
    if (flag == -1) sin = -sin;
    // The corners run round the rectangle, so i and (i + 1) % 4 are the ends of one edge.
    // RotatedRectsIntersect relies on this order.
    const int32_t corners[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
    for (int32_t i = 0; i < 4; ++i)
        RotatePoint(cx, cy, sin, cos, 0, 1024, corners[i][0], corners[i][1], &out[i][0],
                    &out[i][1]);
}

// Whether the name is placed without overlap test: point names in a north-up view from
// 1:2,000,000 on.
bool SkipsOverlapTest(const ViewTransform* view, int32_t kind) {
    return kind == PLACED_POINT_NAME && view->mode == VIEW_NORTH_UP && view->scale >= 2000000;
}

// The slot's box at a new screen point, as AddPlacedName built it.
void RebuildBox(const PlacedName& s, int32_t x, int32_t y, int32_t box[4]) {
    // The size is taken from the stored box, halo included, so the text need not be measured again
    // while the map pans.
    const int32_t w = s.rect[2] - s.rect[0], h = s.rect[3] - s.rect[1];
    if (s.kind == PLACED_POINT_NAME && s.symbolHeight > 0) {
        box[0] = x - w / 2;
        box[1] = y - s.symbolHeight / 2;
        box[2] = box[0] + w;
        box[3] = box[1] + h;
    } else if (s.kind == PLACED_ROAD_NAME && s.hasSymbol != 0 && !Turned(s)) {
        box[0] = x - w / 2;
        box[1] = y - h;
        box[2] = box[0] + w;
        box[3] = y;
    } else {
        // Point names without symbol, shields and road names without a sign lie centred on their
        // point.
        CentredBox(x, y, w, h, box);
    }
}

} // namespace

// The width of the test must fit the encoding. Read by single bytes on a little-endian machine, a
// UTF-16 text that starts with U+4E00 would look empty, as its first byte is zero.
int32_t MapTextEmpty(const void* text) {
    if (text == nullptr) return 1;
    if (IsMapTextNarrow() != 0) return static_cast<const char*>(text)[0] == 0 ? 1 : 0;
    return static_cast<const char16_t*>(text)[0] == 0 ? 1 : 0;
}

// An estimate from the pixel size alone: units below 256 take half of it, others all of it. Two
// Latin letters and one Chinese character at 16 pixels give 8 + 8 + 16 = 32. A null text has width
// 0 but still the full height.
void MapTextExtent(const char16_t* text, int32_t pixels, int32_t* width, int32_t* height) {
    int32_t w = 0;
    for (int32_t i = 0; text != nullptr && text[i] != 0; ++i)
        w += text[i] < 256 ? pixels / 2 : pixels;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = pixels;
}

int32_t PrepareMapText(const void* source, int32_t font, int32_t, char16_t* destination,
                       int32_t bytes, int32_t* width, int32_t* height) {
    // The sizes are cleared before any check, so a caller that ignores the result works with 0 x 0
    // after a failure.
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    if (destination == nullptr || bytes < 2) return -1;
    // Clearing the whole destination also provides the terminator, since the copies below stop one
    // unit short and write none. An odd byte count is rounded down.
    std::memset(destination, 0, size_t(bytes / 2) * 2);
    if (source == nullptr) return -1;
    // One unit is kept for the terminator: the 82 bytes of a prepared name hold 40 characters.
    const int32_t room = bytes / 2 - 1;
    if (IsMapTextNarrow() != 0) {
        // A GBK character never yields more units than it has bytes.
        char narrow[2 * kTextUnits + 2] = {};
        // The limit counts bytes here, not characters, so 40 takes in twenty two-byte characters.
        // The zeroed buffer is longer than the limit and stays terminated.
        std::strncpy(narrow, static_cast<const char*>(source),
                     size_t(std::min(room, 2 * kTextUnits)));
        char16_t wide[2 * kTextUnits + 2] = {};
        GbkToUnicode(narrow, wide);
        for (int32_t i = 0; i < room && wide[i] != 0; ++i)
            destination[i] = wide[i];
    } else {
        const auto* text = static_cast<const char16_t*>(source);
        for (int32_t i = 0; i < room && text[i] != 0; ++i)
            destination[i] = text[i];
    }
    // Measured as the text is drawn: a size code the display draws larger than its nominal
    // size would give boxes that names overlap out of.
    GfxTextExtent(destination, int16_t(font), width, height);
    return 0;
}

// Orders by unit value, not by language. A null sorts before any text and equals another null; a
// text that is the beginning of the other sorts first.
int32_t WideCompare(const char16_t* a, const char16_t* b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

// Turns a font code into the code for the shrunk pixel size, so that far rows of a bird's-eye view
// can have smaller names. Only bands 0 and 1 shrink, and without a context nothing does. A font of
// 24 pixels shrunk by 4 has 20 and gets code 5.
int32_t FontForBand(const MapDrawContext* ctx, int32_t font, int32_t band) {
    int32_t pixels = FontPixelSize(uint32_t(font));
    if (ctx != nullptr) {
        if (band == 1) pixels -= ctx->renderOptions.textShrinkBand1;
        if (band == 0) pixels -= ctx->renderOptions.textShrinkBand0;
    }
    if (pixels < 13) return 1;
    if (pixels < 15) return 2;
    if (pixels < 17) return 3;
    if (pixels < 21) return 5;
    if (pixels < 25) return 10;
    if (pixels < 29) return 20;
    if (pixels <= 32) return 30;
    // Above 32 pixels no smaller code is chosen and the name keeps the one it came with.
    return font;
}

// The sum is made in 64 bits because two large world coordinates can overflow 32. Halves are cut
// towards zero: -3 and 0 give -1.
void MidPoint(const int32_t p[2], const int32_t q[2], int32_t out[2]) {
    out[0] = int32_t((int64_t(p[0]) + q[0]) / 2);
    out[1] = int32_t((int64_t(p[1]) + q[1]) / 2);
}

void TranslateRect(int32_t rect[4], int32_t dx, int32_t dy) {
    rect[0] += dx;
    rect[1] += dy;
    rect[2] += dx;
    rect[3] += dy;
}

void TranslatePoint(int32_t* x, int32_t* y, int32_t dx, int32_t dy) {
    *x += dx;
    *y += dy;
}

// Replaces the rectangle by the upright box round its turned corners. Callers that still need the
// unturned one must pass a copy, as AddRotatedName does.
void TurnedRectBounds(int32_t rect[4], int32_t sin, int32_t cos, int32_t flag) {
    int32_t c[4][2];
    TurnedCorners(rect, sin, cos, flag, c);
    rect[0] = rect[2] = c[0][0];
    rect[1] = rect[3] = c[0][1];
    for (int32_t i = 1; i < 4; ++i) {
        rect[0] = std::min(rect[0], c[i][0]);
        rect[1] = std::min(rect[1], c[i][1]);
        rect[2] = std::max(rect[2], c[i][0]);
        rect[3] = std::max(rect[3], c[i][1]);
    }
}

int32_t RotatedRectsIntersect(const int32_t a[4], int32_t sinA, int32_t cosA, int32_t flagA,
                              const int32_t b[4], int32_t sinB, int32_t cosB, int32_t flagB) {
    int32_t boxA[4] = {a[0], a[1], a[2], a[3]}, boxB[4] = {b[0], b[1], b[2], b[3]};
    TurnedRectBounds(boxA, sinA, cosA, flagA);
    TurnedRectBounds(boxB, sinB, cosB, flagB);
    // The upright bounds settle most of the distant pairs cheaply, before up to 16 pairs of edges
    // are tested.
    if (!Overlap(boxA, boxB)) return 0;
    int32_t ca[4][2], cb[4][2];
    TurnedCorners(a, sinA, cosA, flagA, ca);
    TurnedCorners(b, sinB, cosB, flagB, cb);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 4; ++j)
            if (SegmentsIntersect(ca[i][0], ca[i][1], ca[(i + 1) % 4][0], ca[(i + 1) % 4][1],
                                  cb[j][0], cb[j][1], cb[(j + 1) % 4][0], cb[(j + 1) % 4][1]) != 0)
                return 1;
    return 0;
}

int32_t OverlapsPlacedNames(const int32_t rect[4], int32_t* slot, int32_t kind) {
    // Set before the checks, so the index is -1 whenever nothing is hit.
    if (slot != nullptr) *slot = -1;
    MapDrawContext* ctx = Ctx();
    if (ctx == nullptr || rect == nullptr) return OVERLAP_NONE;
    struct Pass {
        int32_t list;
        int32_t answer;
    };
    // The kind offered chooses the lists and their order. Point names are held only against point
    // names, shields also against shields, and road names against all three lists.
    static const Pass kPoint[] = {{PLACED_POINT_NAME, OVERLAP_POINT_NAME}};
    static const Pass kRoad[] = {{PLACED_ROAD_NAME, OVERLAP_ROAD_NAME},
                                 {PLACED_SHIELD, OVERLAP_SHIELD},
                                 {PLACED_POINT_NAME, OVERLAP_POINT_NAME}};
    static const Pass kShield[] = {{PLACED_SHIELD, OVERLAP_SHIELD},
                                   {PLACED_POINT_NAME, OVERLAP_POINT_NAME}};
    const Pass* passes = kind == PLACED_POINT_NAME  ? kPoint
                         : kind == PLACED_ROAD_NAME ? kRoad
                                                    : kShield;
    // Must equal the length of the table chosen above.
    const int32_t n = kind == PLACED_POINT_NAME ? 1 : kind == PLACED_ROAD_NAME ? 3 : 2;
    for (int32_t p = 0; p < n; ++p) {
        int16_t* count = nullptr;
        PlacedName* list = List(ctx, passes[p].list, &count);
        for (int32_t i = 0; i < Used(*count); ++i)
            if (Overlap(list[i].rect, rect)) {
                // The index belongs to the list named by the answer, and the first hit in table
                // order wins. AddPlacedName uses both to find the slot it may replace.
                if (slot != nullptr) *slot = i;
                return passes[p].answer;
            }
    }
    return OVERLAP_NONE;
}

// Nothing is written to the lists until every test has passed, so a refused name leaves them as
// they were. Without a world point the slot has 0, 0; the caller must fill it in before
// CarryPlacedNames projects it.
PlacedName* AddPlacedName(const ViewTransform* view, const int32_t screenPoint[2],
                          const int32_t worldPoint[2], const void* text, int32_t font,
                          int32_t withText, uint32_t classCode, int32_t haloKind, int32_t kind) {
    MapDrawContext* ctx = Ctx();
    if (ctx == nullptr || view == nullptr || screenPoint == nullptr) return nullptr;
    if (kind < PLACED_ROAD_NAME || kind > PLACED_SHIELD) return nullptr;
    int16_t* count = nullptr;
    PlacedName* list = List(ctx, kind, &count);
    // A full list refuses the name here, before the overlap test, even when the name could have
    // replaced a slot.
    if (Used(*count) >= PLACED_NAME_CAPACITY) return nullptr;
    const int32_t x = screenPoint[0], y = screenPoint[1];
    int32_t symbolHeight = 0;
    uint8_t hasSymbol = 0;
    if (kind == PLACED_POINT_NAME) {
        symbolHeight = SymbolHeight(view, classCode, screenPoint);
        // A class whose symbol the view cannot give is refused whole, text included.
        if (symbolHeight < 0) return nullptr;
        hasSymbol = symbolHeight > 0 ? 1 : 0;
    }
    char16_t prepared[kTextUnits] = {};
    int32_t box[4] = {};
    int32_t sizeVariant = 0;
    if (kind == PLACED_SHIELD) {
        int32_t w = 0, h = 0;
        if (text == nullptr ||
            MeasureShieldText(GetNavContext(), static_cast<const char16_t*>(text), &w, &h) != 0)
            return nullptr;
        CentredBox(x, y, w, h, box);
        // The box is already known from the shield's own measure, so only the text is wanted here.
        PrepareMapText(text, font, 0, prepared, sizeof prepared, nullptr, nullptr);
    } else {
        // Band 2 stands for full size, and only a bird's-eye view asks for another.
        int32_t band = 2;
        if (view->mode == VIEW_BIRDS_EYE) {
            const ViewPoint p{x, y};
            band = ClassifyRowBand(ctx, view, &p);
            // The new code goes into the measuring below and into the slot, so box and drawn text
            // use the same size.
            font = FontForBand(ctx, font, band);
        }
        sizeVariant = SizeVariant(ctx, view, band);
        int32_t w = 0, h = 0;
        PrepareMapText(text, font, 0, prepared, sizeof prepared, &w, &h);
        // The halo is drawn round the text and needs room too. SignBox below is also asked with
        // the grown width.
        w += HaloGrowth(haloKind);
        h += HaloGrowth(haloKind);
        if (kind == PLACED_ROAD_NAME) {
            // A sign that fits replaces the text box altogether, and hasSymbol then records that
            // the box stands on its point. When no sign is wide enough the name falls back to a
            // centred box.
            if (view->mode == VIEW_BIRDS_EYE && SignBox(ctx, band, x, y, w, box))
                hasSymbol = 1;
            else
                CentredBox(x, y, w, h, box);
        } else {
            PointNameBox(x, y, w, h, symbolHeight, withText != 0, box);
        }
    }
    PlacedName* slot = nullptr;
    // A point name carried over from the last frame is offered again at the same world point. This
    // refuses it even in views that skip the overlap test, where it would otherwise pile up.
    if (kind == PLACED_POINT_NAME && worldPoint != nullptr)
        for (int32_t i = 0; i < Used(*count); ++i)
            if (list[i].kind == PLACED_POINT_NAME && list[i].worldX == worldPoint[0] &&
                list[i].worldY == worldPoint[1])
                return nullptr;
    if (!SkipsOverlapTest(view, kind)) {
        int32_t other = -1;
        const int32_t hit = OverlapsPlacedNames(box, &other, kind);
        if (hit != OVERLAP_NONE) {
            // Only a point name may push out another point name; a hit of any other sort ends the
            // attempt.
            if (kind != PLACED_POINT_NAME || hit != OVERLAP_POINT_NAME) return nullptr;
            // The old name stays unless the comparison of old with new gives 1 or more, so equal
            // categories keep the first comer.
            if (ComparePoiCategories(int32_t(ctx->pointNames[other].classCode),
                                     int32_t(classCode)) < 1)
                return nullptr;
            // The slot is overwritten where it lies and the count does not grow.
            slot = &ctx->pointNames[other];
        }
    }
    if (slot == nullptr) slot = &list[(*count)++];
    // Removes what an earlier name left, above all its drawn mark and turn, which would otherwise
    // pass to the new one.
    std::memset(slot, 0, sizeof *slot);
    std::memcpy(slot->rect, box, sizeof box);
    slot->hasSymbol = hasSymbol;
    slot->font = uint8_t(font);
    slot->kind = uint8_t(kind);
    slot->classCode = classCode;
    slot->sizeVariant = int16_t(sizeVariant);
    slot->symbolId = uint32_t(-1);
    slot->symbolHeight = int16_t(symbolHeight);
    slot->haloKind = int16_t(haloKind);
    if (worldPoint != nullptr) {
        slot->worldX = worldPoint[0];
        slot->worldY = worldPoint[1];
    }
    CopySlotText(slot, prepared);
    return slot;
}

// The slot takes the unturned box together with sine, cosine and flag, and readers turn it
// themselves. No world point is stored, so the caller has to set it for the name to survive a pan
// at the right place.
PlacedName* AddRotatedName(const ViewTransform* view, const int32_t screenPoint[2],
                           const void* text, int32_t font, int32_t sin, int32_t cos, int32_t flag,
                           int32_t haloKind, int32_t kind) {
    MapDrawContext* ctx = Ctx();
    if (ctx == nullptr || view == nullptr || screenPoint == nullptr) return nullptr;
    const int32_t listKind = kind != 0 ? PLACED_POINT_NAME : PLACED_ROAD_NAME;
    int16_t* count = nullptr;
    PlacedName* list = List(ctx, listKind, &count);
    if (Used(*count) >= PLACED_NAME_CAPACITY) return nullptr;
    const int32_t x = screenPoint[0], y = screenPoint[1];
    int32_t band = 2;
    if (view->mode == VIEW_BIRDS_EYE) {
        const ViewPoint p{x, y};
        band = ClassifyRowBand(ctx, view, &p);
        if (band == 1) font -= ctx->renderOptions.textShrinkBand1;
        if (band == 0) font -= ctx->renderOptions.textShrinkBand0;
    }
    char16_t prepared[kTextUnits] = {};
    int32_t w = 0, h = 0;
    PrepareMapText(text, font, 0, prepared, sizeof prepared, &w, &h);
    w += HaloGrowth(haloKind);
    h += HaloGrowth(haloKind);
    int32_t box[4];
    CentredBox(x, y, w, h, box);
    // The turned bounds are needed only for the screen test, so they are made on a copy.
    int32_t turned[4] = {box[0], box[1], box[2], box[3]};
    TurnedRectBounds(turned, sin, cos, flag);
    // A name that lies wholly off the screen takes no slot.
    if (!Overlap(turned, view->screenRect)) return nullptr;
    if (!SkipsOverlapTest(view, listKind))
        for (int32_t i = 0; i < Used(*count); ++i)
            if (RotatedRectsIntersect(list[i].rect, list[i].rotSin, list[i].rotCos, list[i].rotFlag,
                                      box, sin, cos, flag) != 0)
                return nullptr;
    PlacedName* slot = &list[(*count)++];
    std::memset(slot, 0, sizeof *slot);
    std::memcpy(slot->rect, box, sizeof box);
    slot->font = uint8_t(font);
    slot->kind = uint8_t(listKind);
    slot->rotSin = int16_t(sin);
    slot->rotCos = int16_t(cos);
    slot->rotFlag = int16_t(flag);
    slot->symbolHeight = 16;
    slot->haloKind = int16_t(haloKind);
    slot->sizeVariant = int16_t(SizeVariant(ctx, view, band));
    slot->symbolId = uint32_t(-1);
    CopySlotText(slot, prepared);
    return slot;
}

// Only the counts are reset. Old contents stay in the arrays until the Add functions clear a slot
// for reuse.
void ClearPlacedNames() {
    MapDrawContext* ctx = Ctx();
    if (ctx == nullptr) return;
    ctx->pointNameCount = ctx->roadNameCount = ctx->shieldNameCount = 0;
}

void ClearDrawnMarks() {
    MapDrawContext* ctx = Ctx();
    if (ctx == nullptr) return;
    // Goes over the full arrays, not just the slots in use, so no mark is left behind the counts
    // either.
    for (PlacedName* list : {ctx->pointNames, ctx->roadNames, ctx->shieldNames})
        for (int32_t i = 0; i < PLACED_NAME_CAPACITY; ++i)
            list[i].drawn = 0;
}

// Compares with lastView, so it has to run before the new view is stored there.
void CarryPlacedNames(int32_t, int32_t, int16_t, const ViewTransform* view, int32_t keepRoadNames) {
    MapDrawContext* ctx = Ctx();
    if (ctx == nullptr || view == nullptr) return;
    const ViewTransform& last = ctx->lastView;
    // Box sizes, fonts and turns were chosen for the old scale, angle and mode. When one of these
    // differs the names cannot just be moved, and the lists start empty.
    if (view->scale != last.scale || view->angle != last.angle || view->mode != last.mode ||
        view->colourScheme != last.colourScheme || view->birdsEye != last.birdsEye) {
        ClearPlacedNames();
        return;
    }
    if (keepRoadNames == 0) ctx->roadNameCount = 0;
    for (int32_t kind : {PLACED_POINT_NAME, PLACED_ROAD_NAME, PLACED_SHIELD}) {
        int16_t* count = nullptr;
        PlacedName* list = List(ctx, kind, &count);
        // Survivors are moved down in the same array. kept is at most i, so a write does not reach
        // a slot still to be read, and the order stays.
        int32_t kept = 0;
        for (int32_t i = 0; i < Used(*count); ++i) {
            PlacedName s = list[i];
            int32_t p[2];
            if (MapWorldToScreen(view, s.worldX, s.worldY, &p[0], &p[1]) != 0) continue;
            const int32_t* r = view->screenRect;
            // The point itself must be on the screen, edges included; a box that only reaches in
            // from outside is dropped.
            if (p[0] < r[0] || p[0] > r[2] || p[1] < r[1] || p[1] > r[3]) continue;
            // The symbol's size can depend on the screen point, so a symbol that fitted before may
            // have none at the new place.
            if (s.kind == PLACED_POINT_NAME && s.hasSymbol != 0 &&
                SymbolHeight(view, s.classCode, p) <= 0)
                continue;
            int32_t box[4];
            RebuildBox(s, p[0], p[1], box);
            int32_t shown[4] = {box[0], box[1], box[2], box[3]};
            // A turned name is judged by its turned bounds, but the slot below gets the unturned
            // box again.
            if (Turned(s)) TurnedRectBounds(shown, s.rotSin, s.rotCos, s.rotFlag);
            if (!Overlap(shown, r)) continue;
            std::memcpy(s.rect, box, sizeof box);
            list[kept++] = s;
        }
        *count = int16_t(kept);
    }
}

// Keeps symbols apart by squares of the given size. The stored points have no size of their own,
// so all are tested with this call's. With size 20, points at x 100 and 120 on one row still touch
// at 110, and 121 is free. The result is the index plus one, which leaves 0 for a refusal.
int32_t AddSymbolPoint(MapDrawContext* ctx, const ViewTransform*, const int32_t point[2],
                       uint32_t id, int32_t size) {
    if (ctx == nullptr || point == nullptr) return 0;
    const int32_t n = std::clamp<int32_t>(ctx->symbolPointCount, 0, PLACED_NAME_CAPACITY);
    if (n >= PLACED_NAME_CAPACITY) return 0;
    const int32_t half = size / 2;
    const int32_t mine[4] = {point[0] - half, point[1] - half, point[0] - half + size,
                             point[1] - half + size};
    for (int32_t i = 0; i < n; ++i) {
        const SymbolPoint& s = ctx->symbolPoints[i];
        const int32_t other[4] = {s.x - half, s.y - half, s.x - half + size, s.y - half + size};
        if (Overlap(mine, other)) return 0;
    }
    ctx->symbolPoints[n] = SymbolPoint{point[0], point[1], id};
    ctx->symbolPointCount = int16_t(n + 1);
    return n + 1;
}

void ClearSymbolPoints() {
    MapDrawContext* ctx = Ctx();
    if (ctx != nullptr) ctx->symbolPointCount = 0;
}

// Counts on through the three lists, so count is a position in the drawing order. With five point
// names and three shields, a count of 6 covers the five and the first shield.
int32_t NameAlreadyDrawn(const char16_t* text, int32_t count) {
    MapDrawContext* ctx = Ctx();
    if (ctx == nullptr || text == nullptr) return 0;
    int32_t seen = 0;
    for (int32_t kind : {PLACED_POINT_NAME, PLACED_SHIELD, PLACED_ROAD_NAME}) {
        int16_t* n = nullptr;
        const PlacedName* list = List(ctx, kind, &n);
        for (int32_t i = 0; i < Used(*n); ++i, ++seen) {
            if (seen >= count) return 0;
            // Slots hold at most 18 units, so a longer text matches only if the caller has cut it
            // the same way.
            if (list[i].drawn != 0 && WideCompare(list[i].text, text) == 0) return 1;
        }
    }
    return 0;
}

// Points into the live list: adding, carrying or clearing names can change what it shows.
const PlacedName* FindDrawnPointName(const char16_t* text) {
    MapDrawContext* ctx = Ctx();
    if (ctx == nullptr || text == nullptr) return nullptr;
    for (int32_t i = 0; i < Used(ctx->pointNameCount); ++i)
        if (ctx->pointNames[i].drawn != 0 && WideCompare(ctx->pointNames[i].text, text) == 0)
            return &ctx->pointNames[i];
    return nullptr;
}
