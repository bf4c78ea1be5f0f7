/*
 * Chooses where along a road its name and route shield go, and later draws the placed names of a
 * view onto a surface. PlaceRoadShield copies a road's packed points into the shared s_Points,
 * picks the pieces to label and asks for slots in the placed-name lists. DrawPlacedNames then
 * walks point names, shields and road names in that order, and a slot is drawn only if it clears
 * the view, the names already marked drawn and the obstacles. Those drawn marks are what the
 * collision tests read, so they are set slot by slot and cleared at the end of the pass. Measuring
 * and drawing a shield share one walk, which keeps their sizes equal.
 */
#include "render/labels/road_names.h"

#include "core/navcontext.h"
#include "gfx/gfx_text.h"
#include "mapdb/byteorder.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "render/frame/map_frame.h"
#include "render/labels/name_obstacles.h"
#include "render/labels/placed_names.h"
#include "render/overlay/road_lines.h"
#include "render/raster/pen_state.h"
#include "render/view/map_view.h"
#include "render/view/render_slots.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A size in bytes, 20 UTF-16 units, because RouteNumberText is given its capacity in bytes.
constexpr int32_t kRouteNumberBytes = 40;
constexpr int32_t kShieldChars = 20;

// Negative means no override: MapTextRotates then asks GetMapTextScript.
int32_t s_ScriptOverride = -1;
PlacedNameObserver s_Observer = nullptr;

// The item's packed points as plain pairs (main thread only, one road at a time).
int32_t s_Points[2 * FRAME_POINT_CAPACITY];

// Edges are inclusive, so boxes that share only an edge count as overlapping: [0,0,10,10] and
// [10,0,20,10] meet. Collides shrinks one box first to undo this.
bool NamesOverlap(const int32_t a[4], const int32_t b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

bool Inside(const int32_t a[4], const int32_t b[4]) {
    return a[0] >= b[0] && a[2] <= b[2] && a[1] >= b[1] && a[3] <= b[3];
}

// No angle has both a zero sine and a zero cosine, so that pair marks a slot placed without
// rotation. A name turned by 0 degrees still counts as turned.
bool NameTurned(const PlacedName& s) {
    return s.rotSin != 0 || s.rotCos != 0;
}

// Null text has length 0, and the count stops at 0x7FFF if no terminator turns up before.
int32_t Length(const char16_t* text) {
    int32_t n = 0;
    while (text != nullptr && text[n] != 0 && n < 0x7FFF)
        ++n;
    return n;
}

bool ShieldLetter(char16_t c) {
    return c == u'S' || c == u's' || c == u'G' || c == u'g';
}

// The caps of a number's set: the S pair for numbers beginning with S, the other pair else.
void Caps(NavContext* nav, const char16_t* text, const ShieldGlyph** left,
          const ShieldGlyph** right) {
    const ShieldGlyph* g = nav->mapDraw->styles.shieldGlyphs;
    const bool s = text[0] == u'S' || text[0] == u's';
    *left = &g[s ? GLYPH_LEFT_CAP_S : GLYPH_LEFT_CAP];
    *right = &g[s ? GLYPH_RIGHT_CAP_S : GLYPH_RIGHT_CAP];
}

// Measures (and with a surface draws) the first `length` characters; -1 when one has no piece.
int32_t WalkShield(NavContext* nav, const char16_t* text, int32_t length, int32_t left, int32_t top,
                   uint32_t tag, int16_t surface, bool draw, int32_t* width, int32_t* height) {
    // Only numbers beginning with S or G, in either case, have a shield; a number such as "A7"
    // gives -1. This check also protects Caps, which reads text[0] and nav->mapDraw without
    // testing them.
    if (nav == nullptr || nav->mapDraw == nullptr || text == nullptr || length < 1 ||
        !ShieldLetter(text[0]))
        return -1;
    const ShieldGlyph* pieces[kShieldChars];
    // Must come before the loop below, which fills one entry of pieces per character.
    if (length > kShieldChars) return -1;
    const ShieldGlyph *capL = nullptr, *capR = nullptr;
    Caps(nav, text, &capL, &capR);
    int32_t w = capL->width + capR->width;
    // Every piece is looked up before anything is drawn, so a character without one leaves no
    // half-drawn shield. The outputs are not written in that case either, which is why the
    // measuring callers zero them first.
    for (int32_t i = 0; i < length; ++i) {
        pieces[i] = GetShieldGlyph(nav, text, length, i);
        if (pieces[i] == nullptr) return -1;
        w += pieces[i]->width;
    }
    if (width != nullptr) *width = w;
    // The height is that of the first character's piece; the caps and the other pieces are not
    // consulted.
    if (height != nullptr) *height = pieces[0]->height;
    if (!draw) return 0;
    int32_t x = left;
    g_RenderSlots.DrawShieldSymbol(x, top, capL->symbolId, tag, surface);
    x += capL->width;
    for (int32_t i = 0; i < length; ++i) {
        g_RenderSlots.DrawShieldSymbol(x, top, pieces[i]->symbolId, tag, surface);
        x += pieces[i]->width;
    }
    g_RenderSlots.DrawShieldSymbol(x, top, capR->symbolId, tag, surface);
    return 0;
}

// Point i + t/3 of the way to point i + 1 (t = 1, 2), or the midpoint (t = 0), in packed form.
void PiecePoint(int32_t piece, int32_t t, int32_t out[2]) {
    // Reads the point after the piece as well, so piece may be at most count - 2. The division
    // truncates: from x 100 to x 110, t = 1 gives 103 and t = 2 gives 106.
    const int32_t* p = &s_Points[2 * piece];
    const int32_t* q = &s_Points[2 * piece + 2];
    if (t == 0) {
        MidPoint(p, q, out);
        return;
    }
    out[0] = p[0] + (q[0] - p[0]) * t / 3;
    out[1] = p[1] + (q[1] - p[1]) * t / 3;
}

// Lengths are the sum of the x and y distances, which is enough to rank pieces without a square
// root. Of equal pieces the first wins, and the start value of -1 lets a piece of length 0 be
// chosen.
int32_t LongestPiece(int32_t count) {
    int32_t best = 0, bestLength = -1;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const int32_t d = std::abs(s_Points[2 * i + 2] - s_Points[2 * i]) +
                          std::abs(s_Points[2 * i + 3] - s_Points[2 * i + 1]);
        if (d > bestLength) {
            best = i;
            bestLength = d;
        }
    }
    return best;
}

// Null means either that the point could not be projected or that AddPlacedName gave no slot;
// callers must test for it before filling in colours and tag.
PlacedName* Offer(const ViewTransform* view, const CellUnitView* unit, const int32_t packed[2],
                  const void* text, int32_t font, int32_t haloKind, int32_t kind) {
    int32_t world[2];
    DecodeRecordPoint(unit, uint16_t(packed[0]), uint16_t(packed[1]), &world[0], &world[1]);
    int32_t screen[2];
    if (MapWorldToScreen(view, world[0], world[1], &screen[0], &screen[1]) != 0) return nullptr;
    PlacedName* slot = AddPlacedName(view, screen, world, text, font, 0, 0, haloKind, kind);
    if (slot != nullptr) {
        slot->worldX = world[0];
        slot->worldY = world[1];
    }
    return slot;
}

// The display box of a slot: moved by (-dx, -dy), turned when rotated.
void ShownBox(const PlacedName& s, int32_t dx, int32_t dy, int32_t box[4]) {
    // Shifted first and turned second, the same order DrawPlacedNames and RotatedNameCollides
    // apply to the candidate, so both boxes are compared in surface coordinates.
    std::memcpy(box, s.rect, 4 * sizeof(int32_t));
    TranslateRect(box, -dx, -dy);
    if (NameTurned(s)) TurnedRectBounds(box, s.rotSin, s.rotCos, s.rotFlag);
}

// Gives 0 for no hit, else 1 plus the slot's place in the three lists taken as one. With 3 point
// names and 2 shields, a hit on the first road name returns 6.
int32_t Collides(const int32_t box[4], const ViewTransform* view, int32_t dx, int32_t dy,
                 int32_t kind, bool turnedName) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr) return 0;
    // In a north-up view at scale 2000000 and above, a point name gives way only to road names,
    // not to other point names or shields.
    const bool roadsOnly =
        kind == PLACED_POINT_NAME && view->mode == VIEW_NORTH_UP && view->scale >= 2000000;
    struct ListRef {
        const PlacedName* slots;
        int16_t count;
        int32_t kind;
    };
    const ListRef lists[3] = {{ctx->pointNames, ctx->pointNameCount, PLACED_POINT_NAME},
                              {ctx->shieldNames, ctx->shieldNameCount, PLACED_SHIELD},
                              {ctx->roadNames, ctx->roadNameCount, PLACED_ROAD_NAME}};
    int32_t index = 0;
    for (const ListRef& l : lists) {
        const int32_t n = std::clamp<int32_t>(l.count, 0, PLACED_NAME_CAPACITY);
        // A turned name is not tested against shields.
        const bool searched =
            (!roadsOnly || l.kind == PLACED_ROAD_NAME) && (!turnedName || l.kind != PLACED_SHIELD);
        // The index also advances over slots and lists that are not searched; otherwise the
        // returned number would not identify the slot.
        for (int32_t i = 0; i < n; ++i, ++index) {
            // Only slots already drawn in this pass can block. The candidate does not collide with
            // itself, as DrawPlacedNames marks it after this test.
            if (!searched || l.slots[i].drawn == 0) continue;
            int32_t other[4];
            ShownBox(l.slots[i], dx, dy, other);
            // One pixel off each side cancels the inclusive comparison, so names that merely touch
            // may stand together: a box ending at x 10 becomes 9 and no longer meets one starting
            // at 10.
            const int32_t shrunk[4] = {other[0] + 1, other[1] + 1, other[2] - 1, other[3] - 1};
            if (NamesOverlap(shrunk, box)) return index + 1;
        }
    }
    return 0;
}

void DrawSlot(NavContext* nav, MapDrawContext* ctx, const ViewTransform* view, PlacedName& s,
              const int32_t box[4], int16_t surface) {
    const uint32_t halo = s.haloColour;
    if (s.kind == PLACED_POINT_NAME) {
        // The symbol is centred on the box's width with its middle half a symbol height below the
        // top. With top 100 and height 16 that is 108; the text starts at 116 when the painter
        // returns nonzero, and stays at 108 otherwise.
        const int32_t x = (box[0] + box[2]) / 2;
        int32_t y = box[1] + s.symbolHeight / 2;
        if (s.hasSymbol != 0 && ctx->mapSymbolPainter != nullptr) {
            // The painter gets a shortened class code: six digits lose the last two and five lose
            // the last one, so 123456 and 12345 both become 1234.
            uint32_t code = s.classCode;
            if (code >= 100000)
                code /= 100;
            else if (code >= 10000)
                code /= 10;
            if (ctx->mapSymbolPainter(x, y, code, s.sizeVariant, int32_t(s.symbolId), surface) != 0)
                y += s.symbolHeight / 2;
        }
        DrawOutlinedText(s.haloKind, box[0], y, s.text, s.textColour, halo, halo, s.font, surface);
    } else if (s.kind == PLACED_ROAD_NAME) {
        int32_t x = box[0], y = box[1];
        // The call moves x and y to centre the text on its sign. Its result can be ignored, since
        // without a matching sign x and y are still the box's top left and the name is drawn
        // there.
        if (view->mode == VIEW_BIRDS_EYE && s.hasSymbol != 0)
            DrawSignedRoadName(nav, view, &s, box, &x, &y, surface);
        // Kind 3 is not an outlined kind for DrawOutlinedText, so the text that follows is drawn
        // once, with its background colour.
        if (s.haloKind == 3) g_RenderSlots.DeclineSymbolDraw(x, y, int32_t(s.tag), surface);
        DrawOutlinedText(s.haloKind, x, y, s.text, s.textColour, halo, halo, s.font, surface);
    } else {
        WalkShield(nav, s.text, Length(s.text), box[0], box[1], s.tag, surface, true, nullptr,
                   nullptr);
    }
}

} // namespace

// A negative value ends the override.
void SetMapTextScriptForTest(int32_t script) {
    s_ScriptOverride = script;
}

// The result decides the whole layout in PlaceRoadShield: 0 gives upright names with optional
// shields, 1 gives names turned along the road without a shield.
int32_t MapTextRotates() {
    const int32_t script = s_ScriptOverride >= 0 ? s_ScriptOverride : GetMapTextScript();
    switch (script) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 7:
        return 0;
    default:
        return 1;
    }
}

// The angle is taken from absolute distances, in the first quadrant, and the signs are put back
// afterwards. The sine is positive when the second point has the smaller y: going right and down
// gives a negative sine and positive cosine, going left and up the reverse.
void NameRotation(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* sin, int32_t* cos) {
    const int32_t a = ArcTanDeg(std::abs(x1 - x0), std::abs(y1 - y0));
    int32_t s = SinDeg(a), c = CosDeg(a);
    if (x1 <= x0) {
        c = -c;
        if (!(y1 < y0)) s = -s;
    } else if (y1 > y0) {
        s = -s;
    }
    *sin = s;
    *cos = c;
}

// Aims the name at one third and the shield at two thirds of the road's length, again as x plus y
// distances. Three pieces of 10 have marks at 10 and 20, giving name piece 0 and shield piece 1.
// Fewer than two points leave both at 0.
void ShieldAndNamePieces(const int32_t* points, int32_t count, int32_t* namePiece,
                         int32_t* shieldPiece) {
    *namePiece = 0;
    *shieldPiece = 0;
    if (points == nullptr || count < 2) return;
    int64_t total = 0;
    for (int32_t i = 0; i + 1 < count; ++i)
        total += std::abs(points[2 * i + 2] - points[2 * i]) +
                 std::abs(points[2 * i + 3] - points[2 * i + 1]);
    int64_t running = 0;
    int32_t name = -1, shield = -1;
    for (int32_t i = 0; i + 1 < count; ++i) {
        running += std::abs(points[2 * i + 2] - points[2 * i]) +
                   std::abs(points[2 * i + 3] - points[2 * i + 1]);
        // The shield is looked for only from the piece after the name's. For lengths 5 and 25 the
        // name takes piece 1 and no piece is left, so the shield falls back to the last one, also
        // 1; PlaceRoadShield handles that tie.
        if (name < 0) {
            if (running >= total / 3) name = i;
        } else if (running >= 2 * total / 3) {
            shield = i;
            break;
        }
    }
    *namePiece = name < 0 ? count - 2 : name;
    *shieldPiece = shield < 0 ? count - 2 : shield;
}

PlacedName* PlaceRoadShield(const ViewTransform* view, const CellUnitView* unit,
                            const char16_t* name, const uint8_t* points, int32_t count,
                            const int32_t box[4], int32_t textColour, int32_t haloColour,
                            int32_t font, int32_t haloKind, uint32_t featureId) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr || view == nullptr || unit == nullptr || points == nullptr || box == nullptr)
        return nullptr;
    // The upper limit keeps the copy below within s_Points, and at least two points ensure that
    // piece 0 exists.
    if (count < 2 || count > FRAME_POINT_CAPACITY || MapTextEmpty(name) != 0) return nullptr;
    // A road is skipped only if it is under 20 pixels in both directions. At 50 units per pixel
    // the limit is 1000: a box of 900 by 900 is dropped, one of 400 by 1200 is kept.
    const int64_t least = 20ll * view->unitsPerPixelX;
    if (int64_t(box[2]) - box[0] < least && int64_t(box[3]) - box[1] < least) return nullptr;
    const uint32_t flags = ctx->renderOptions.displayFlags;
    char16_t number[kRouteNumberBytes / 2] = {};
    bool shield = false;
    // Bits 4 to 7 equal to 1 ask for shields, and the low four bits equal to 1 ask for upright
    // names below; 0x11 asks for both. A road whose number cannot be read is treated as having no
    // shield.
    if (((flags >> 4) & 0xF) == 1) {
        int32_t bytes = kRouteNumberBytes;
        shield = RouteNumberText(unit, number, &bytes) == 0;
    }
    // LongestPiece and PiecePoint read the road from here, so the copy must precede them, and the
    // next road overwrites it.
    for (int32_t i = 0; i < count; ++i) {
        s_Points[2 * i] = GetLe16(points + 4 * i);
        s_Points[2 * i + 1] = GetLe16(points + 4 * i + 2);
    }
    int32_t namePiece = 0, shieldPiece = 0;
    if (shield)
        ShieldAndNamePieces(s_Points, count, &namePiece, &shieldPiece);
    else
        namePiece = LongestPiece(count);
    int32_t namePoint[2], shieldPoint[2];
    // Sharing one piece, both would land on its midpoint; the name goes to one third and the
    // shield to two thirds instead. Without a shield, shieldPoint is computed from piece 0 but not
    // used.
    if (shield && namePiece == shieldPiece) {
        PiecePoint(namePiece, 1, namePoint);
        PiecePoint(shieldPiece, 2, shieldPoint);
    } else {
        PiecePoint(namePiece, 0, namePoint);
        PiecePoint(shieldPiece, 0, shieldPoint);
    }
    if (MapTextRotates() == 0) {
        PlacedName* shieldSlot = nullptr;
        if (shield) {
            shieldSlot = Offer(view, unit, shieldPoint, number, font, haloKind, PLACED_SHIELD);
            if (shieldSlot != nullptr) {
                shieldSlot->textColour = uint32_t(textColour);
                shieldSlot->haloKind = int16_t(haloKind);
                shieldSlot->tag = featureId;
            }
        }
        PlacedName* nameSlot = nullptr;
        if ((flags & 0xF) == 1) {
            nameSlot = Offer(view, unit, namePoint, name, font, haloKind, PLACED_ROAD_NAME);
            if (nameSlot != nullptr) {
                nameSlot->textColour = uint32_t(textColour);
                nameSlot->haloColour = uint32_t(haloColour);
                nameSlot->haloKind = int16_t(haloKind);
                nameSlot->tag = featureId;
            }
        }
        // When both slots exist the caller receives the name's; the shield's is then reachable
        // only through its list.
        return nameSlot != nullptr ? nameSlot : shieldSlot;
    }
    // NameTurned names follow their piece, made upright; no shield then.
    int32_t a[2], b[2], s0[2], s1[2];
    DecodeRecordPoint(unit, uint16_t(s_Points[2 * namePiece]),
                      uint16_t(s_Points[2 * namePiece + 1]), &a[0], &a[1]);
    DecodeRecordPoint(unit, uint16_t(s_Points[2 * namePiece + 2]),
                      uint16_t(s_Points[2 * namePiece + 3]), &b[0], &b[1]);
    if (MapWorldToScreen(view, a[0], a[1], &s0[0], &s0[1]) != 0 ||
        MapWorldToScreen(view, b[0], b[1], &s1[0], &s1[1]) != 0)
        return nullptr;
    int32_t sin = 0, cos = 0;
    NameRotation(s0[0], s0[1], s1[0], s1[1], &sin, &cos);
    // Turns the text by half a circle when it would run leftwards, so a road stored from right to
    // left still reads left to right. Vertical names are brought to a negative sine, whichever way
    // the road was stored.
    if (cos < 0) {
        sin = -sin;
        cos = -cos;
    } else if (cos == 0 && sin > 0) {
        sin = -sin;
    }
    int32_t world[2], screen[2];
    DecodeRecordPoint(unit, uint16_t(namePoint[0]), uint16_t(namePoint[1]), &world[0], &world[1]);
    if (MapWorldToScreen(view, world[0], world[1], &screen[0], &screen[1]) != 0) return nullptr;
    PlacedName* slot = AddRotatedName(view, screen, name, font, sin, cos, 0, haloKind, 0);
    if (slot != nullptr) {
        slot->worldX = world[0];
        slot->worldY = world[1];
        slot->textColour = uint32_t(textColour);
        slot->haloColour = uint32_t(haloColour);
        slot->tag = featureId;
    }
    return slot;
}

// Zeroed first because WalkShield leaves both untouched on failure.
int32_t MeasureShieldText(NavContext* nav, const char16_t* text, int32_t* width, int32_t* height) {
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    return WalkShield(nav, text, Length(text), 0, 0, 0, 0, false, width, height);
}

int32_t MeasureShieldLabel(int32_t, int32_t, const char16_t* text, int32_t length, int32_t* width,
                           int32_t* height) {
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    // The length is capped at the terminator, and null text gives length 0, for which WalkShield
    // returns -1.
    return WalkShield(GetNavContext(), text, std::min(length, Length(text)), 0, 0, 0, 0, false,
                      width, height);
}

int32_t DrawShieldLabel(int32_t, int32_t, const char16_t* text, int32_t length, int32_t x,
                        int32_t y, int16_t surface) {
    NavContext* nav = GetNavContext();
    length = std::min(length, Length(text));
    int32_t w = 0, h = 0;
    // The size is needed before drawing, as x and y are the shield's centre; a text that cannot be
    // measured draws nothing. A width of 31 at x 100 starts at 85.
    if (WalkShield(nav, text, length, 0, 0, 0, 0, false, &w, &h) != 0) return -1;
    return WalkShield(nav, text, length, x - w / 2, y - h / 2, 0, surface, true, nullptr, nullptr);
}

void DrawOutlinedText(int32_t kind, int32_t x, int32_t y, const char16_t* text, uint32_t textColour,
                      uint32_t background, uint32_t haloColour, int32_t font, int16_t surface) {
    if (text == nullptr) return;
    // A halo of the text's own colour would be invisible, so the 24-bit inverse is used: black
    // text with a black halo gets a white outline.
    const uint32_t outline = haloColour == textColour ? ~textColour & 0xFFFFFF : haloColour;
    const uint32_t none = uint32_t(-1);
    const int16_t size = int16_t(font);
    if (kind != 2 && kind != 4 && kind != 5) {
        GfxDrawText(x, y, text, textColour, background, size, surface);
        return;
    }
    // Eight copies shifted by one pixel form the outline. They must precede the text itself, which
    // covers their middle.
    if (kind == 2 || kind == 5) {
        static const int8_t ring[8][2] = {{0, -1}, {-1, 0}, {0, 1},   {1, 0},
                                          {1, 1},  {-1, 1}, {-1, -1}, {1, -1}};
        for (const auto& d : ring)
            GfxDrawText(x + d[0], y + d[1], text, outline, none, size, surface);
    }
    // Outline copies go to the right and below, then the text is drawn one pixel to the right;
    // with the final draw at x the strokes come out a pixel wider. Kind 5 has both this and the
    // ring.
    if (kind == 4 || kind == 5) {
        GfxDrawText(x + 2, y, text, outline, none, size, surface);
        GfxDrawText(x + 1, y + 1, text, outline, none, size, surface);
        GfxDrawText(x + 1, y, text, textColour, none, size, surface);
    }
    GfxDrawText(x, y, text, textColour, none, size, surface);
}

int32_t PlacedNameCollides(const int32_t box[4], const ViewTransform* view, int32_t dx, int32_t dy,
                           int32_t kind) {
    // Missing input counts as no collision.
    if (box == nullptr || view == nullptr) return 0;
    return Collides(box, view, dx, dy, kind, false);
}

int32_t RotatedNameCollides(const int32_t box[4], int32_t sin, int32_t cos, int32_t flag,
                            const ViewTransform* view, int32_t dx, int32_t dy) {
    if (box == nullptr || view == nullptr) return 0;
    // Expects the box before rotation and turns a copy here; a box already turned would be turned
    // twice.
    int32_t turned[4] = {box[0], box[1], box[2], box[3]};
    TurnedRectBounds(turned, sin, cos, flag);
    return Collides(turned, view, dx, dy, PLACED_ROAD_NAME, true);
}

int32_t DrawSignedRoadName(NavContext* nav, const ViewTransform*, const PlacedName* slot,
                           const int32_t box[4], int32_t* x, int32_t* y, int16_t surface) {
    *x = box[0];
    *y = box[1];
    int32_t w = 0, h = 0;
    GfxTextExtent(slot->text, int16_t(slot->font), &w, &h);
    // The sign is looked up by the slot's size variant and the measured text, so the extent has to
    // be taken first.
    const ShieldBox* sign = FindShieldBox(nav, slot->sizeVariant, w, h);
    if (sign == nullptr) return -1;
    // The sign is drawn here, before the caller draws the text over it. The text is centred in the
    // sign less its heightMargin: height 30, margin 4 and text height 16 put it 5 below the top.
    g_RenderSlots.DrawSignSymbol(box[0], box[1], sign->symbolId, slot->tag, surface);
    *x = box[0] + (sign->maxWidth - w) / 2;
    *y = box[1] + (sign->maxHeight - sign->heightMargin - h) / 2;
    return 0;
}

// Called after each slot drawn, with the box in surface coordinates before any rotation; null
// switches it off.
void SetPlacedNameObserver(PlacedNameObserver observer) {
    s_Observer = observer;
}

int32_t DrawPlacedNames(int16_t surface, int32_t centreX, int32_t centreY,
                        const ViewTransform* view, const ViewRequestRect* request,
                        int32_t birdsEyeFlag) {
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr || view == nullptr || request == nullptr) return -1;
    int32_t visible[4], surfaceRect[4];
    AnchorRectAtWorldPoint(visible, centreX, centreY, view, request);
    AnchorSurfaceRectAtWorldPoint(surfaceRect, centreX, centreY, view, request, surface);
    // The surface's corner in the coordinates of the slots' rectangles. Visibility is tested in
    // those coordinates, while collisions, obstacles and drawing use boxes shifted by this amount.
    const int32_t dx = surfaceRect[0], dy = surfaceRect[1];
    const MapRenderOptions& options = ctx->renderOptions;
    // With this bit set a name must lie entirely in the visible rectangle; otherwise touching it
    // is enough.
    const bool wholly = (options.detailFlags & 1) != 0;
    struct ListRef {
        PlacedName* slots;
        int16_t count;
    };
    // The list order is the priority: point names are drawn first, and a later shield or road name
    // that collides with one is left out.
    const ListRef lists[3] = {{ctx->pointNames, ctx->pointNameCount},
                              {ctx->shieldNames, ctx->shieldNameCount},
                              {ctx->roadNames, ctx->roadNameCount}};
    int32_t order = 0;
    for (const ListRef& l : lists) {
        const int32_t n = std::clamp<int32_t>(l.count, 0, PLACED_NAME_CAPACITY);
        // The order number counts skipped slots too, so it stays the slot's place in the three
        // lists joined.
        for (int32_t i = 0; i < n; ++i, ++order) {
            PlacedName& s = l.slots[i];
            if (birdsEyeFlag == 1 && s.kind == PLACED_SHIELD) continue;
            if ((options.hideFlags & 1) != 0 && s.kind == PLACED_POINT_NAME) continue;
            // Shields and road names are checked for repeated text; point names are exempt, since
            // different places may share a name.
            if (s.kind != PLACED_POINT_NAME && NameAlreadyDrawn(s.text, order) != 0) continue;
            int32_t shown[4];
            std::memcpy(shown, s.rect, sizeof shown);
            if (NameTurned(s)) TurnedRectBounds(shown, s.rotSin, s.rotCos, s.rotFlag);
            if (wholly ? !Inside(shown, visible) : !NamesOverlap(shown, visible)) continue;
            int32_t box[4];
            std::memcpy(box, s.rect, sizeof box);
            TranslateRect(box, -dx, -dy);
            // The box is passed unturned, because RotatedNameCollides does the turning.
            const int32_t hit = NameTurned(s) ? RotatedNameCollides(box, s.rotSin, s.rotCos,
                                                                    s.rotFlag, view, dx, dy)
                                              : PlacedNameCollides(box, view, dx, dy, s.kind);
            if (hit != 0) continue;
            int32_t covered[4];
            std::memcpy(covered, box, sizeof covered);
            if (NameTurned(s)) TurnedRectBounds(covered, s.rotSin, s.rotCos, s.rotFlag);
            if (MeetsNameObstacle(covered[0], covered[1], covered[2], covered[3]) != 0) continue;
            // Set only after every test has passed: from here on the slot blocks later ones, and a
            // rejected name must not.
            s.drawn = 1;
            DrawSlot(nav, ctx, view, s, box, surface);
            if (s_Observer != nullptr) s_Observer(&s, box);
        }
    }
    // The marks serve one pass only; left set, they would make names block themselves in the next
    // one.
    ClearDrawnMarks();
    return 0;
}
