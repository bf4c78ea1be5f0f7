// The traffic screen (660): the service on or off, the provider in use with the time of its last
// snapshot, the zone's previous and next provider, an update at once and the way to the traffic
// settings screen (661): the polling interval and the use of traffic in route planning. Every
// change goes straight into the traffic settings (TMC.pxd); 661 keeps its choices until OK.
// Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t TRAFFIC_SCREEN = 660;
constexpr int32_t TRAFFIC_OPTIONS_SCREEN = 661;
constexpr int16_t TRAFFIC_SCREEN_CONTROLS = 11;
constexpr int16_t TRAFFIC_OPTIONS_CONTROLS = 12;
enum TrafficScreenControl : int32_t {
    TS_BACK = 0,
    TS_MAP = 1,
    TS_ON_LABEL = 2,
    TS_OFF_LABEL = 3,
    TS_ON_RADIO = 4,
    TS_OFF_RADIO = 5,
    TS_PROVIDER = 6,
    TS_PREVIOUS = 7,
    TS_NEXT = 8,
    TS_UPDATE = 9,
    TS_SETTINGS = 10,
};
enum TrafficOptionsControl : int32_t {
    TO_BACK = 0,
    TO_MAP = 1,
    TO_FIRST_LABEL = 2, // 2..4: 5, 10, 15 minutes
    TO_FIRST_RADIO = 5, // 5..7
    TO_ROUTING_BOX = 8,
    TO_ROUTING_LABEL = 9,
    TO_OK = 10,
    TO_CANCEL = 11,
};
// SKIN_TRAFFIC_SCREEN: the controls' runs of four, then the on and off radios selected.
// SKIN_TRAFFIC_OPTIONS: the controls, the three radios selected, the box
// checked.
constexpr int32_t TSP_ON_SELECTED = 44, TSP_OFF_SELECTED = 48;
constexpr int32_t TOP_FIRST_SELECTED = 48, TOP_BOX_CHECKED = 60;

// What tests read of the screens: the controls' states (0 normal .. 3 disabled) and the looks.
struct TrafficScreensView {
    uint8_t state660[TRAFFIC_SCREEN_CONTROLS];
    uint8_t state661[TRAFFIC_OPTIONS_CONTROLS];
    int32_t onSelected, offSelected; // radios 4 and 5 of 660
    int32_t interval;                // the selected radio of 661 as minutes, 0 none
    int32_t routingChecked;
    int32_t focus660, focus661; // -1 none
};
TrafficScreensView GetTrafficScreensView();

void OpenTrafficScreen(int32_t from, int32_t param);
void CreateTrafficScreen();
void EnterTrafficScreen(int32_t from);
void DrawTrafficScreen();
void PaintTrafficScreen();
int32_t OnTrafficScreenInput(InputEvent* event, const ScreenRecord* record);
int32_t TrafficScreenCommand(int32_t index);

void OpenTrafficOptionsScreen(int32_t from, int32_t param);
void CreateTrafficOptionsScreen();
void EnterTrafficOptionsScreen(int32_t from);
void DrawTrafficOptionsScreen();
void PaintTrafficOptionsScreen();
int32_t OnTrafficOptionsInput(InputEvent* event, const ScreenRecord* record);
int32_t TrafficOptionsCommand(int32_t index);

// The provider name as 660 draws it: at most 32 units of the entry's name; empty for none.
void TrafficProviderText(const char16_t* name, char16_t* out, int32_t capacity);
