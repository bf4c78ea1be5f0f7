// The FM panel over the main map: the two stations of the car's city to pick from, the auto-tune
// and panel-off switches, OK to tune the transmitter. It lives as a popup layer of the main map,
// shown on entering a city or on a tap on the road-name bar's FM icon, and closes by itself
// FmPopupSeconds after the last input on it (timer 9). Main thread.
#pragma once

#include <cstdint>

#include "hmi/controls.h"

struct InputEvent;
struct PopupLayer;

constexpr uint32_t FM_PANEL_TIMER = 9;
constexpr int32_t FM_PANEL_CONTROLS = 10;
enum FmPanelControl : int32_t {
    FM_BACKGROUND = 0,
    FM_ENTRY_FIRST = 1,
    FM_ENTRY_SECOND = 2,
    FM_AUTO_SWITCH = 3,
    FM_OFF_SWITCH = 4,
    FM_AUTO_LABEL = 5,
    FM_OFF_LABEL = 6,
    FM_OK = 7,
    FM_TEXT_FIRST = 8,
    FM_TEXT_SECOND = 9,
};
// Where the pictures sit in SKIN_FM_PANEL.
constexpr int32_t FMP_ENTRY_FIRST = 0, FMP_ENTRY_FIRST_SELECTED = 4, FMP_ENTRY_SECOND = 8,
                  FMP_ENTRY_SECOND_SELECTED = 12, FMP_AUTO_OFF = 16, FMP_AUTO_ON = 20,
                  FMP_AUTO_LABEL = 24, FMP_QUIET_OFF = 28, FMP_QUIET_ON = 32, FMP_QUIET_LABEL = 36,
                  FMP_OK = 40, FMP_BACKGROUND = 44, FMP_TEXT_FIRST = 45, FMP_TEXT_SECOND = 46;

// What a test or the map reads of the panel.
struct FmPanelView {
    int32_t shown;
    int32_t active; // the layer's flag
    int32_t selected;
    int32_t focus; // -1 none
    int32_t secondEnabled;
    uint32_t key;                // the city the panel offers
    const ControlList* controls; // the panel's own, laid out by the main map's Create
};
FmPanelView GetFmPanelView();

// The main map's Create: lays the panel out and pushes its layer (inactive until shown).
void OpenFmPanel(int32_t returnScreen);
void SetFmPanelShown(int32_t shown);
// Shows the panel for the car's city (g_CurrentCity) when it has stations and is not shown.
void ShowFmPanel();
// Hides it: timer 9 stopped, the city counted as handled, a full redraw asked for.
void CloseFmPanel();
void CloseFmPanelAndRedraw();
void RestartFmPanelTimer();
// The layer active again only when the panel is shown and the map draws in mode 0.
void RefreshFmPanelShown(int32_t mode);
int32_t HandleFmPanelInput(InputEvent* event, PopupLayer* layer);
void PaintFmPanel();

// The text of a frequency in 0.1 MHz: "FM调频:106.9".
void FmFrequencyText(uint32_t frequency, char16_t* out, int32_t capacity);
