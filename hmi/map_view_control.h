// The map view control: what every map screen changes of the map it shows. The scale level and
// its table of scales, one-step zoom with its limits, the view that shows the whole route,
// screen timers, the host volume, the route-simulation view, the distance units and small
// getters. Panning lives in map_pan.h, screen and map geometry in map_geometry.h. Main thread.
#pragma once

#include <cstdint>

#include "port/wintypes.h"

struct NavContext;

// g_ZoomLimitState: which level limit was last reached (the tone plays once per limit).
constexpr int32_t ZOOM_LIMIT_NONE = 0;
constexpr int32_t ZOOM_LIMIT_DETAILED = 1;
constexpr int32_t ZOOM_LIMIT_WIDEST = 2;
constexpr uint32_t ZOOM_IN = 1;     // ZoomStep flag bit 0
constexpr uint32_t ZOOM_SILENT = 2; // ZoomStep flag bit 1: no limit tone
constexpr uint32_t SCALE_LEVEL_LIMIT = 31;
constexpr int32_t DISTANCE_UNIT_METRIC = 7;
constexpr uint32_t SAVE_MASK_SETTINGS = 8192;

extern int32_t g_ScaleOffset;
extern int32_t g_ZoomLimitState;
extern int32_t g_UserZoomSet;
extern int16_t g_UserZoomLevel;
extern int32_t g_MapPanning;
extern int32_t g_SimulationViewState; // 2 while the simulation view runs, else 0

// What the map view control calls outside itself; tests watch these.
struct MapControlLinks {
    void (*PlayFeedbackTone)();
    int32_t (*SaveParams)(uint32_t mask);
    // The planned route's centre and the scale that shows it; 0 without a route.
    int32_t (*FitRouteInView)(int32_t* x, int32_t* y, int32_t* scale, int32_t variant);
    int32_t (*IsAutoZoomActive)();
};
extern MapControlLinks g_MapControlLinks;
extern const MapControlLinks g_DefaultMapControlLinks;

// A timer of the main window; a screen uses its own id and acts only while it is current.
void StartScreenTimer(uint32_t id, uint32_t ms, win::TIMERPROC callback);
void StopScreenTimer(uint32_t id);

void SetMapPanning(int32_t panning);
int32_t IsMapPanning();

// Scale of a level (0 .. g_ScaleLevelCount - 1) for the 2D or the 3D view, offset included.
int32_t ScaleOfLevel(int32_t level, int32_t is3D);
// 0, or -1 without settings or for a level above 31 (the level stays).
int32_t SetScaleLevel(uint32_t level);
int32_t GetScaleLevel();
int32_t GetScaleOffset();
void SetScaleOffset(int32_t offset);
// 1 when the level changed and no limit was reached, 0 otherwise (the caller greys the button).
int32_t ZoomStep(uint32_t flags);
// State 3 for the zoom-out control at the widest level and the zoom-in control at level 0.
void DisableZoomButtonsAtLimits(int16_t zoomOut, int16_t zoomIn);
// The same, and a greyed control whose limit is no longer reached becomes normal again.
void UpdateZoomButtons(int16_t zoomOut, int16_t zoomIn);
// Centre and level that show the whole route; the current centre and level are kept aside
// first. 1 fitted, 0 without a route (the outputs then hold the current view).
int32_t ComputeFitView(int32_t* x, int32_t* y, int16_t* level);
int32_t ComputeFitViewKeep(int32_t* x, int32_t* y, int16_t* level);
// The level whose scale shows `scale`: the wider of two levels it lies between.
int16_t LevelForScale(int32_t scale, int32_t is3D);

void StartSimulationView();
void StopSimulationView();

// Distance units: kind 1 the large unit (km), any other the small unit (m).
double ScaleDistanceForUnit(int16_t kind, double metres);
void GetDistanceUnitText(int16_t kind, char16_t* out);
void GetHourUnitText(int16_t kind, char16_t* out);
void GetDistanceUnitTextGbk(int16_t kind, char* out);
int32_t FormatDistanceUnit(int32_t mode, int16_t kind, char16_t* out);

// The first manoeuvre of the snapshot the displays show, -1 none.
int32_t FirstFlaggedManeuver();
// Skin place and size {x, y, w, h} of the volume button (A) and the view-mode button (B).
void GetButtonRectA(int16_t rect[4]);
void GetButtonRectB(int16_t rect[4]);
const char16_t* SetUpperKeyword(const char16_t* keyword);
// "hh:mm" of the GPS time in local time, "--:--" without a fix.
void FormatGpsClockText(char16_t* out);
int32_t IsPortraitLayout();
