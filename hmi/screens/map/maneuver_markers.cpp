/*
 * Puts marker pictures on a map view at the upcoming manoeuvres. DrawManeuverArrowsOnMap asks
 * guidance for each one, lets MarkedType decide whether and as what it is marked, drops those
 * outside the world area, projects the rest and draws those that land inside the screen area. The
 * band icons and the empty hooks stand apart from that path.
 */
#include "hmi/screens/map/maneuver_markers.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "guidance/guidance_updates.h"
#include "hmi/bitmap_draw.h"
#include "hmi/screens/map/guidance_feed.h"
#include "hmi/skin_map.h"
#include "render/view/view_transform.h"

const ManeuverMarkerLinks g_DefaultManeuverMarkerLinks = {GetGuidancePointSteps};
// Starts as a copy of the defaults; assigning g_DefaultManeuverMarkerLinks to it undoes a
// replacement.
ManeuverMarkerLinks g_ManeuverMarkerLinks = g_DefaultManeuverMarkerLinks;

namespace {

constexpr uint32_t ARRIVAL = 7, JUNCTION_PICTURE_MANEUVER = 8, EXPRESSWAY_FACILITY = 10;
constexpr uint32_t SIGN_FLAG = 1u << 31;

int32_t ManeuverMarkersCurrentScaleValue() {
    // Without settings, or with a level past the table, the value is 0, which lies under the
    // marker limit, so markers are still drawn.
    if (g_MainSettings == nullptr) return 0;
    const uint32_t level = g_MainSettings->ScaleLevel;
    if (level >= uint32_t(CONFIG_SCALE_LEVELS)) return 0;
    return int32_t(g_NaviConfig.ScaleLevelTable[level]);
}

// The type a manoeuvre's marker goes by; -1 when it gets none.
int32_t MarkedType(NavContext* nav, int16_t slot, const ManeuverInfo& m) {
    if (m.distance < 0 || m.type == ARRIVAL) return -1;
    const uint32_t subtype = m.subtypeWord & MANEUVER_SUBTYPE_MASK;
    // An expressway facility gets a marker only if the top bit of its subtype word is set.
    if (m.type == EXPRESSWAY_FACILITY && (m.subtypeWord & SIGN_FLAG) == 0) return -1;
    if (m.type == JUNCTION_PICTURE_MANEUVER) {
        // Subtypes 2..4 get no marker and subtype 1 goes by its first step. Other subtypes fall
        // through to the end and return 8, which draws the default marker.
        if (subtype >= 2 && subtype <= 4) return -1;
        if (subtype == 1) {
            // A junction picture's marker is that of its first step.
            int16_t count = 1;
            ManeuverInfo step{};
            if (g_ManeuverMarkerLinks.GetGuidancePointSteps == nullptr ||
                g_ManeuverMarkerLinks.GetGuidancePointSteps(nav, slot, &count, &step) != 0 ||
                count < 1)
                return 0;
            return int32_t(step.type);
        }
    }
    return int32_t(m.type);
}

} // namespace

void DrawManeuverMarker(int16_t surface, int32_t x, int32_t y, int16_t kind) {
    const int32_t index = kind == 4 ? 0 : kind == 5 ? 1 : 2;
    SkinPicture marker;
    if (GetSkinPicture(SKIN_MANEUVER_MARKERS, index, &marker) == 0 || marker.picture == 0) return;
    // A marker 20 wide and 30 high for the point (100, 200) is drawn from (90, 170).
    DrawBitmap(x - marker.w / 2, y - marker.h, marker.w, marker.h, marker.picture,
               BITMAP_COLOUR_KEY, surface, 1);
}

int32_t DrawRouteArrowHook(int16_t surface, int32_t x, int32_t y, int32_t kind, int32_t) {
    DrawManeuverMarker(surface, x, y, int16_t(kind));
    return 0;
}

int32_t DrawManeuverArrowsOnMap(const ViewTransform* view, const int32_t worldRect[4],
                                const int32_t screenRect[4], int32_t dx, int32_t dy, int32_t,
                                int16_t surface) {
    if (view == nullptr || ManeuverMarkersCurrentScaleValue() > MANEUVER_MARKER_SCALE_LIMIT)
        return 0;
    NavContext* nav = GetNavContext();
    const int32_t count = g_GuidanceFeed.GetUpcomingManeuverCount(nav);
    for (int32_t i = 0; i < count; ++i) {
        ManeuverInfo m{};
        // A failed entry is passed over and the later ones are still tried.
        if (g_GuidanceFeed.GetUpcomingManeuver(nav, int16_t(i), &m) != 0) continue;
        const int32_t type = MarkedType(nav, int16_t(i), m);
        if (type < 0) continue;
        // Tested in world coordinates first, so manoeuvres outside the area are not projected;
        // points on the edge count as inside.
        if (m.x < worldRect[0] || m.x > worldRect[2] || m.y < worldRect[1] || m.y > worldRect[3])
            continue;
        const int16_t kind = type == 4 ? 4 : type == 5 ? 5 : 0;
        int16_t sx = 0, sy = 0;
        if (TransformWorldToScreen16(view, m.x, m.y, &sx, &sy) != 0) continue;
        // The offset is added before the test, so screenRect is compared with the shifted
        // position.
        const int32_t x = sx + dx, y = sy + dy;
        if (x >= screenRect[0] && x <= screenRect[2] && y >= screenRect[1] && y <= screenRect[3])
            DrawManeuverMarker(surface, x, y, kind);
    }
    return 0;
}

int32_t DrawBandIcon(int32_t x, int32_t y, uint16_t variant, int16_t value, int16_t surface) {
    // The bands are below 5, 5..8, 9..12, 13..16 and 17 up. Variant 2 with value 10 gives 5 + 2 =
    // 7.
    const int32_t band = value < 5 ? 0 : value <= 8 ? 1 : value <= 12 ? 2 : value <= 16 ? 3 : 4;
    const int32_t index = (variant <= 1 ? 0 : 5) + band;
    SkinPicture icon;
    if (GetSkinPicture(SKIN_BAND_ICONS, index, &icon) == 0 || icon.picture == 0) return 0;
    DrawBitmap(x, y, icon.w, icon.h, icon.picture, BITMAP_COLOUR_KEY, surface, 1);
    return 1;
}

void NoopControlPaintHook() {}
int16_t NoopZoomQueryHook() {
    return 0;
}
void NoopStartupHook() {}
void NoopRouteHook() {}
void NoopMapModeEnterHook() {}
void NoopMapModeLeaveHook() {}
