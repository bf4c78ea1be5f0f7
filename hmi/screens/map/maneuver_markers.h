// Markers at the route's upcoming manoeuvres on the map and at the inset close-up's guidance
// points, the band icons, and the empty hooks other screens call at fixed points of their work.
// Main thread.
#pragma once

#include <cstdint>

#include "guidance/maneuver_info.h"

struct NavContext;
struct ViewTransform;

constexpr int32_t MANEUVER_MARKER_SCALE_LIMIT = 50000; // markers up to this scale value

// What the markers ask of guidance besides the upcoming manoeuvres (g_GuidanceFeed); tests
// script it.
struct ManeuverMarkerLinks {
    int32_t (*GetGuidancePointSteps)(NavContext* nav, int16_t slot, int16_t* count,
                                     ManeuverInfo* out);
};
extern ManeuverMarkerLinks g_ManeuverMarkerLinks;
extern const ManeuverMarkerLinks g_DefaultManeuverMarkerLinks;

// The marker of kind 4, of kind 5 or the default one, centred on x with its bottom on y.
void DrawManeuverMarker(int16_t surface, int32_t x, int32_t y, int16_t kind);
// The inset close-up's marker at a guidance point.
int32_t DrawRouteArrowHook(int16_t surface, int32_t x, int32_t y, int32_t kind, int32_t unused);
// Once per refresh of a map view: markers at the upcoming manoeuvres inside the drawn area.
int32_t DrawManeuverArrowsOnMap(const ViewTransform* view, const int32_t worldRect[4],
                                const int32_t screenRect[4], int32_t dx, int32_t dy,
                                int32_t ignored, int16_t surface);
// Built for a caller that has not come: one of five icons by value band, top-left at (x, y);
// variants 0 and 1 the first set. 1 drawn, 0 when the icon is missing.
int32_t DrawBandIcon(int32_t x, int32_t y, uint16_t variant, int16_t value, int16_t surface);

// Hooks at fixed points of other work, empty here: PaintControls as it paints a list; ZoomStep,
// which keeps the scale while the answer is non-zero (but on the paused demonstration drive); the
// start-up's last step; the main map's Create and the re-plan from the car; the simulation view's
// start and stop.
void NoopControlPaintHook();
int16_t NoopZoomQueryHook();
void NoopStartupHook();
void NoopRouteHook();
void NoopMapModeEnterHook();
void NoopMapModeLeaveHook();
