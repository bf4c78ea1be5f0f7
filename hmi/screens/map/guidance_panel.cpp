/*
 * Paints the guidance read-outs of the map screens from skin pictures: distance, time, progress
 * bar, facility rows, satellite count and clock. DrawGuidancePanel picks the parts to paint;
 * DrawRemainingPanel asks g_GuidanceFeed for the totals, caps them by the selected alternative
 * route and hands them to the digit and bar painters. Those look their pictures up by element and
 * index and end in GuidancePanelDraw or DrawBitmapPart. DrawClockText shares the digit path and
 * sets s_HaloColour around its call, so that variable must be back at -1 before other digits are
 * drawn.
 */
#include "hmi/screens/map/guidance_panel.h"
#include "hmi/route_commands.h"
#include "hmi/screens/map/junction_panel.h"

#include "core/config.h"
#include "guidance/direction_sign.h"
#include "locate/gps/demo_drive.h"
#include "routeplan/route_planner.h"
#include "core/engine_memory.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/junction_pictures.h"
#include "hmi/screens/map/gps_status_screen.h"
#include "hmi/screens/map/guidance_feed.h"
#include "hmi/screens/map/main_map_skin.h"
#include "hmi/map_geometry.h"
#include "hmi/map_view_control.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/nmea_receiver.h"
#include "locate/gps/outage_drive.h"
#include "platform/osadapt.h"
#include "platform/strutil.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr int32_t kClockHaloDay = 0xFFFF, kClockHaloNight = 0x10E4; // white; 0x141C24

// The picture is zeroed first, so whatever GetSkinPicture leaves unset reads as no picture, which
// GuidancePanelDraw skips.
SkinPicture GuidancePanelPiece(int32_t element, int32_t index) {
    SkinPicture p{};
    GetSkinPicture(element, index, &p);
    return p;
}

// The outline colour the glyphs get while the clock is drawn (-1 none).
int32_t s_HaloColour = -1;

void GuidancePanelDraw(const SkinPicture& p, int32_t x, int32_t y) {
    if (p.picture == 0 || p.w <= 0 || p.h <= 0) return;
    // The outline goes down before the picture, so the glyph itself ends up on top of it.
    if (s_HaloColour >= 0)
        DrawBitmapHalo(x, y, p.w, p.h, p.picture, uint16_t(s_HaloColour), GetDisplaySurface());
    DrawBitmap(x, y, p.w, p.h, p.picture, BITMAP_COLOUR_KEY, GetDisplaySurface(), 1);
}

void GuidancePanelDrawAt(const SkinPicture& p) {
    GuidancePanelDraw(p, p.x, p.y);
}

bool GuidancePanelSecondLayout() {
    return g_NaviConfig.LayoutVariant == 1;
}

bool SimulationDrives() {
    return g_VehicleState.stateByte == 2;
}

// 0 is the value the callers take as a valid fix; without settings the answer is 1, so they fall
// back to the route's time and the local clock.
uint16_t GpsStatus() {
    return g_MainSettings != nullptr ? g_MainSettings->GpsFixState : 1;
}

bool GuidancePanelSameText(const char16_t* a, const char16_t* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    // At the first difference or at the end of a, the texts are equal only if both stand on the
    // terminator, so "k" does not match "km".
    return *a == *b;
}

// The highway layout's place on 568, and on 570 while the simulation drives.
bool HighwayPlace(int16_t highwayLayout) {
    const int32_t screen = GetCurrentScreen();
    return highwayLayout != 0 &&
           (screen == 568 || (screen == 570 && g_DemoDrivePaused.load() == 0));
}

// With no request the answer is 0, which matches no case in GetRouteCriterionIcon and so gives no
// icon.
int32_t CurrentCriterion() {
    RouteRequest* request = nullptr;
    RoutePlan_GetWaypointTable(&request);
    return request != nullptr ? int32_t(request->criterion) : 0;
}

} // namespace

// Truncates toward zero (12.9 gives 12). The limits are tested before the cast because converting
// a NaN or an out-of-range double to an integer is undefined in C++.
int32_t SaturateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// Each style owns ten consecutive pictures, 0 to 9, so style * 10 is its zero. That digit's width
// stands for the whole style: the layouts here advance by it whatever digit is drawn.
int32_t GetDigitWidth(int16_t style) {
    return GuidancePanelPiece(SKIN_DIGIT_SETS, style * 10).w;
}

int32_t GetDigitHeight(int16_t style) {
    return GuidancePanelPiece(SKIN_DIGIT_SETS, style * 10).h;
}

void DrawDigit(int16_t style, uint32_t digit, int16_t x, int16_t y) {
    // Out-of-range styles and digits are dropped, since the index style * 10 + digit would
    // otherwise land in another style's pictures or past the sets.
    if (style < 0 || style >= DIGIT_STYLE_COUNT || digit > 9) return;
    GuidancePanelDraw(GuidancePanelPiece(SKIN_DIGIT_SETS, style * 10 + int32_t(digit)), x, y);
}

void DrawLargeDigit(uint32_t digit, int16_t x, int16_t y) {
    DrawDigit(DIGITS_REMAINING, digit, x, y);
}

// Collects the digits from the right into tmp, then reverses them. Values are cut, not rounded:
// 12.34 km gives n 12 and tenth 3, so tmp holds 3, 2, 1 and digits 1, 2, 3 with the point set.
// From 100 km on the tenth is dropped, and for metres there is none. The caller's array needs room
// for 12 entries.
int32_t DistanceDigits(double value, const char16_t* unit, int32_t* digits, bool* point) {
    *point = false;
    int32_t n = SaturateToInt(value);
    if (n < 0) n = 0;
    int32_t count = 0;
    int32_t tmp[12];
    const bool km = GuidancePanelSameText(unit, u"km");
    if (!km && !GuidancePanelSameText(unit, u"m")) return 0;
    if (km && n < 100) {
        const int32_t tenth = SaturateToInt(value * 10) % 10;
        tmp[count++] = tenth < 0 ? 0 : tenth;
        *point = true;
    }
    // The loop body runs at least once, so a distance of 0 still yields the digit 0.
    do {
        tmp[count++] = n % 10;
        n /= 10;
    } while (n > 0 && count < 12);
    for (int32_t i = 0; i < count; ++i)
        digits[i] = tmp[count - 1 - i];
    return count;
}

void DrawRemainingDistanceDigits(int16_t style, int16_t highwayLayout, double value,
                                 const char16_t* unit) {
    const bool highway = HighwayPlace(highwayLayout);
    const SkinPicture field =
        GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_DISTANCE_FIELD + (highway ? 1 : 0));
    const uint32_t icon = GetRouteCriterionIcon();
    if (icon != 0) {
        const SkinPicture c = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_CRITERION);
        // The icon takes its size from the first criterion picture and ends 3 pixels left of the
        // distance field.
        GuidancePanelDraw({icon, 0, 0, c.w, c.h}, field.x - 3 - c.w,
                          field.y - (GuidancePanelSecondLayout() ? 3 : 0));
    }
    const SkinPicture glyphs[3] = {GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_POINT),
                                   GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_K),
                                   GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_M)};
    DrawDistanceGroup(style, value, unit, field, 1, glyphs, false);
}

// Measures the whole group first, then draws it from left to right, so every glyph drawn below
// must also be counted in width or the group sits off centre.
void DrawDistanceGroup(int16_t style, double value, const char16_t* unit, const SkinPicture& field,
                       int32_t dy, const SkinPicture* glyphs, bool twoMForKm) {
    const SkinPicture &dot = glyphs[0], &k = glyphs[1], &m = glyphs[2];
    int32_t digits[12];
    bool point = false;
    const int32_t count = DistanceDigits(value, unit, digits, &point);
    const bool km = GuidancePanelSameText(unit, u"km"), metres = GuidancePanelSameText(unit, u"m");
    const int32_t dw = GetDigitWidth(style);
    const int32_t units = km ? (twoMForKm ? 2 * m.w : k.w + m.w) : metres ? m.w : 0;
    const int32_t width = count * dw + (point ? dot.w : 0) + units;
    // For a field at x 10, 100 wide, with three 12-pixel digits, a 4-pixel point and 24 pixels of
    // units, width is 64 and drawing starts at 10 + 36 / 2 = 28.
    int32_t x = field.x + (field.w - width) / 2;
    const int32_t y = field.y + dy;
    for (int32_t i = 0; i < count; ++i) {
        // DistanceDigits puts the tenth last, so the point belongs just before the last digit.
        if (point && i == count - 1) {
            GuidancePanelDraw(dot, x, y);
            x += dot.w;
        }
        DrawDigit(style, uint32_t(digits[i]), int16_t(x), int16_t(y));
        x += dw;
    }
    if (km) {
        GuidancePanelDraw(k, x, y);
        x += k.w;
    }
    if (km || metres) GuidancePanelDraw(m, x, y);
}

void DrawTimeDigits(int16_t style, int32_t hours, int32_t minutes, int16_t x, int16_t y) {
    if (hours >= 1000 || hours < 0) return;
    // The time style gets one extra pixel between its digits.
    const int32_t cell = GetDigitWidth(style) + (style == DIGITS_TIME ? 1 : 0);
    int32_t at = x;
    if (hours < 10) {
        DrawDigit(style, 0, int16_t(at), y);
        DrawDigit(style, uint32_t(hours), int16_t(at + cell), y);
        at += 2 * cell;
    } else if (hours < 100) {
        DrawDigit(style, uint32_t(hours / 10), int16_t(at), y);
        DrawDigit(style, uint32_t(hours % 10), int16_t(at + cell), y);
        at += 2 * cell;
    } else {
        // Three digits start half a cell further left, which keeps them centred over the place of
        // the usual two; the colon and minutes then move half a cell right.
        at -= cell / 2;
        for (int32_t d : {hours / 100, hours / 10 % 10, hours % 10}) {
            DrawDigit(style, uint32_t(d), int16_t(at), y);
            at += cell;
        }
    }
    // Styles without a colon picture of their own get -1, and their minutes follow the hours
    // directly.
    int32_t colon = style == DIGITS_TIME          ? RP_COLON_TIME
                    : style == DIGITS_CLOCK_DAY   ? RP_COLON_DAY
                    : style == DIGITS_CLOCK_NIGHT ? RP_COLON_NIGHT
                                                  : -1;
    if (colon >= 0) {
        const SkinPicture c = GuidancePanelPiece(SKIN_REMAINING_PANEL, colon);
        GuidancePanelDraw(c, at, y);
        at += c.w;
    }
    // Brings any minute count into 0..59, negative ones too: 75 gives 15 and -5 gives 55.
    const int32_t mm = ((minutes % 60) + 60) % 60;
    DrawDigit(style, uint32_t(mm / 10), int16_t(at), y);
    DrawDigit(style, uint32_t(mm % 10), int16_t(at + cell), y);
}

void DrawTimePlaceholder(int16_t x, int16_t y) {
    const SkinPicture dash = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_DASH);
    const SkinPicture colon = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_COLON_TIME);
    int32_t at = x;
    for (int32_t i = 0; i < 4; ++i) {
        GuidancePanelDraw(dash, at, y);
        at += dash.w;
        // The colon follows the second dash, giving --:--.
        if (i == 1) {
            GuidancePanelDraw(colon, at, y);
            at += colon.w;
        }
    }
}

void OnNewRouteTotals(double, double, int32_t) {}

int32_t EstimateRemainingTime(double distance, int32_t routeSeconds, const char16_t* unit) {
    // The speed is in km/h, so metres become kilometres first; the unit text must therefore be the
    // one that belongs to the distance passed in.
    if (GuidancePanelSameText(unit, u"m")) distance *= 0.001;
    // The flag is cleared only while a route is present; a flag raised earlier waits for the first
    // estimate made with one.
    if (g_NewRouteFlag != 0 && RoutePresent()) {
        OnNewRouteTotals(distance, 0, routeSeconds);
        g_NewRouteFlag = 0;
    }
    // 30 km at an average of 60 km/h gives 30 / 60 * 3600 = 1800 seconds. The test for a positive
    // speed also keeps the division from zero.
    if (g_AverageSpeedKmh > 0) return SaturateToInt(distance / g_AverageSpeedKmh * 3600);
    return routeSeconds;
}

uint32_t GetRouteCriterionIcon() {
    int32_t icon = -1; // 0 recommended, 1 shortest, 2 least toll, 3 expressway first
    const MultiRouteSet* set = g_MultiRouteSet;
    // With a set of four alternatives the selected index is itself the icon number, and an index
    // outside 0..3 means no icon. Any other set falls back to the criterion of the route request.
    if (set != nullptr && set->count == 4) {
        if (set->selected >= 0 && set->selected <= 3) icon = set->selected;
    } else {
        switch (CurrentCriterion()) {
        case 1:
            icon = 0;
            break;
        case 8:
            icon = 1;
            break;
        case 16:
            icon = 2;
            break;
        case 2:
            icon = 3;
            break;
        default:
            break;
        }
    }
    return icon < 0 ? 0 : GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_CRITERION + icon).picture;
}

// A negative percentage leaves just the background. From 98 on the bar is drawn full with its end
// cap; below that it has the start cap and the matching part of the fill.
void DrawPercentBar(int32_t percent, int32_t x, int32_t y, uint32_t background, int32_t width,
                    int32_t height, uint32_t start, int32_t startWidth, uint32_t fill,
                    int32_t fillWidth, uint32_t end, int32_t endWidth) {
    GuidancePanelDraw({background, 0, 0, int16_t(width), int16_t(height)}, x, y);
    if (percent < 0) return;
    if (percent >= 98) {
        GuidancePanelDraw({start, 0, 0, int16_t(startWidth), int16_t(height)}, x, y);
        GuidancePanelDraw({fill, 0, 0, int16_t(fillWidth), int16_t(height)}, x + startWidth, y);
        GuidancePanelDraw({end, 0, 0, int16_t(endWidth), int16_t(height)},
                          x + startWidth + fillWidth, y);
        return;
    }
    GuidancePanelDraw({start, 0, 0, int16_t(startWidth), int16_t(height)}, x, y);
    // At 50 percent with a fill 80 pixels wide, part is 40. A part below one pixel is not drawn.
    const int32_t part = percent * fillWidth / 100;
    if (part < 1 || fill == 0) return;
    DrawBitmapPart(x + startWidth, y, fillWidth, height, 0, 0, part, height, fill,
                   BITMAP_COLOUR_KEY, GetDisplaySurface(), 1);
}

// Here current is the distance still to go, so the bar grows as it shrinks. HighwayPlace chooses
// between the two backgrounds, and the background's position and size place everything else.
void DrawRouteProgressBar(int16_t highwayLayout, double total, double current,
                          int32_t currentInKm) {
    if (currentInKm != 0) current *= 1000;
    // Keeps the travelled share from going below zero when more is left than the total.
    if (current > total) current = total;
    const bool highway = HighwayPlace(highwayLayout);
    const SkinPicture bg =
        GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_BAR_BACKGROUND + (highway ? 1 : 0));
    if (GuidancePanelSecondLayout()) {
        if (total <= 0) return;
        const int32_t percent = SaturateToInt((total - current) / total * 100);
        const SkinPicture s = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_PERCENT_START);
        const SkinPicture f = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_PERCENT_FILL);
        const SkinPicture e = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_PERCENT_END);
        DrawPercentBar(percent, bg.x, bg.y, bg.picture, bg.w, bg.h, s.picture, s.w, f.picture, f.w,
                       e.picture, e.w);
        return;
    }
    GuidancePanelDrawAt(bg);
    if (total <= 0) return;
    // The bar is built in steps of 2 pixels. A background 212 wide gives n = 200 / 2 + 2 = 102
    // steps; with 2500 of 10000 metres left, 0.75 * 102 is cut to 76 filled steps.
    const int32_t n = (bg.w - 12) / 2 + 2;
    const int32_t filled = SaturateToInt((total - current) / total * n);
    for (int32_t i = 0; i < filled; ++i) {
        SkinPicture piece;
        // Middle and tip pieces lie at a 2-pixel pitch from the background's left edge; the start
        // and end pieces override this x to sit flush with the edges.
        int32_t x = bg.x + (i + 3) * 2;
        if (i == 0) {
            piece = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_BAR_START);
            x = bg.x;
        } else if (i < filled - 1) {
            piece = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_BAR_MIDDLE);
        } else if (filled == n) {
            piece = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_BAR_END);
            x = bg.x + bg.w - piece.w;
        } else if (filled <= n - 3) {
            // The last filled step gets the tip while at least three steps remain. With n 102, at
            // 100 or 101 filled steps the last one is left out, and at 102 the end piece closes
            // the bar.
            piece = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_BAR_TIP);
        } else {
            continue;
        }
        GuidancePanelDraw(piece, x, bg.y + (bg.h - piece.h) / 2);
    }
}

// Fills 2-pixel cells for the travelled share. The background picture is only measured, for the
// number of cells and the vertical centring, and is not drawn.
void DrawSimpleProgressBar(double total, double current, int32_t currentInKm) {
    if (currentInKm != 0) current *= 1000;
    if (current > total) current = total;
    const SkinPicture bg = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_BAR_BACKGROUND);
    const SkinPicture cell = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_BAR_MIDDLE);
    if (total <= 0) return;
    const int32_t cells = bg.w / 2;
    const int32_t filled = SaturateToInt((total - current) / total * cells);
    for (int32_t i = 0; i < filled && i < cells; ++i)
        GuidancePanelDraw(cell, 5 + i * 2, bg.y + (bg.h - cell.h) / 2);
}

// Characters below 256 count half a charWidth, others a full one. With charWidth 16 and maxWidth
// 30, one Latin and two Chinese characters need 8 + 16 + 16, so 2 fit and lastIsWide is 1. A null
// text gives 0.
int32_t CountCharsFittingWidth(const char16_t* text, int32_t charWidth, int32_t maxWidth,
                               int32_t* lastIsWide) {
    int32_t used = 0, n = 0;
    if (lastIsWide != nullptr) *lastIsWide = 0;
    for (; text != nullptr && text[n] != 0; ++n) {
        const int32_t w = text[n] < 256 ? charWidth / 2 : charWidth;
        if (used + w > maxWidth) break;
        used += w;
        if (lastIsWide != nullptr) *lastIsWide = text[n] < 256 ? 0 : 1;
    }
    return n;
}

int32_t RemainingTimeFields(int32_t t, int32_t routePresent, int32_t standing, int32_t* hours,
                            int32_t* minutes) {
    // 3725 seconds give 1 hour and 2 minutes. Without a route the time counts as 0 and shows as
    // 00:00 unless the car is standing.
    t = routePresent != 0 ? (t < 60 ? 60 : t) : 0;
    *hours = t / 3600;
    *minutes = t / 60 % 60;
    return standing == 0 && *hours < 100 ? 1 : 0;
}

void DrawRemainingPanel(int16_t highwayLayout) {
    // Screen 569 never shows this panel, and a redraw mode with a zero low byte suppresses it.
    if (GetCurrentScreen() == 569 || (GetRedrawMode() & 0xFF) == 0) return;
    // The totals start at 0 because the results of the feed's calls are not checked.
    int32_t metres = 0, seconds = 0;
    g_GuidanceFeed.GetRemainingToWaypoint(-1, &metres, &seconds);
    int32_t totalMetres = 0, totalSeconds = 0;
    g_GuidanceFeed.GetRouteRemaining(&totalMetres, &totalSeconds);
    double d = metres;
    int32_t t = seconds;
    // The distance shown is the smallest of the way to the destination, the route's remainder and
    // the selected alternative's length.
    if (totalMetres < d) d = totalMetres;
    MultiRouteSet* set = g_MultiRouteSet;
    const bool selected = set != nullptr && set->selected >= 0 && set->selected <= 3;
    if (selected) {
        if (set->distances[set->selected] < d) d = set->distances[set->selected];
        // Compared in 64 bits before the cast, so only a time smaller than t is narrowed to 32
        // bits.
        if (int64_t(set->times[set->selected]) < t) t = int32_t(set->times[set->selected]);
    }
    const bool highway = HighwayPlace(highwayLayout);
    GuidancePanelDrawAt(
        GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_BACKGROUND + (highway ? 1 : 0)));
    double total = totalMetres;
    if (selected) {
        if (set->distances[set->selected] == 0)
            set->distances[set->selected] = uint32_t(totalMetres);
        total = set->distances[set->selected];
    }
    DrawRouteProgressBar(highwayLayout, total, d, 0);
    char16_t unit[8] = {};
    double shown = d;
    // From 1000 metres on the panel shows kilometres. The number and its unit text are chosen
    // together because the digit drawing and the time estimate both interpret shown by unit.
    if (d >= 1000) {
        shown = ScaleDistanceForUnit(1, d);
        GetDistanceUnitText(1, unit);
    } else {
        GetDistanceUnitText(0, unit);
    }
    DrawRemainingDistanceDigits(DIGITS_REMAINING, highwayLayout, shown, unit);
    // The average speed counts only with a valid fix and outside the simulation; otherwise t stays
    // the route's own time. The new-route flag is consumed on this path alone.
    const bool estimate = g_AverageSpeedKmh > 0 && GpsStatus() == 0 && !SimulationDrives();
    if (estimate) t = EstimateRemainingTime(shown, t, unit);
    const bool standing = g_AverageSpeedKmh <= 0 && GpsStatus() == 0 && !SimulationDrives();
    int32_t hours = 0, minutes = 0;
    const bool digits =
        RemainingTimeFields(t, RoutePresent() ? 1 : 0, standing ? 1 : 0, &hours, &minutes) != 0;
    SkinPicture field = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_TIME_FIELD + (highway ? 1 : 0));
    const int32_t y = field.y + (GuidancePanelSecondLayout() ? 5 : 0);
    const int32_t colonW = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_COLON_TIME).w;
    if (!digits) {
        const int32_t dashW = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_DASH).w;
        DrawTimePlaceholder(int16_t(field.x + (field.w - 4 * dashW - colonW) / 2), int16_t(y));
    } else {
        // Centres four digits and the colon in the field, as the placeholder above is centred by
        // its dash width.
        const int32_t x = field.x + (field.w - 4 * GetDigitWidth(DIGITS_TIME) - colonW) / 2;
        DrawTimeDigits(DIGITS_TIME, hours, minutes, int16_t(x), int16_t(y));
    }
}

int32_t DrawFacilityRow(int16_t row, const ManeuverInfo* m, int16_t surface) {
    if (m == nullptr || row < 0 || row > 2) return -1;
    const uint32_t subtype = m->subtypeWord & MANEUVER_SUBTYPE_MASK;
    // Types 10 and 6 count as facilities with any subtype, type 5 only with subtype 0.
    const bool facility = m->type == 10 || (m->type == 5 && subtype == 0) || m->type == 6;
    if (!facility) return -1;
    // Drawing a facility row also switches off the showOnMap setting of the around-POI settings;
    // nothing here switches it back on.
    if (g_MainSettings != nullptr) g_MainSettings->AroundPoiSettings.showOnMap = 0;
    // Each row has three consecutive pictures: background, icon cell and text box. Row 1 uses 3, 4
    // and 5.
    const SkinPicture bg = GuidancePanelPiece(SKIN_FACILITY_ROWS, row * 3);
    const SkinPicture cell = GuidancePanelPiece(SKIN_FACILITY_ROWS, row * 3 + 1);
    const SkinPicture text = GuidancePanelPiece(SKIN_FACILITY_ROWS, row * 3 + 2);
    GuidancePanelDrawAt(bg);
    DirectionSignParts parts{};
    SplitDirectionSign(m->signText, &parts);
    // Room for two sign parts, the semicolon between them and the terminator.
    char16_t name[2 * DIRECTION_SIGN_PART_CHARS + 2] = {};
    // The name is the sign's first part if it has one, else the first and last middle parts joined
    // by a semicolon, else the last part.
    if ((parts.flags & DIRECTION_SIGN_HAS_FIRST) != 0) {
        CopyWide(name, parts.first);
    } else if (parts.middleCount > 0) {
        CopyWide(name, parts.middle[0]);
        if (parts.middleCount >= 2) {
            AppendWide(name, u";");
            AppendWide(name, parts.middle[parts.middleCount - 1]);
        }
    } else {
        CopyWide(name, parts.last);
    }
    // The name is shortened to the row's width less the icon cell and 6 pixels; max keeps a narrow
    // background from turning into a huge unsigned width.
    EllipsizeToWidth(name, uint32_t(std::max(0, bg.w - cell.w - 6)), 1);
    DrawTextInBox(0, text.x, text.y, text.x + text.w - 1, text.y + text.h / 2 - 1, name,
                  g_UiColors[UI_COLOR_FACILITY_NAME], 0xFFFFFFFFu, 1, surface);
    const double d = ScaleDistanceForUnit(1, m->distance);
    char16_t unit[8] = {};
    char narrow[40];
    // Below one kilometre the text is whole metres, 0.5 giving 500; above it has one cut decimal,
    // 12.34 giving 12.3.
    if (d < 1.0) {
        GetDistanceUnitText(0, unit);
        std::snprintf(narrow, sizeof narrow, "%d", SaturateToInt(d * 1000));
    } else {
        GetDistanceUnitText(1, unit);
        std::snprintf(narrow, sizeof narrow, "%d.%d", SaturateToInt(d), SaturateToInt(d * 10) % 10);
    }
    char16_t distance[48] = {};
    int32_t n = 0;
    // The formatted text is plain ASCII, so widening it character by character is enough; the
    // zeroed array supplies the terminator AppendWide starts from.
    for (; narrow[n] != 0; ++n)
        distance[n] = char16_t(narrow[n]);
    AppendWide(distance, unit);
    DrawTextInBox(0, text.x, text.y + text.h / 2, text.x + text.w - 1, text.y + text.h - 1,
                  distance, g_UiColors[UI_COLOR_FACILITY_DISTANCE], 0xFFFFFFFFu, 1, surface);
    // A type 10 facility whose subtype is not 3, 4 or 5 keeps -1: its row has name and distance
    // but no icon.
    int32_t icon = -1;
    if ((m->type == 5 && subtype == 0) || (m->type == 10 && subtype == 5)) icon = 0;
    if (m->type == 10 && subtype == 3) icon = 1;
    if (m->type == 10 && subtype == 4) icon = 2;
    if (m->type == 6) icon = 3;
    if (icon >= 0) {
        const SkinPicture p =
            GuidancePanelPiece(SKIN_FACILITY_ROWS, FACILITY_ICONS + row * 4 + icon);
        GuidancePanelDraw(p, cell.x + (cell.w - p.w) / 2, cell.y + (cell.h - p.h) / 2);
    }
    return 0;
}

void DrawFacilityRows(int16_t surface) {
    if (g_GuidancePictureCount <= 0 || (GetRedrawMode() & 0xFF) == 0) return;
    // The picture count is capped by the array's limit; DrawFacilityRow itself turns away rows
    // past the third and entries that are not facilities.
    for (int32_t i = 0; i < g_GuidancePictureCount && i < GUIDANCE_PICTURE_LIMIT; ++i)
        DrawFacilityRow(int16_t(i), &g_GuidancePictures[i], surface);
}

void DrawSatelliteCount(int8_t junctionShown) {
    const bool portrait = IsPortraitLayout() != 0;
    if (junctionShown != 0 && portrait) return;
    // In landscape, a drawn junction panel with a side panel wider than half the screen also
    // suppresses the count.
    if (g_SidePanelWidth > g_ScreenWidth / 2 && g_JunctionPanelDrawn != 0 && !portrait) return;
    if (IsPointMapScreen() != 0 && IsMapPanning() != 0) return;
    // The count needs a valid fix from the receiver: it stays away on 570 and while the outage
    // drive is active.
    if (GetCurrentScreen() == 570 || GpsStatus() != 0 || g_GpsOutageDriveActive != 0) return;
    // The null text asks for the number alone; the call still stores it in g_SatellitesWithSignal.
    const int32_t count = FormatSatelliteCount(nullptr, 0);
    int16_t ax = 0, ay = 0;
    if (count <= 0 || !GetSkinPointAt(SKIN_MAIN_MAP_POINTS, POINT_SATELLITES, &ax, &ay)) return;
    // One digit sits at offset 35, between the 33 and 41 of a pair, so it looks centred in the
    // same spot.
    if (count < 10) {
        DrawDigit(DIGITS_SATELLITES, uint32_t(count), int16_t(ax + 35), int16_t(ay + 7));
    } else {
        DrawDigit(DIGITS_SATELLITES, uint32_t(count / 10 % 10), int16_t(ax + 33), int16_t(ay + 7));
        DrawDigit(DIGITS_SATELLITES, uint32_t(count % 10), int16_t(ax + 41), int16_t(ay + 7));
    }
}

void ClockHoursMinutes(int32_t* hours, int32_t* minutes) {
    if (GpsStatus() == 0) {
        // utcTime is hhmmss as a number: 173025 gives hour (17 + 8) % 24 = 1 and minute 30. The
        // date is not needed, as only the time of day is shown.
        const uint32_t t = g_CurrentGpsFix.utcTime;
        *hours = int32_t(((t / 10000) % 24 + 8) % 24);
        *minutes = int32_t(((t % 10000) / 100) % 60);
        return;
    }
    uint16_t now[8] = {};
    // Elements 4 and 5 of the local time are the hour and the minute.
    GetLocalTimeFields(now);
    *hours = now[4] % 24;
    *minutes = now[5] % 60;
}

int32_t ClockBox(int32_t box[4]) {
    int16_t ax = 0, ay = 0;
    if (!GetSkinPointAt(SKIN_MAIN_MAP_POINTS, POINT_CLOCK, &ax, &ay)) return -1;
    // Measured from the day digits, also when the night set is drawn, so both sets need the same
    // size for the box to fit.
    const int32_t w = GetDigitWidth(DIGITS_CLOCK_DAY), h = GetDigitHeight(DIGITS_CLOCK_DAY);
    if (w <= 0 || h <= 0) return -1;
    const SkinPicture colon = GuidancePanelPiece(SKIN_REMAINING_PANEL, RP_COLON_DAY);
    // The 25 must match the offset in DrawClockText. With ax 100, digits 8 wide and a colon of 4,
    // the glyphs cover 125 to 160 and the box, one pixel wider on each side for the outline, 124
    // to 161.
    box[0] = ax + 25 - 1;
    box[1] = ay - 1;
    box[2] = ax + 25 + 4 * w + colon.w;
    box[3] = ay + h;
    return 0;
}

void DrawClockText() {
    int16_t ax = 0, ay = 0;
    if (!GetSkinPointAt(SKIN_MAIN_MAP_POINTS, POINT_CLOCK, &ax, &ay)) return;
    int32_t hours = 0, minutes = 0;
    ClockHoursMinutes(&hours, &minutes);
    const bool night = g_MainSettings != nullptr && g_MainSettings->NightBySchedule != 0;
    // On the map, where a road or a traffic band of the glyphs' own shade would swallow their
    // strokes, the clock gets the outline the map's names have: light by day, dark by night.
    s_HaloColour = night ? kClockHaloNight : kClockHaloDay;
    DrawTimeDigits(night ? DIGITS_CLOCK_NIGHT : DIGITS_CLOCK_DAY, hours, minutes, int16_t(ax + 25),
                   ay);
    // Without this reset the next digits drawn by the panels would be outlined too.
    s_HaloColour = -1;
}

// The satellite count is drawn even with the panel off, as it belongs to the GPS button. A shown
// junction takes the place of the remaining panel, while the facility rows depend on highway
// alone.
void DrawGuidancePanel(int8_t showPanel, int8_t junctionShown, int8_t highway) {
    DrawSatelliteCount(junctionShown);
    if (showPanel == 0) return;
    if (highway != 0) DrawFacilityRows(GetDisplaySurface());
    if (junctionShown == 0 && RoutePresent()) DrawRemainingPanel(highway);
}
