// The row of 21 buttons every map screen carries: the volume bar with mute and the three layer
// profiles, the view-mode compass, the GPS status, the scale indicator with the quick-zoom
// panel, the camera buttons, minimise, the shaped 3D button, location code, traffic and the
// one-key service. A map screen places them at an index of g_ControlArray of its choice and
// passes that first index to every operation. Main thread.
#pragma once

#include <cstdint>

constexpr int32_t MAP_BUTTON_COUNT = 21;
enum MapButton : int32_t {
    MAP_BUTTON_VOLUME = 0,
    MAP_BUTTON_VOLUME_TRACK = 1,
    MAP_BUTTON_VOLUME_KNOB = 2,
    MAP_BUTTON_MUTE = 3,
    MAP_BUTTON_PROFILE_1 = 4, // 5 and 6: profiles 2 and 3
    MAP_BUTTON_VIEW_MODE = 7,
    MAP_BUTTON_GPS = 8,
    MAP_BUTTON_ZOOM_PANEL = 9,
    MAP_BUTTON_SCALE = 10,
    MAP_BUTTON_ZOOM_7 = 11, // 12 and 13: levels 5 and 2
    MAP_BUTTON_CAMERA_PART = 14,
    MAP_BUTTON_ADD_CAMERA = 15,
    MAP_BUTTON_MINIMISE = 16,
    MAP_BUTTON_SHAPED = 17,
    MAP_BUTTON_LOCATION_CODE = 18,
    MAP_BUTTON_TRAFFIC = 19,
    MAP_BUTTON_ONE_KEY = 20,
};
constexpr int32_t NOT_A_MAP_COMMAND = -2;
constexpr int32_t SCALE_PICTURE_SETS = 15;
constexpr int32_t HEADING_PICTURE_SETS = 36;

// What the buttons read of the 3D view and the traffic service; tests put their own in.
struct MapButtonLinks {
    int32_t (*GetTrafficState)();
    int32_t (*Is3DPointViewOn)();
};
extern MapButtonLinks g_MapButtonLinks;
extern const MapButtonLinks g_DefaultMapButtonLinks;

// Lays out the 21 controls from first; returns first + 21.
int32_t MapScreenLayout(int32_t unused, int16_t first);
void LayoutMapButtonBar(int16_t first, uint8_t enabled);
// Pictures and enabled states before the screen paints its controls; a non-zero quiet keeps the
// FM panel and the one-key button away.
void MapScreenDraw(int16_t first, int32_t quiet);
// The next screen id, or -2 when the index is not one of the shared commands.
int32_t MapScreenCommand(int16_t index, int16_t first, int32_t screen);
void SetGpsButtonPictures(int16_t control);
void SetTrafficButtonPictures(int16_t first);
// Which of the three pictures sets a cycling traffic state shows next (tests).
int32_t TrafficCycleStep();
