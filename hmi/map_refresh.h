// The one map refresh of every map screen: it decides whether the map must be drawn again at
// all, sets the map view up for the current scale and view mode, has the map drawn and adds the
// overlays all map screens share. Also the horizon band of the 3D view, the next-turn marker,
// the voice step that runs with each refresh and the repeated guidance prompt. Main thread.
#pragma once

#include <cstdint>

struct NavContext;
struct ManeuverRoadInfo;

constexpr int32_t DETAILED_LAYER_LEVELS = 6; // levels below it draw the detailed layers
constexpr uint32_t DETAILED_LAYER_SHIFT = 16;
constexpr uint32_t DETAILED_LAYER_MASK = 0xFu << DETAILED_LAYER_SHIFT;
constexpr uint32_t SCREEN_MODE_MASK = 0xF;
constexpr int32_t SCREEN_MODE_LEVEL_LIMIT = 9; // above it the screen-mode code is left out
constexpr int32_t WIDE_LAYER_LIMIT = 6;
constexpr uint32_t PROMPT_REPEAT_MS = 4000;
constexpr int32_t SHAPED_BACKGROUND_W = 244, SHAPED_BACKGROUND_H = 125;
constexpr uint32_t NIGHT_HORIZON = 1;
constexpr uint32_t LABEL_BUBBLE_COLOUR = 0x2A2B66; // frame and fill of the map's label bubbles
constexpr int32_t LABEL_SIZE_CODE = 2;

extern int16_t g_PanLayerState;
extern int16_t g_CameraWarningShown;
extern uint16_t g_ShapedButtonBackground[SHAPED_BACKGROUND_W * SHAPED_BACKGROUND_H];
extern int32_t g_WideScaleLayers[WIDE_LAYER_LIMIT];
extern int32_t g_WideScaleLayerCount;

// What the refresh calls outside the framework; tests count the map drawings.
struct MapRefreshLinks {
    int32_t (*MapViewDraw)(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                           int32_t right, int32_t bottom, int32_t anchorX, int32_t anchorY,
                           int32_t scale, int32_t angle, int32_t force);
    // Speaks the current guidance sentence; 0 when there is none.
    int32_t (*SpeakGuidanceSentence)();
    // 0 with the next manoeuvre's point and opposite heading, -1 when none lies ahead.
    int32_t (*GetNextManeuverRoadInfo)(NavContext* nav, ManeuverRoadInfo* out);
    // The voice step's calls: the district and FM text at the car, the guidance voice, the
    // deferred notices and the user-point alerts.
    const char16_t* (*UpdateDistrictFmText)(int32_t x, int32_t y, int32_t announce,
                                            int32_t* changed);
    void (*RunGuidanceVoice)();
    int32_t (*PlayNoticeDeferred)(int32_t play, int32_t count, const char16_t* const* texts);
    void (*CheckUserPointAlert)();
};
extern MapRefreshLinks g_MapRefreshLinks;
extern const MapRefreshLinks g_DefaultMapRefreshLinks;

void MapScreenRefresh(int32_t x, int32_t y, int32_t a, int32_t b);
// The redraw mode after the test (1 when the map must be drawn again).
int32_t MapNeedsFullRedraw(int32_t x, int32_t y, int32_t a, int32_t b);
uint32_t GetMapRedrawFlag();
void SetMapRedrawFlag(uint32_t flag);
// Forgets the last refresh, so that the next one draws the map (tests, screen changes).
void ForgetLastMapRefresh();

void SetWideScaleLayers();
void DrawRoutePointMarkers(int32_t x, int32_t y);
struct RoutePoint;
void DrawRoutePointMarker(int32_t x, int32_t y, const RoutePoint* point, int32_t type);
// The selected point's name in a label bubble at its place on the map.
void DrawSelectedPointLabel();
void Draw3DViewBackground(int32_t skip);
// The 3D view's part of the refresh: the horizon band, then the models composited onto the map
// (in the 3D view mode at scale levels 0..3).
void Draw3DViewFrame(int32_t argument);
// The map view's bird's-eye set-up (mode 2) or the flat one (0, 1) from the 3D configuration.
void SetViewParameters(uint16_t mode);
// Horizontal offset of the horizon picture of width w for heading h; 0 for a width of 0.
int32_t HorizonOffset(int32_t w, int32_t factor, int32_t heading);
// The arrow of the next manoeuvre in rect {left, top, right, bottom} around the car.
void DrawNextTurnMarker(const int32_t* rect);
void ResetNextTurnMarker();
// Arrow picture (0..71, 5-degree steps) for the manoeuvre's opposite heading seen from the car.
int32_t TurnArrowIndex(int32_t oppositeHeading, int32_t vehicleHeading);
int32_t MapScreenVoiceStep();
void RepeatGuidancePrompt();
