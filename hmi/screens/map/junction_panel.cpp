/*
 * Turns the view mode from guidance into a map inset, a diagram, a sign or a junction picture,
 * then lays distance, bar and name over it. DrawJunctionPanel is the entry: it tests the diagram,
 * sign and picture bits in that order, so a later view paints over an earlier one and leaves its
 * own value in g_JunctionPanelMode. PlaceJunctionPanelButton reads that mode, so it has to run
 * after the panel is drawn. The four drawers end in DrawJunctionPanelOverlay, which keeps the
 * bar's starting distance in a global between paints. Picture, sign-name and inset calls go
 * through the g_JunctionPanelLinks table.
 */
#include "hmi/screens/map/junction_panel.h"

#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_textlayout.h"
#include "guidance/guidance_updates.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/junction_pictures.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "hmi/picture_thread.h"

#include "hmi/resource_file.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/guidance_feed.h"
#include "hmi/screens/map/guidance_panel.h"
#include "hmi/screens/map/main_map_skin.h"
#include "hmi/screens/map/maneuver_snapshot.h"
#include "hmi/screens/map/map_frame.h"
#include "hmi/screens/map/road_shields.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "locate/gps/demo_drive.h"
#include "guidance/direction_sign.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/picture_store.h"
#include "mapdb/road_search.h"
#include "platform/osadapt.h"
#include "platform/scratch.h"
#include "render/overlay/inset_view.h"

int32_t g_JunctionPanelMode = PANEL_NONE;
// Cleared when DrawJunctionPanel starts and set by whichever drawer gets something on screen. The
// sketch fallback reads it so as not to cover a sign that is already up.
uint16_t g_JunctionPanelDrawn;
// Handed to the inset renderer as its redraw argument. It starts at 1, drops to 0 once
// DrawJunctionPanel has drawn the turn view, and goes back to 1 when no view is wanted or a sign
// or picture takes the place of the inset.
uint16_t g_InsetNeedsFullDraw = 1;
// Insets drawn since the last reset. Zero makes the next inset draw its divider even when the
// redraw mode alone would not.
uint32_t g_InsetRefreshCount;
OverlayDistanceState g_OverlayDistanceState;

namespace {

constexpr int32_t kNameChars = 256;
constexpr uint32_t kPictureKey = 0xFF00FF;

// This and the two helpers below give -1 both when the lookup fails and when it yields no record;
// otherwise the getter's own code passes through. Callers only test for 0.
int32_t NextPictureIds(NavContext* nav, uint32_t* a, uint32_t* b, uint32_t* c) {
    UpcomingManeuver* m = nullptr;
    if (GetNextManeuverRecord(nav, &m) != 0 || m == nullptr) return -1;
    return GetManeuverPictureIds(m, a, b, c);
}
int32_t NextExitSide(NavContext* nav, uint16_t* exit, uint16_t* side) {
    UpcomingManeuver* m = nullptr;
    if (GetNextManeuverRecord(nav, &m) != 0 || m == nullptr) return -1;
    return GetManeuverExitSide(m, exit, side);
}
int32_t NextFacilityName(NavContext* nav, int16_t side, int16_t size, char16_t* out) {
    UpcomingManeuver* m = nullptr;
    if (GetNextManeuverRecord(nav, &m) != 0 || m == nullptr) return -1;
    return GetManeuverFacilityName(m, side, size, out);
}

// Without settings the day pictures are used. Sign and diagram pictures keep their night set six
// places after the day set.
bool Night() {
    return g_MainSettings != nullptr && g_MainSettings->NightBySchedule != 0;
}
int16_t Surface() {
    return GetDisplaySurface();
}
bool JunctionPanelSecondLayout() {
    return g_NaviConfig.LayoutVariant == 1;
}

SkinPicture JunctionPanelPiece(int32_t element, int32_t index) {
    SkinPicture p;
    GetSkinPicture(element, index, &p);
    return p;
}
void JunctionPanelDrawAt(const SkinPicture& p, int32_t x, int32_t y) {
    if (p.picture != 0) DrawBitmap(x, y, p.w, p.h, p.picture, kPictureKey, Surface(), 1);
}
void JunctionPanelDrawPiece(int32_t element, int32_t index) {
    const SkinPicture p = JunctionPanelPiece(element, index);
    JunctionPanelDrawAt(p, p.x, p.y);
}

// The capacity must be at least 1, because the terminator is written even for a null source. With
// capacity 4, "ABCDE" becomes "ABC".
void JunctionPanelCopy(char16_t* out, int32_t capacity, const char16_t* s) {
    int32_t n = 0;
    for (; s != nullptr && s[n] != 0 && n < capacity - 1; ++n)
        out[n] = s[n];
    out[n] = 0;
}

// A map text of guidance (road name, sign string) as display text.
void FromMapText(const char16_t* text, int32_t chars, char16_t* out, int32_t capacity) {
    // The source may fill its field without a terminator, so at most chars units, and no more than
    // 255, go into a zeroed buffer that ends the text itself.
    char16_t bounded[kNameChars] = {};
    for (int32_t i = 0; i < chars && i < kNameChars - 1 && text[i] != 0; ++i)
        bounded[i] = text[i];
    // MapTextToUnicode is given no capacity, so its output gets twice the room of the bounded
    // input. The forced last zero keeps the copy below inside the buffer.
    char16_t wide[kNameChars * 2] = {};
    MapTextToUnicode(bounded, wide);
    wide[kNameChars * 2 - 1] = 0;
    JunctionPanelCopy(out, capacity, wide);
}

// The route number of the road after upcoming manoeuvre i, empty when it has none.
void ExitRoadNumber(int32_t i, char16_t* out, int32_t capacity) {
    // Emptied first, so each early return below means "no route number" to the caller.
    out[0] = 0;
    uint32_t cell = 0, link = 0;
    if (g_GuidanceFeed.GetManeuverExitLink(g_NavContext, i, &cell, &link) != 0) return;
    char raw[64] = {};
    // Goes in as the room in raw and comes back as the length found; zero or less counts as no
    // number.
    int32_t size = int32_t(sizeof raw);
    if (g_JunctionPanelLinks.GetRoadNumber(int32_t(cell), int32_t(link), raw, &size) != 0 ||
        size <= 0)
        return;
    // A number that fills the buffer may come without an end; two zero bytes end it for a reader
    // that takes one or two bytes at a time.
    raw[sizeof raw - 1] = raw[sizeof raw - 2] = 0;
    char16_t wide[64] = {};
    MapTextToUnicode(raw, wide);
    wide[63] = 0;
    JunctionPanelCopy(out, capacity, wide);
}

// The panel's layout for the overlay's texts: 0 wide, 1 narrow, 2 map view.
int32_t OverlayLayout(uint32_t modeBits, int16_t panelWidth, int32_t kind) {
    // The result is added to JP_DISTANCE or JP_BAR to pick the place, so the map view's bar is
    // place 3 + 2 = 5. The width test is strict: on an 800 pixel screen a 400 wide panel is narrow
    // and a 401 wide one is wide.
    if ((modeBits & OVERLAY_MAP_OR_DIAGRAM) != 0 && kind == 0) return 2;
    return panelWidth > g_ScreenWidth / 2 ? 0 : 1;
}

// A name with an optional road shield in a rectangle: the shield (20 x 20) at its left,
// vertically centred, the text after it, ellipsized.
void DrawNameInRect(const char16_t* name, const char16_t* number, int32_t left, int32_t top,
                    int32_t width, int32_t height, int32_t shieldGap) {
    // A private copy, because the text is shortened in place and name is const.
    char16_t text[kNameChars] = {};
    JunctionPanelCopy(text, kNameChars, name);
    int32_t x = left, w = width;
    if (number != nullptr && number[0] != 0) {
        int32_t shieldH = 0;
        const int32_t s = MeasureRoadShield(number, &shieldH);
        // A shield that measures 0 takes no room. Otherwise, with left 10, width 100, a 30 wide
        // shield and a gap of 9, the text starts at 49 and has 61 pixels left.
        if (s > 0) {
            DrawRoadShield(left, top + (height - 20) / 2, 0, 0, number);
            x += s + shieldGap;
            w -= s + shieldGap;
        }
    }
    // The shield may use up the whole rectangle. Stopping here also keeps a negative width from
    // turning into a huge unsigned one in the call below.
    if (w <= 0) return;
    EllipsizeToWidth(text, uint32_t(w), 2);
    DrawTextInBox(kAlignCentreY, x, top, x + w - 1, top + height - 1, text,
                  g_UiColors[UI_COLOR_OVERLAY_TEXT], 0xFFFFFFFFu, 2, Surface());
}

// A picture of w x h RGB565 pixels at the top-left corner, drawn only when it fits the screen
// and its data covers it.
bool PictureFits(int32_t w, int32_t h, uint64_t bytes) {
    // The sign tests come first, so the 64-bit product is built from positive sizes only and
    // cannot wrap. A 400 x 240 picture needs 192000 bytes.
    return w > 0 && h > 0 && w <= g_ScreenWidth && h <= g_ScreenHeight &&
           uint64_t(w) * uint64_t(h) * 2 <= bytes;
}

} // namespace

// The initialisers are positional and must stay in the order of the fields of JunctionPanelLinks.
const JunctionPanelLinks g_DefaultJunctionPanelLinks = {
    GetJunctionViewMode, NextPictureIds,  NextExitSide,  NextFacilityName, GetGuidancePointSteps,
    GetItemPicture,      GetPictureImage, GetRoadNumber, MapViewDrawInset};
// The writable copy the code calls through. It stands after the defaults in the same file so that
// they are initialised before they are copied.
JunctionPanelLinks g_JunctionPanelLinks = g_DefaultJunctionPanelLinks;

// The result is cleared first, so a refused id leaves picture 0. Id 2 takes skin picture 2 by day
// and 8 by night.
int32_t GetSignPictureBitmap(int32_t signId, SkinPicture* out) {
    *out = SkinPicture{};
    if (signId < 0 || signId > 5) return 0;
    GetSkinPicture(SKIN_SIGN_PICTURES, signId + (Night() ? 6 : 0), out);
    return out->picture != 0 ? 1 : 0;
}

// Works in place in one pass, taking the first '(' and the first ')' after it. "A,B(C,D)E" becomes
// "C;D", while "A,B(C" has no closing bracket and becomes "A;B(C". An empty pair of brackets gives
// an empty text, which JunctionPanelNameLine treats as no sign name.
void ExtractSignFacilityName(char16_t* text) {
    if (text == nullptr) return;
    int32_t open = -1, close = -1;
    for (int32_t i = 0; text[i] != 0; ++i) {
        if (text[i] == u',') text[i] = u';';
        if (text[i] == u'(' && open < 0) open = i;
        if (text[i] == u')' && open >= 0 && close < 0) close = i;
    }
    if (open < 0 || close < 0) return;
    int32_t n = 0;
    for (int32_t i = open + 1; i < close; ++i)
        text[n++] = text[i];
    text[n] = 0;
}

// Also in place: the write index never passes the read index. "(Ring) Road;North" becomes "Ring
// Road".
void StripSignSeparators(char16_t* text) {
    if (text == nullptr) return;
    int32_t n = 0;
    for (int32_t i = 0; text[i] != 0 && text[i] != u';'; ++i)
        if (text[i] != u'(' && text[i] != u')') text[n++] = text[i];
    text[n] = 0;
}

// The manoeuvre's own type and subtype are tested first, so guidance is asked for steps only when
// the answer can still be 7.
int32_t IsBridgeJunction(ManeuverInfo m, int16_t index) {
    if (m.type != 8 || (m.subtypeWord & MANEUVER_SUBTYPE_MASK) != 1) return 0;
    ManeuverInfo step{};
    // Goes in as the room in step, a single record, and comes back as the number of steps
    // delivered.
    int16_t count = 1;
    if (g_JunctionPanelLinks.GetGuidancePointSteps(g_NavContext, index, &count, &step) != 0 ||
        count < 1)
        return 0;
    return step.type == 8 && (step.subtypeWord & MANEUVER_SUBTYPE_MASK) == 5 ? 7 : 0;
}

// Digits are cut, not rounded: 1.25 in the long unit gives int(1.25) = 1 and int(12.5) % 10 = 2,
// shown as "1.2". A negative distance is shown as 0.
void DrawManeuverDistanceText(double distance, const char16_t* unit, int32_t inKm,
                              uint32_t modeBits, int16_t panelWidth) {
    if (distance < 0) distance = 0;
    char narrowUnit[16] = {};
    // The text is formatted in narrow characters first, so a unit character outside ASCII becomes
    // '?' and the unit ends after 15 characters.
    for (int32_t i = 0; unit != nullptr && unit[i] != 0 && i < 15; ++i)
        narrowUnit[i] = char(unit[i] < 128 ? unit[i] : '?');
    char narrow[48];
    if (inKm != 0)
        std::snprintf(narrow, sizeof narrow, "%d.%d%s", int(distance), int(distance * 10) % 10,
                      narrowUnit);
    else
        std::snprintf(narrow, sizeof narrow, "%d%s", int(distance), narrowUnit);
    char16_t text[48] = {};
    OsUtf8ToWide(narrow, sizeof narrow, text);
    const int32_t layout = OverlayLayout(modeBits, panelWidth, SnapshotUpcomingManeuvers(0));
    const SkinPicture box = JunctionPanelPiece(SKIN_JUNCTION_PLACES, JP_DISTANCE + layout);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, box.x, box.y, box.x + box.w - 1, box.y + box.h - 1,
                  text, g_UiColors[UI_COLOR_OVERLAY_DISTANCE], 0xFFFFFFFFu, 2, Surface());
}

void DrawManeuverDistanceBar(double start, double current, int32_t currentInKm, uint32_t modeBits,
                             int16_t panelWidth) {
    // The start is in the short unit, so a distance the overlay has already turned into the long
    // one is scaled back before the two are compared.
    if (currentInKm != 0) current *= 1000;
    if (current > start) current = start;
    if (current <= 0) current = 0;
    // Nothing to measure against, and the divisions below need a start above zero.
    if (start <= 0) return;
    const int32_t layout = OverlayLayout(modeBits, panelWidth, SnapshotUpcomingManeuvers(0));
    const SkinPicture bar = JunctionPanelPiece(SKIN_JUNCTION_PLACES, JP_BAR + layout);
    if (JunctionPanelSecondLayout()) {
        // The bar shows the part already driven: from a start of 800 with 200 left it stands at 75
        // percent.
        const int32_t percent = SaturateToInt((start - current) / start * 100);
        const SkinPicture s = JunctionPanelPiece(SKIN_REMAINING_PANEL, RP_PERCENT_START);
        const SkinPicture f = JunctionPanelPiece(SKIN_REMAINING_PANEL, RP_PERCENT_FILL);
        const SkinPicture e = JunctionPanelPiece(SKIN_REMAINING_PANEL, RP_PERCENT_END);
        DrawPercentBar(percent, bar.x, bar.y, 0, bar.w, bar.h, s.picture, s.w, f.picture, f.w,
                       e.picture, e.w);
        return;
    }
    // The number of steps in a full bar, two pixels apart after the start piece. A 212 wide bar
    // has (212 - 12) / 2 + 2 = 102 steps, and half the way driven fills 51 of them.
    const int32_t n = (bar.w - 12) / 2 + 2;
    int32_t filled = SaturateToInt((start - current) / start * n);
    if (filled > n) filled = n;
    for (int32_t i = 0; i < filled; ++i) {
        SkinPicture piece;
        // Position of the middle and tip pieces: step 1 lies 8 pixels from the bar's left edge and
        // each further one 2 more. The start and end pieces set their own x.
        int32_t x = bar.x + (i + 3) * 2;
        if (i == 0) {
            piece = JunctionPanelPiece(SKIN_REMAINING_PANEL, RP_BAR_START);
            x = bar.x;
        } else if (i < filled - 1) {
            piece = JunctionPanelPiece(SKIN_REMAINING_PANEL, RP_BAR_MIDDLE);
        } else if (filled == n) {
            // The end piece is set against the right edge by its own width, so it closes the bar
            // whatever the rounding of the step count left over.
            piece = JunctionPanelPiece(SKIN_REMAINING_PANEL, RP_BAR_END);
            x = bar.x + bar.w - piece.w;
        } else if (filled <= n - 3) {
            // The moving tip is used only while at least three steps are missing. With 102 steps
            // it appears up to 99 filled; at 100 and 101 the last step is left out, and at 102 the
            // end piece takes over.
            piece = JunctionPanelPiece(SKIN_REMAINING_PANEL, RP_BAR_TIP);
        } else {
            continue;
        }
        JunctionPanelDrawAt(piece, x, bar.y + (bar.h - piece.h) / 2);
    }
}

// The first matching case wins, so the order matters: tunnel, bridge, service area, toll station,
// then sign or picture. The first four fall back on a fixed word and so give a name as long as the
// capacity allows one. With no match the name stays empty and the overlay draws no name line.
void JunctionPanelNameLine(uint32_t modeBits, int32_t kind, const ManeuverInfo& m, int16_t i,
                           char16_t* name, int32_t capacity, char16_t* number,
                           int32_t numberCapacity) {
    name[0] = 0;
    number[0] = 0;
    char16_t own[kNameChars] = {}, facility[kNameChars] = {};
    FromMapText(m.roadName, MANEUVER_ROAD_NAME_CHARS, own, kNameChars);
    FromMapText(m.signText, MANEUVER_SIGN_TEXT_CHARS, facility, kNameChars);
    const bool bit1 = (modeBits & OVERLAY_MAP_OR_DIAGRAM) != 0;
    if (bit1 && kind == 6) {
        JunctionPanelCopy(name, capacity, own[0] != 0 ? own : u"隧道");
    } else if (IsBridgeJunction(m, i) == 7) {
        JunctionPanelCopy(name, capacity, own[0] != 0 ? own : u"大桥");
    } else if (kind == 5 || (kind == 4 && bit1)) {
        // Kind 5 takes the facility name in whatever mode, while kinds 4 and 3 need the
        // map-or-diagram bit; in a sign or picture view those two go on to the sign name below.
        JunctionPanelCopy(name, capacity, facility[0] != 0 ? facility : u"服务区");
    } else if (kind == 3 && bit1) {
        JunctionPanelCopy(name, capacity, facility[0] != 0 ? facility : u"收费站");
    } else if ((modeBits & (OVERLAY_SIGN | OVERLAY_PICTURE)) != 0) {
        uint16_t exit = 0, side = 0;
        if (g_JunctionPanelLinks.GetNextExitSide(g_NavContext, &exit, &side) == 0) {
            char16_t sign[kNameChars] = {};
            // The size handed over counts bytes, 512 for the 256 characters. The last character is
            // zeroed afterwards because ExtractSignFacilityName runs until it meets a terminator.
            if (g_JunctionPanelLinks.GetNextFacilityName(g_NavContext, int16_t(side),
                                                         int16_t(sizeof sign), sign) == 0) {
                sign[kNameChars - 1] = 0;
                ExtractSignFacilityName(sign);
                JunctionPanelCopy(name, capacity, sign);
            }
        }
        // Reached when there is no exit side, no sign name or nothing between its brackets. Only
        // here does the line get a route number, so a shield never stands beside a sign or
        // facility name.
        if (name[0] == 0) {
            JunctionPanelCopy(name, capacity, own);
            ExitRoadNumber(i, number, numberCapacity);
        }
    }
}

// Works in two stages: the frame pieces depend only on mode, width and layout, while the texts
// also need a route, screen 568 or 570 and a flagged manoeuvre. A frame can therefore stand
// without any text.
void DrawJunctionPanelOverlay(uint32_t modeBits, int16_t panelWidth) {
    const int32_t kind = SnapshotUpcomingManeuvers(0);
    const bool mapView = (modeBits & OVERLAY_MAP_OR_DIAGRAM) != 0 && kind == 0;
    const bool framed = (modeBits & (OVERLAY_SIGN | OVERLAY_PICTURE)) != 0 ||
                        ((modeBits & OVERLAY_MAP_OR_DIAGRAM) != 0 && kind != 0);
    const bool variant0 = g_NaviConfig.LayoutVariant == 0;
    if (framed) {
        // A framed view without width gets no overlay at all, and the stored distance stays as it
        // was. DrawJunctionPicture relies on this when it sets an unusable width to 0.
        if (panelWidth <= 0) return;
        if (panelWidth > g_ScreenWidth / 2) {
            JunctionPanelDrawPiece(SKIN_JUNCTION_OVERLAY, JO_WIDE_DISTANCE_BOX);
            JunctionPanelDrawPiece(SKIN_JUNCTION_OVERLAY, JO_WIDE_NAME_BOX);
            if (variant0) JunctionPanelDrawPiece(SKIN_JUNCTION_OVERLAY, JO_WIDE_BAR);
        } else {
            if (GetRedrawMode() == 1)
                JunctionPanelDrawAt(JunctionPanelPiece(SKIN_JUNCTION_OVERLAY, JO_DIVIDER),
                                    panelWidth, 0);
            JunctionPanelDrawPiece(SKIN_JUNCTION_OVERLAY, JO_NARROW_FRAME);
            if (variant0) JunctionPanelDrawPiece(SKIN_JUNCTION_OVERLAY, JO_NARROW_BAR);
        }
    } else if (mapView) {
        JunctionPanelDrawPiece(SKIN_JUNCTION_OVERLAY, JO_MAP_VIEW_FRAME);
        if (variant0) JunctionPanelDrawPiece(SKIN_JUNCTION_OVERLAY, JO_MAP_VIEW_BAR);
    }
    const int32_t screen = GetCurrentScreen();
    if (!RoutePresent() || (screen != 568 && screen != 570) || g_ManeuverSnapshotCount < 1) return;
    const int32_t i = FirstFlaggedManeuver();
    if (i < 0) return;
    const ManeuverInfo& m = g_ManeuverSnapshot[i];

    OverlayDistanceState& st = g_OverlayDistanceState;
    // Cut to whole units before it is compared with the last value, so a change of a fraction of a
    // unit does not restart the bar.
    double d = double(int32_t(ScaleDistanceForUnit(0, double(m.distance))));
    // A distance that grows restarts the bar. After 800, 500 and 200 the start is still 800; a
    // following 900 makes the start 900 and the bar empty.
    if (d > st.last || st.valid == 0) {
        st.start = d;
        st.valid = 1;
    }
    // Stored before the change of unit below, so that the next paint compares short units with
    // short units.
    st.last = d;
    char16_t unit[16] = {};
    int32_t inKm = 0;
    // From 1000 on the long unit is shown: 1250 becomes 1.25. The flag tells the bar to scale it
    // back.
    if (d >= 1000) {
        d *= 0.001;
        GetDistanceUnitText(1, unit);
        inKm = 1;
    } else {
        GetDistanceUnitText(0, unit);
    }
    char16_t road[kNameChars] = {};
    // Type 7 is named after the stored destination, or by the fixed word for "destination" when
    // that has no name. The result is used only by the map view's name line below.
    if (m.type == 7) {
        if (g_MainSettings != nullptr && g_MainSettings->Destination.name[0] != 0)
            JunctionPanelCopy(road, kNameChars, g_MainSettings->Destination.name);
        else
            JunctionPanelCopy(road, kNameChars, u"目的地");
    } else {
        FromMapText(m.roadName, MANEUVER_ROAD_NAME_CHARS, road, kNameChars);
    }
    DrawManeuverDistanceText(d, unit, inKm, modeBits, panelWidth);
    DrawManeuverDistanceBar(st.start, d, inKm, modeBits, panelWidth);

    if (framed) {
        char16_t name[kNameChars] = {}, number[64] = {};
        JunctionPanelNameLine(modeBits, kind, m, int16_t(i), name, kNameChars, number, 64);
        if (name[0] != 0) {
            const bool wide = panelWidth > g_ScreenWidth / 2;
            const SkinPicture r =
                JunctionPanelPiece(SKIN_JUNCTION_PLACES, JP_NAME + (wide ? 0 : 1));
            if (wide)
                DrawNameInRect(name, number, r.x + 12, r.y, r.w - 24, r.h - 7, 9);
            else
                DrawNameInRect(name, number, r.x + 3, r.y, r.w - 6, r.h, 9);
        }
    }
    if (mapView && road[0] != 0) {
        char16_t number[64] = {};
        ExitRoadNumber(i, number, 64);
        const SkinPicture r = JunctionPanelPiece(SKIN_JUNCTION_PLACES, JP_NAME + 2);
        const int32_t h = JunctionPanelSecondLayout() ? r.y : r.h;
        DrawNameInRect(road, number, r.x + 3, r.y, r.w - 6, h, 0);
    }
}

// The viewport is cleared and computed afresh on each call, and the screen rectangle is derived
// from it. The overlay comes last because it lies on top of the inset.
int32_t DrawManeuverMapView(int32_t x, int32_t y, int32_t wanted, int32_t highway,
                            int32_t turnMarker) {
    g_MapViewport = MapViewport{};
    ComputeMapViewFrame(&g_MapViewport, wanted, highway);
    int32_t rect[4] = {};
    InsetRectFromFrame(&g_MapViewport, rect);
    const int32_t level = g_MainSettings != nullptr ? g_MainSettings->ScaleLevel : 0;
    g_JunctionPanelLinks.MapViewDrawInset(
        x, y, rect[0], rect[1], rect[2], rect[3], g_MapViewport.insetX, g_MapViewport.insetY,
        ScaleOfLevel(level, 0), g_MapViewport.angle, g_InsetNeedsFullDraw);
    g_JunctionPanelDrawn = 1;
    if (turnMarker != 0) DrawNextTurnMarker(rect);
    // The divider stands at the inset's right edge. It is drawn in redraw mode 1 and for the first
    // inset after a reset; the count goes up only afterwards, so that first inset still sees 0.
    if (!(GetRedrawMode() != 1 && g_InsetRefreshCount != 0))
        JunctionPanelDrawAt(JunctionPanelPiece(SKIN_JUNCTION_OVERLAY, JO_DIVIDER), rect[2], 0);
    ++g_InsetRefreshCount;
    DrawJunctionPanelOverlay(OVERLAY_MAP_OR_DIAGRAM, g_SidePanelWidth);
    return 1;
}

// Kinds 1 to 6 map to pictures 0 to 5, or 6 to 11 at night: kind 3 at night is picture 8. Any
// other kind or a missing picture returns before the drawn flag is set.
int32_t DrawJunctionDiagram(int32_t modeBits) {
    const int32_t kind = SnapshotUpcomingManeuvers(0);
    if (kind < 1 || kind > 6) return 0;
    const SkinPicture p = JunctionPanelPiece(SKIN_JUNCTION_DIAGRAMS, kind - 1 + (Night() ? 6 : 0));
    if (p.picture == 0) return 0;
    JunctionPanelDrawAt(p, 0, 0);
    g_JunctionPanelDrawn = 1;
    ResetNextTurnMarker();
    DrawJunctionPanelOverlay(uint32_t(modeBits), g_SidePanelWidth);
    return 1;
}

int32_t DrawSignPicturePanel() {
    // Called for the snapshot it takes, which the lines below read; the kind it returns is not
    // needed.
    SnapshotUpcomingManeuvers(0);
    const int32_t i = FirstFlaggedManeuver();
    if (i < 0) return 0;
    // The top bit says that a sign id is present, and the eight bits below it hold the id.
    // 0x81000000 shifted right by 23 is 0x102, which leaves sign 2. Ids above 5 are refused by
    // GetSignPictureBitmap.
    const uint32_t word = g_ManeuverSnapshot[i].subtypeWord;
    if ((word & 0x80000000u) == 0) return 0;
    SkinPicture p;
    if (GetSignPictureBitmap(int32_t((word >> 23) & 0xFF), &p) == 0) return 0;
    JunctionPanelDrawAt(p, 0, 0);
    g_JunctionPanelDrawn = 1;
    DrawJunctionPanelOverlay(OVERLAY_SIGN, g_SidePanelWidth);
    return 1;
}

int32_t DrawJunctionPicture(const PictureHandle* handle, PictureImage* image, const uint8_t* pixels,
                            uint32_t pixelBytes, uint32_t rowPixels) {
    g_JunctionPanelDrawn = 1;
    // Only widths from a quarter of the screen to the full screen are accepted. On an 800 pixel
    // screen a width of 150 becomes 0, and the picture is then shown without an overlay.
    if (g_SidePanelWidth < g_ScreenWidth / 4 || g_SidePanelWidth > g_ScreenWidth)
        g_SidePanelWidth = 0;
    const int32_t w = image->width, h = image->height;
    // PictureFits is given exactly the bytes it asks for, so it tests only the size against the
    // screen; the row test covers the data. A 400 x 240 picture with rows 416 apart needs 416 *
    // 239 * 2 + 800 = 199648 bytes.
    const uint32_t row = rowPixels != 0 ? rowPixels : uint32_t(w > 0 ? w : 0);
    // Rows lie row pixels apart: the data must hold every row up to the last one's width.
    if (pixels != nullptr && PictureFits(w, h, uint64_t(w) * uint64_t(h) * 2) &&
        row >= uint32_t(w) && uint64_t(row) * uint64_t(h - 1) * 2 + uint64_t(w) * 2 <= pixelBytes) {
        const auto* px = reinterpret_cast<const uint16_t*>(pixels);
        // The blit takes no row distance, so only gapless rows can go in one call; padded ones go
        // line by line.
        if (row == uint32_t(w))
            GfxBlitPixels(0, 0, w, h, px, -1, Surface());
        else
            for (int32_t y = 0; y < h; ++y)
                GfxBlitPixels(0, y, w, 1, px + size_t(y) * row, -1, Surface());
    }
    // The arrow layer over it, with its colour key.
    image->unpackedSize = 0;
    // This load reuses image, its buffer included, and pixels may point into that buffer, so the
    // base picture has to be on the surface before it. The size cleared above makes PictureFits
    // refuse the layer if the load reports none. Without a layer the base picture and the overlay
    // still stand.
    if (g_JunctionPanelLinks.GetPictureImage(handle,
                                             Night() ? PICTURE_KIND_NIGHT : PICTURE_KIND_DAY,
                                             PICTURE_MODE_VARIANT, image) == 0 &&
        image->method == PICTURE_METHOD_ZLIB && image->buffer != nullptr &&
        PictureFits(image->width, image->height,
                    image->unpackedSize < uint32_t(image->capacity) ? image->unpackedSize
                                                                    : uint32_t(image->capacity)))
        GfxBlitPixels(0, 0, image->width, image->height,
                      reinterpret_cast<const uint16_t*>(image->buffer), int32_t(image->colourWord),
                      Surface());
    DrawJunctionPanelOverlay(OVERLAY_PICTURE, g_SidePanelWidth);
    return 1;
}

int32_t DrawJunctionPanel(int32_t x, int32_t y, int32_t wanted, int32_t highway) {
    g_JunctionPanelDrawn = 0;
    g_JunctionPanelMode = PANEL_NONE;
    int32_t result = 0;
    // While the demo drive is paused on screen 570 the panel gives up its width and draws nothing.
    if (GetCurrentScreen() == 570 && g_DemoDrivePaused != 0) {
        g_SidePanelWidth = 0;
        return 0;
    }
    if (wanted == 0) {
        g_InsetNeedsFullDraw = 1;
        g_SidePanelWidth = 0;
        return 0;
    }
    const int32_t b = g_JunctionPanelLinks.GetJunctionViewMode(g_NavContext);
    if ((b & JUNCTION_DIAGRAM) != 0) {
        // The diagram bit covers two views: kind 0 has no diagram and gets the map inset, any
        // other kind the diagram.
        if (SnapshotUpcomingManeuvers(0) == 0) {
            g_JunctionPanelMode = PANEL_MAP_VIEW;
            DrawManeuverMapView(x, y, wanted, highway);
            g_InsetNeedsFullDraw = 0;
        } else {
            g_JunctionPanelMode = PANEL_DIAGRAM;
            g_InsetRefreshCount = 0;
            DrawJunctionDiagram(OVERLAY_MAP_OR_DIAGRAM);
        }
        result = 1;
    } else {
        // Without the diagram bit the run of insets is over, so the next one draws its divider
        // again.
        g_InsetRefreshCount = 0;
        ResetNextTurnMarker();
    }
    if ((b & JUNCTION_GUIDANCE_PANEL) != 0) {
        g_InsetNeedsFullDraw = 1;
        g_JunctionPanelMode = PANEL_SIGN;
        DrawSignPicturePanel();
        result = 1;
    }
    if ((b & JUNCTION_PICTURE) == 0) return result;
    g_InsetNeedsFullDraw = 1;
    // A pictured junction whose picture cannot be shown gets the sketch of the route's span
    // (the inset's form while the turn view is off) rather than an empty panel.
    const auto sketchInstead = [&]() {
        // Keeps what the diagram or sign branch has already put up; only a panel still empty gets
        // the sketch. The mode is therefore changed after this test.
        if ((b & JUNCTION_DIAGRAM) != 0 || g_JunctionPanelDrawn != 0) return result;
        g_JunctionPanelMode = PANEL_MAP_VIEW;
        DrawManeuverMapView(x, y, wanted, highway, 0);
        return 1;
    };
    uint32_t a = 0, key = 0, item = 0;
    if (g_JunctionPanelLinks.GetNextPictureIds(g_NavContext, &a, &key, &item) != 0) {
        g_JunctionPanelMode = PANEL_PICTURE;
        return sketchInstead();
    }
    PictureHandle handle{};
    PictureImage image{};
    const uint64_t want = uint64_t(g_ScreenWidth) * uint64_t(g_ScreenHeight) * 2;
    image.buffer = g_ScratchHalfB;
    // One screenful of 16-bit pixels, or the scratch half if that is smaller.
    image.capacity = int32_t(want < g_ScratchHalfSize ? want : g_ScratchHalfSize);
    // The order matters: GetItemPicture fills the handle that GetPictureImage reads. Any failure,
    // a missing scratch buffer included, ends in the sketch.
    if (image.buffer == nullptr ||
        g_JunctionPanelLinks.GetItemPicture(int32_t(a), int32_t(key), item, &handle) != 0 ||
        g_JunctionPanelLinks.GetPictureImage(&handle,
                                             Night() ? PICTURE_KIND_NIGHT : PICTURE_KIND_DAY,
                                             PICTURE_MODE_BASE, &image) != 0)
        return sketchInstead();
    if (image.method == PICTURE_METHOD_JPEG) {
        // A JPEG is shown only across the whole screen; a narrower panel gets the sketch. Its
        // pixels come from g_PicturePixels, not from image.buffer.
        if (g_SidePanelWidth != g_ScreenWidth) return sketchInstead();
        g_JunctionPanelMode = PANEL_FULL_PICTURE;
        // What the decoder wrote, whatever the stored record says of the picture's size.
        const DecodedPicture d = GetDecodedPicture();
        // The fields are 16 bits wide. A larger size becomes 0, which PictureFits refuses, instead
        // of a wrapped number that might pass.
        image.width = int16_t(d.width <= 0x7FFF ? d.width : 0);
        image.height = int16_t(d.height <= 0x7FFF ? d.height : 0);
        DrawJunctionPicture(&handle, &image, g_PicturePixels, JUNCTION_READ_LIMIT, d.rowPixels);
        return 1;
    }
    g_JunctionPanelMode = g_SidePanelWidth == g_ScreenWidth ? PANEL_FULL_PICTURE : PANEL_PICTURE;
    // The reported size may exceed the buffer, so the bytes offered for reading are capped at its
    // capacity.
    const uint32_t held = image.unpackedSize < uint32_t(image.capacity) ? image.unpackedSize
                                                                        : uint32_t(image.capacity);
    DrawJunctionPicture(&handle, &image, image.buffer, held);
    return 1;
}

// The skin place gives the height and width, the panel mode the left edge. Edges are inclusive:
// left 361 and width 40 give right 400. An unknown mode leaves left and right unchanged.
void PlaceJunctionPanelButton(ControlRecord* control) {
    if (control == nullptr || g_JunctionPanelMode == PANEL_NONE) return;
    const SkinPicture b = JunctionPanelPiece(SKIN_JUNCTION_PLACES, JP_BUTTON);
    control->top = b.y;
    control->bottom = int16_t(b.y + b.h - 1);
    int32_t left = 0;
    switch (g_JunctionPanelMode) {
    case PANEL_MAP_VIEW:
        left = JunctionPanelSecondLayout() ? 359 : 361;
        break;
    case PANEL_DIAGRAM:
    case PANEL_SIGN:
    case PANEL_PICTURE:
        left = b.x;
        break;
    case PANEL_FULL_PICTURE:
        // Puts the button against the right edge: a 40 wide one on an 800 wide screen covers 760
        // to 799.
        left = g_NaviConfig.ScreenWidth - b.w;
        break;
    default:
        return;
    }
    control->left = int16_t(left);
    control->right = int16_t(left + b.w - 1);
}

void PlaceJunctionPanelButton(int32_t control) {
    if (control >= 0 && control < CONTROL_ARRAY_SIZE)
        PlaceJunctionPanelButton(&g_ControlArray[control]);
}

int32_t DrawTwoNameSign(uint32_t bitmap, const char16_t* name1, const char16_t* name2,
                        int16_t surface) {
    SkinPicture sign;
    // Only the size of this skin picture is used, to draw the caller's bitmap and to split the
    // names into halves, even when bitmap is 0.
    GetSkinPicture(SKIN_SIGN_PICTURES, 0, &sign);
    char16_t names[2][kNameChars] = {};
    const char16_t* sources[2] = {name1, name2};
    for (int32_t k = 0; k < 2; ++k) {
        if (sources[k] == nullptr) continue;
        DirectionSignParts parts{};
        SplitDirectionSign(sources[k], &parts);
        // The first middle part of the split sign is preferred and copied as it is; without one
        // the whole text is converted from map text. A null name leaves its half empty.
        if (parts.middleCount > 0 && parts.middle[0][0] != 0)
            JunctionPanelCopy(names[k], kNameChars, parts.middle[0]);
        else
            FromMapText(sources[k], kNameChars, names[k], kNameChars);
        StripSignSeparators(names[k]);
    }
    if (bitmap != 0) DrawBitmap(0, 0, sign.w, sign.h, bitmap, kPictureKey, surface, 1);
    // The left name ends one pixel before the right one starts: a width of 401 gives 0 to 199 and
    // 200 to 400.
    const int32_t half = sign.w / 2;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, 0, 0, half - 1, 39, names[0],
                  g_UiColors[UI_COLOR_SIGN_NAME], 0xFFFFFFFFu, 2, surface);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, half, 0, sign.w - 1, 39, names[1],
                  g_UiColors[UI_COLOR_SIGN_NAME], 0xFFFFFFFFu, 2, surface);
    return 1;
}

int32_t ReadJunctionPicture(uint8_t* buffer, uint32_t capacity, int32_t night,
                            JunctionPicture* out) {
    if (buffer == nullptr || out == nullptr) return MAPDB_BAD_ARGUMENT;
    *out = JunctionPicture{};
    uint32_t a = 0, key = 0, item = 0;
    if (g_JunctionPanelLinks.GetNextPictureIds(g_NavContext, &a, &key, &item) != 0)
        return MAPDB_DATA_ABSENT;
    PictureHandle handle{};
    // The store lists a junction's pictures under its key and tells them apart by their ids.
    int32_t rc = g_JunctionPanelLinks.GetItemPicture(int32_t(a), int32_t(key), item, &handle);
    if (rc != 0) return rc;
    PictureImage image{};
    image.buffer = buffer;
    // The capacity field is signed, so larger buffers are reported as the largest positive value.
    image.capacity = int32_t(capacity > 0x7FFFFFFFu ? 0x7FFFFFFFu : capacity);
    const uint32_t kind = night != 0 ? PICTURE_KIND_NIGHT : PICTURE_KIND_DAY;
    rc = g_JunctionPanelLinks.GetPictureImage(&handle, kind, PICTURE_MODE_BASE, &image);
    if (rc != 0) return rc;
    // The picture's record and its day or night variant name it.
    out->id = int32_t(handle.recordNumber * 2 + (night != 0 ? 1 : 0));
    out->width = image.width;
    out->height = image.height;
    out->size = image.unpackedSize;
    return 0;
}
