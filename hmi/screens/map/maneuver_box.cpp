/*
 * Paints the next-manoeuvre box from a snapshot of guidance that is taken anew for each full
 * paint. DrawNextManeuverBox checks the screen and the route, picks the first flagged manoeuvre
 * and paints background, turn icon, distance digits and road line in that order, so that the later
 * pieces lie over the background. Each piece takes its place from the skin. With no flagged
 * manoeuvre only the default icon and the destination's name appear, without a distance.
 */
#include "hmi/screens/map/maneuver_box.h"

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/route_commands.h"
#include "hmi/screens/map/guidance_feed.h"
#include "hmi/screens/map/guidance_panel.h"
#include "hmi/screens/map/main_map_skin.h"
#include "hmi/screens/map/maneuver_snapshot.h"
#include "hmi/screens/map/road_shields.h"
#include "hmi/map_view_control.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "mapdb/geom_double.h"
#include "mapdb/road_search.h"
#include "platform/strutil.h"

namespace {

SkinPicture ManeuverBoxPieceAt(int32_t index) {
    SkinPicture p{};
    GetSkinPicture(SKIN_MANEUVER_BOX, index, &p);
    return p;
}

void ManeuverBoxDraw(const SkinPicture& p, int32_t x, int32_t y) {
    // Pieces start zeroed in ManeuverBoxPieceAt, so one that the skin lookup leaves unfilled is
    // skipped here.
    if (p.picture != 0 && p.w > 0 && p.h > 0)
        DrawBitmap(x, y, p.w, p.h, p.picture, BITMAP_COLOUR_KEY, GetDisplaySurface(), 1);
}

// A route point's name, "" when unset.
void ManeuverBoxPointName(const RoutePoint& p, char16_t* out) {
    // Copies at most 20 characters and then the terminator, so out needs room for 21.
    int32_t i = 0;
    for (; i < 20 && p.name[i] != 0; ++i)
        out[i] = p.name[i];
    out[i] = 0;
}

} // namespace

void OnNextManeuverBoxDrawn(int32_t) {}

void DrawManeuverIcon(int32_t code) {
    // Codes 1..6 take pieces 1..6 and any other code takes piece 7: code 3 gives 1 + 2 = 3, code 0
    // gives 1 + 6 = 7.
    const SkinPicture p =
        ManeuverBoxPieceAt(MB_TURN_ICONS + (code >= 1 && code <= 6 ? code - 1 : 6));
    ManeuverBoxDraw(p, p.x, p.y);
}

void DrawManeuverDistanceDigits(int16_t style, double value, const char16_t* unit) {
    const SkinPicture field = ManeuverBoxPieceAt(MB_DISTANCE_FIELD);
    const SkinPicture glyphs[3] = {ManeuverBoxPieceAt(MB_POINT), ManeuverBoxPieceAt(MB_K),
                                   ManeuverBoxPieceAt(MB_M)};
    // For km the centring keeps room for two m glyphs.
    DrawDistanceGroup(style, value, unit, field, 4, glyphs, true);
}

void DrawNextRoadLine(const char16_t* roadNumber, int16_t fontSize, const char16_t* text) {
    int16_t ax = 0, ay = 0;
    GetSkinPointAt(SKIN_MAIN_MAP_POINTS, POINT_ROAD_LINE, &ax, &ay);
    int32_t shieldH = 0;
    const int32_t s = MeasureRoadShield(roadNumber, &shieldH);
    // Width lost to margins and shield. Without a shield the text starts 11 in and 22 are
    // reserved, 11 on each side. With a shield 40 wide the text starts at 11 + 43 = 54 and 65 are
    // reserved, which again leaves 11 on the right.
    const int32_t reserved = s > 0 ? s + 25 : 22;
    const int32_t textX = ax + 11 + (s > 0 ? s + 3 : 0);
    char16_t line[300] = {};
    for (int32_t i = 0; text != nullptr && text[i] != 0 && i < 299; ++i)
        line[i] = text[i];
    uint16_t tw = 0, th = 0;
    TextExtent(fontSize, line, &tw, &th);
    // The widest background is the fallback; the loop takes the narrowest that holds the text. A
    // text 150 wide without a shield needs a background of at least 172.
    SkinPicture bg = ManeuverBoxPieceAt(MB_ROAD_LINE + 2);
    for (int32_t i = 0; i < 3; ++i) {
        const SkinPicture b = ManeuverBoxPieceAt(MB_ROAD_LINE + i);
        if (b.w - reserved >= tw) {
            bg = b;
            break;
        }
    }
    // True only when even the widest background is too narrow. The lower bound of 0 keeps a
    // negative width from turning into a huge unsigned one.
    if (bg.w - reserved < tw)
        EllipsizeToWidth(line, uint32_t(std::max(0, bg.w - reserved)), fontSize);
    ManeuverBoxDraw(bg, ax, ay);
    // Shield and text are both centred in the height without its lowest 7 rows: with bg.h 47 and a
    // shield 20 high the shield starts 10 below the top.
    if (s > 0) DrawRoadShield(ax + 11, ay + (bg.h - 7 - shieldH) / 2, 20, 20, roadNumber);
    DrawTextAlignedW(kAlignCentreY, textX, ay, textX + bg.w - reserved - 1, ay + bg.h - 7 - 1, line,
                     g_UiColors[UI_COLOR_BOX_TEXT], 0xFFFFFFFFu, fontSize, GetDisplaySurface());
}

double BoxDistance(double d, double straight) {
    if (int32_t(d) <= 0) return 0;
    // With straight at 5000, a d of 5600 gives 0 because 5100 is still more than 5000, while 5400
    // is kept. Up to 5000 the straight distance is not looked at.
    if (d > 5000 && d - 500 > straight) return 0;
    return d;
}

void DrawNextManeuverBox(int32_t junctionMode, int32_t highway) {
    // This return does not call OnNextManeuverBoxDrawn; the paths below each call it once.
    if (junctionMode != 0 || highway != 0 || GetRedrawMode() != 1) return;
    const int32_t screen = GetCurrentScreen();
    if (!RoutePresent() || (screen != 568 && screen != 570) || g_MainSettings == nullptr) {
        OnNextManeuverBoxDrawn(1);
        return;
    }
    char16_t unit[8] = {};
    GetDistanceUnitText(0, unit);
    // Has to come before FirstFlaggedManeuver, whose result is used as an index into the fresh
    // snapshot.
    SnapshotUpcomingManeuvers(0);
    const SkinPicture bg = ManeuverBoxPieceAt(MB_BACKGROUND);
    ManeuverBoxDraw(bg, bg.x, bg.y);
    char16_t destination[24] = {};
    ManeuverBoxPointName(g_MainSettings->Destination, destination);
    const int32_t shown = FirstFlaggedManeuver();
    if (g_ManeuverSnapshotCount == 0 || shown < 0) {
        DrawManeuverIcon(0);
        DrawNextRoadLine(u"", 2, destination);
        OnNextManeuverBoxDrawn(0);
        return;
    }
    const ManeuverInfo& m = g_ManeuverSnapshot[shown];
    DrawManeuverIcon(int32_t(m.turnClass));
    const double straight =
        PlaneDistanceMetres(g_VehicleState.x, g_VehicleState.y, g_MainSettings->Destination.x,
                            g_MainSettings->Destination.y);
    // The limits in BoxDistance are in metres, so it runs before the change of unit. From 1000 on,
    // value and unit text change together: 999 keeps the first unit, 1000 takes the second.
    double d = BoxDistance(ScaleDistanceForUnit(0, m.distance), straight);
    if (d >= 1000) {
        d = ScaleDistanceForUnit(1, d);
        GetDistanceUnitText(1, unit);
    }
    char16_t text[300] = {};
    char16_t number[40] = {};
    if (m.type == 7) {
        // On arrival, subtype 1 shows the first via point's name and any other subtype the
        // destination's. A fixed word stands in for an unset name, so text is not empty after this
        // branch.
        if ((m.subtypeWord & MANEUVER_SUBTYPE_MASK) == 1) {
            ManeuverBoxPointName(g_MainSettings->ViaPoints[0], text);
            if (text[0] == 0) CopyWide(text, u"经由地");
        } else {
            CopyWide(text, destination[0] != 0 ? destination : u"目的地");
        }
    } else {
        MapTextToUnicode(m.roadName, text);
    }
    DrawManeuverDistanceDigits(1, d, unit);
    // number stays empty on arrival, and also when either the exit link or its road number cannot
    // be had.
    if (m.type != 7) {
        uint32_t cell = 0, link = 0;
        char raw[64] = {};
        int32_t size = int32_t(sizeof raw);
        if (g_GuidanceFeed.GetManeuverExitLink(g_NavContext, shown, &cell, &link) == 0 &&
            GetRoadNumber(int32_t(cell), int32_t(link), raw, &size) == 0 && size > 0)
            MapTextToUnicode(raw, number);
    }
    // A road without a name shows the destination instead; if that is unset too, the line has no
    // text.
    if (text[0] == 0) CopyWide(text, destination);
    DrawNextRoadLine(number, 2, text);
    OnNextManeuverBoxDrawn(0);
}
