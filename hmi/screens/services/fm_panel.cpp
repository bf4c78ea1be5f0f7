/*
 * Runs the radio station panel as a popup layer over another screen. OpenFmPanel pushes the layer
 * hidden and notes the screen the input handler hands back; ShowFmPanel then loads the current
 * city's entries, lays out the controls and raises the layer. Each event handled restarts the
 * closing timer, and the timer, a pen down off the controls or a command can close the panel.
 * These steps share one static state with the station copy, selection, focus and pressed control.
 * OK saves the selection under the loaded city's key and applies that entry's frequency.
 */
#include "hmi/screens/services/fm_panel.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/map_view_control.h"
#include "hmi/popups.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/road_name_bar.h"
#include "hmi/skin_map.h"
#include "hmi/text_highlight.h"
#include "params/saveparams.h"
#include "params/updateinfo.h"
#include "platform/le_bytes.h"
#include "services/fm_library.h"

#include <cstdio>
#include <cstring>

namespace {

// Byte offset of the 32-bit value at 4 in the second record; zero there means that the city has no
// second entry.
constexpr uint32_t kSecondExists = FM_STATION_RECORD_SIZE + 4;

struct FmPanelState {
    PopupLayer layer;
    int32_t returnScreen;
    int32_t shown;
    // The city whose stations are loaded; OK files the selection under it.
    uint32_t key;
    uint8_t stations[FM_STATION_BUFFER_SIZE]; // the key's two entries, as loaded
    int32_t selected;
    uint16_t focus;
    // Kept apart from the focus, which the arrow keys can move between pen down and pen up.
    int32_t pressed; // -1 none
    ControlRecord controls[FM_PANEL_CONTROLS];
    // Its control pointer is null until FmPanelLayOut has run.
    ControlList list;
    uint8_t autoTune, panelOff; // mirrors of the settings
};
FmPanelState s_Panel{{0, HandleFmPanelInput, PaintFmPanel}, 568, 0, 0, {}, 0, NO_FOCUS, -1, {},
                     {FM_PANEL_CONTROLS, nullptr},          0,   0};

SkinPicture FmPanelPicture(int32_t index) {
    SkinPicture p{};
    GetSkinPicture(SKIN_FM_PANEL, index, &p);
    return p;
}

// A count of 4 takes one picture for each state, so first 8 gives 8, 9, 10 and 11. With any other
// count all four states share the first picture.
void Pictures(ControlRecord& c, int32_t first, int32_t count) {
    for (int32_t i = 0; i < 4; ++i)
        c.bitmap[i] = FmPanelPicture(first + (count == 4 ? i : 0)).picture;
}

void FmPanelPlace(ControlRecord& c, int32_t first, int32_t count) {
    const SkinPicture p = FmPanelPicture(first);
    c = {};
    Pictures(c, first, count);
    c.left = p.x;
    c.top = p.y;
    // The edges are inclusive: x 100 and width 80 give right 179.
    c.right = int16_t(p.x + p.w - 1);
    c.bottom = int16_t(p.y + p.h - 1);
    c.enabled = 1;
    // Over a map that is drawn anew beneath it, the panel is painted whole every time.
    c.alwaysPaint = 1;
}

// Not laid out: never hit, never painted.
void Unplace(ControlRecord& c) {
    c = {};
    // Right and bottom lie before left and top, so the rectangle contains no point.
    c.left = c.top = -100;
    c.right = c.bottom = -101;
}

int32_t Mode() {
    return g_NaviConfig.FmEnabled;
}

bool SecondExists() {
    return GetLe32(s_Panel.stations + kSecondExists) != 0;
}

// Changes pictures only, never positions, so it can run after each toggle without a new layout.
// Outside mode 2 the auto switch gets its pictures too but stays disabled.
void ShowSwitches() {
    Pictures(s_Panel.controls[FM_AUTO_SWITCH], s_Panel.autoTune != 0 ? FMP_AUTO_ON : FMP_AUTO_OFF,
             4);
    Pictures(s_Panel.controls[FM_OFF_SWITCH], s_Panel.panelOff != 0 ? FMP_QUIET_ON : FMP_QUIET_OFF,
             4);
}

void FmPanelLayOut() {
    ControlRecord* c = s_Panel.controls;
    FmPanelPlace(c[FM_BACKGROUND], FMP_BACKGROUND, 1);
    FmPanelPlace(c[FM_ENTRY_FIRST], FMP_ENTRY_FIRST, 4);
    FmPanelPlace(c[FM_ENTRY_SECOND], FMP_ENTRY_SECOND, 4);
    FmPanelPlace(c[FM_OFF_SWITCH], FMP_QUIET_OFF, 4);
    FmPanelPlace(c[FM_OFF_LABEL], FMP_QUIET_LABEL, 4);
    if (Mode() == 2) {
        FmPanelPlace(c[FM_AUTO_SWITCH], FMP_AUTO_OFF, 4);
        FmPanelPlace(c[FM_AUTO_LABEL], FMP_AUTO_LABEL, 4);
        FmPanelPlace(c[FM_OK], FMP_OK, 4);
    } else {
        Unplace(c[FM_AUTO_SWITCH]);
        Unplace(c[FM_AUTO_LABEL]);
        Unplace(c[FM_OK]);
    }
    FmPanelPlace(c[FM_TEXT_FIRST], FMP_TEXT_FIRST, 1);
    FmPanelPlace(c[FM_TEXT_SECOND], FMP_TEXT_SECOND, 1);
    // The text plates stay disabled except during the PaintControls call in PaintFmPanel.
    c[FM_TEXT_FIRST].enabled = c[FM_TEXT_SECOND].enabled = 0;
    s_Panel.list = {FM_PANEL_CONTROLS, s_Panel.controls};
    // Comes after the placing, which gives both switches their off pictures whatever the settings
    // say.
    ShowSwitches();
}

void FmPanelSetEnabled(int32_t index, bool enabled) {
    ControlRecord& c = s_Panel.controls[index];
    c.state = enabled ? 0 : 3;
}

void OnCloseTimer(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    CloseFmPanelAndRedraw();
}

// Without loaded settings the toggle still shows on the panel through the mirrors, but it is not
// stored in g_MainSettings.
void SaveSwitches() {
    if (g_MainSettings != nullptr) {
        g_MainSettings->FmAutoTune = s_Panel.autoTune;
        g_MainSettings->FmPanelOff = s_Panel.panelOff;
    }
    ShowSwitches();
    SaveParams(SAVE_SETTINGS);
}

void FmPanelCommand(int32_t index) {
    switch (index) {
    case FM_ENTRY_FIRST:
    case FM_ENTRY_SECOND:
        // The selection was made at pen-down; the simple panel takes it as the answer.
        if (Mode() == 1) CloseFmPanel();
        return;
    case FM_AUTO_SWITCH:
    case FM_AUTO_LABEL:
        s_Panel.autoTune = s_Panel.autoTune != 0 ? 0 : 1;
        SaveSwitches();
        return;
    case FM_OFF_SWITCH:
    case FM_OFF_LABEL:
        s_Panel.panelOff = s_Panel.panelOff != 0 ? 0 : 1;
        SaveSwitches();
        return;
    case FM_OK: {
        const int32_t selected = s_Panel.selected;
        AddFmSelection(s_Panel.key, uint32_t(selected));
        CloseFmPanel();
        // Selection 1 addresses the second record of the panel's own copy, which closing the panel
        // does not touch.
        FmApplyFrequency(s_Panel.stations + selected * FM_STATION_RECORD_SIZE);
        return;
    }
    default:
        return;
    }
}

// The panel's controls that take the focus, in the order the arrow keys walk them.
bool Focusable(int32_t i) {
    const ControlRecord& c = s_Panel.controls[i];
    return (i == FM_ENTRY_FIRST || i == FM_ENTRY_SECOND || i == FM_AUTO_SWITCH ||
            i == FM_OFF_SWITCH || i == FM_OK) &&
           c.enabled != 0 && c.state != 3;
}

// Tries each control at most once and wraps at both ends, skipping those that cannot take the
// focus. The last step lands on the start again, so a sole focusable control keeps the focus, and
// with none the focus is unchanged.
void MoveFocusBy(int32_t direction) {
    int32_t at = s_Panel.focus == NO_FOCUS ? int32_t(FM_BACKGROUND) : int32_t(s_Panel.focus);
    for (int32_t n = 0; n < FM_PANEL_CONTROLS; ++n) {
        // Adding the count keeps the remainder from going negative: a step back from 0 lands on
        // the last control.
        at = (at + direction + FM_PANEL_CONTROLS) % FM_PANEL_CONTROLS;
        if (Focusable(at)) {
            s_Panel.focus = uint16_t(at);
            return;
        }
    }
}

void DrawEntryTexts(int32_t index, int16_t surface) {
    const ControlRecord& c = s_Panel.controls[index];
    const int32_t entry = index - FM_ENTRY_FIRST;
    const uint8_t* record = s_Panel.stations + entry * FM_STATION_RECORD_SIZE;
    char16_t frequency[24];
    FmFrequencyText(FmEntryFrequency(record), frequency, 24);
    char16_t description[24];
    FmStationText(record, description, 24);
    const int32_t width = c.right - c.left + 1;
    // The 80 pixels are the margins used below, 60 on the left and 20 on the right, so a 300 pixel
    // entry leaves 220. Narrower entries give 0, since the unsigned width would otherwise wrap.
    EllipsizeToWidth(description, uint32_t(width > 80 ? width - 80 : 0), 2);
    uint32_t frequencyColour = 0xFFFFFF, frequencyBack = 0xFFFFFFFFu, descriptionColour = 0xFFFFFF;
    // Only a non-zero LayoutVariant gives the selected entry's frequency a different colour from
    // the other one.
    if (g_NaviConfig.LayoutVariant != 0) {
        frequencyColour = entry == s_Panel.selected ? 0xFFFFFFu : 255u;
        frequencyBack = 0;
        descriptionColour = 0;
    }
    const int32_t left = c.left + 60, right = c.right - 20, top = c.top + 7;
    // Splits the entry into a frequency line above and a description below. With top 100 and
    // bottom 159, the text starts at 107 and the split falls at 129.
    const int32_t middle = top + (c.bottom - 7 - top) / 2;
    DrawTextWithHighlights(kAlignCentreY, left, top, right, middle, frequency, nullptr, 0,
                           frequencyColour, frequencyColour, frequencyBack, 2, surface);
    DrawTextInBox(kAlignCentreY, left, middle, right, c.bottom - 4, description, descriptionColour,
                  0xFFFFFFFFu, 2, surface);
}

} // namespace

FmPanelView GetFmPanelView() {
    return {s_Panel.shown,
            int32_t(s_Panel.layer.active),
            s_Panel.selected,
            s_Panel.focus == NO_FOCUS ? -1 : int32_t(s_Panel.focus),
            s_Panel.controls[FM_ENTRY_SECOND].state != 3 ? 1 : 0,
            s_Panel.key,
            &s_Panel.list};
}

// The frequency counts tenths: 1017 becomes FM调频:101.7. A short buffer cuts the text but still
// ends it with a zero; a null buffer or a capacity below 1 writes nothing.
void FmFrequencyText(uint32_t frequency, char16_t* out, int32_t capacity) {
    if (out == nullptr || capacity < 1) return;
    char digits[24];
    std::snprintf(digits, sizeof digits, "%u.%u", frequency / 10, frequency % 10);
    const char16_t head[] = u"FM调频:";
    int32_t n = 0;
    for (int32_t i = 0; head[i] != 0 && n < capacity - 1; ++i)
        out[n++] = head[i];
    for (int32_t i = 0; digits[i] != 0 && n < capacity - 1; ++i)
        out[n++] = char16_t(digits[i]);
    out[n] = 0;
}

void OpenFmPanel(int32_t returnScreen) {
    s_Panel.returnScreen = returnScreen;
    if (g_MainSettings != nullptr) {
        s_Panel.autoTune = g_MainSettings->FmAutoTune;
        s_Panel.panelOff = g_MainSettings->FmPanelOff;
    }
    FmPanelLayOut();
    // Reads whatever city was loaded last; before the first load the buffer is all zero, so the
    // second entry starts greyed.
    FmPanelSetEnabled(FM_ENTRY_SECOND, SecondExists());
    s_Panel.layer.active = 0;
    // ShowFmPanel only sets the active flag, so the layer has to be pushed here first.
    PushPopupLayer(&s_Panel.layer);
}

// Switches only the layer: the shown flag and the closing timer stay as they are.
void SetFmPanelShown(int32_t shown) {
    s_Panel.layer.active = shown != 0 ? 1 : 0;
}

void ShowFmPanel() {
    // A panel already shown keeps its city, selection and timer, even if the current city has
    // changed.
    if (s_Panel.shown != 0 || g_CurrentCity < 0) return;
    const uint32_t key = uint32_t(g_CurrentCity);
    const uint8_t* stations = GetFmFrequency(key);
    if (stations == nullptr) return;
    s_Panel.key = key;
    // The panel works on its own copy, so painting and OK keep using these records until the next
    // load.
    std::memcpy(s_Panel.stations, stations, sizeof s_Panel.stations);
    s_Panel.shown = 1;
    if (g_MainSettings != nullptr) {
        s_Panel.autoTune = g_MainSettings->FmAutoTune;
        s_Panel.panelOff = g_MainSettings->FmPanelOff;
    }
    FmPanelLayOut();
    // A remembered choice beyond the entries loaded is the first.
    const uint32_t chosen = GetFmSelection(key);
    s_Panel.selected = chosen == 1 && SecondExists() ? 1 : 0;
    s_Panel.focus = FM_OK;
    s_Panel.pressed = -1;
    // Has to follow both the copy, which SecondExists reads, and the layout, which resets the
    // control's state to 0.
    FmPanelSetEnabled(FM_ENTRY_SECOND, SecondExists());
    s_Panel.layer.active = 1;
    RestartFmPanelTimer();
}

void CloseFmPanel() {
    StopScreenTimer(FM_PANEL_TIMER);
    s_Panel.layer.active = 0;
    g_FmPanelCity = g_CurrentCity; // the panel's key is the car's city
    s_Panel.shown = 0;
    SetRedrawMode(1);
}

// CloseFmPanel only sets the redraw mode; the timer callback uses this function, which calls
// RedrawScreen as well.
void CloseFmPanelAndRedraw() {
    CloseFmPanel();
    RedrawScreen();
}

void RestartFmPanelTimer() {
    StopScreenTimer(FM_PANEL_TIMER);
    // A negative setting becomes 0, as the unsigned conversion would turn it into a huge delay; 15
    // seconds give 15000 milliseconds.
    const int32_t seconds = g_NaviConfig.FmPopupSeconds > 0 ? g_NaviConfig.FmPopupSeconds : 0;
    StartScreenTimer(FM_PANEL_TIMER, uint32_t(seconds) * 1000u, OnCloseTimer);
}

// Hides the layer for any mode other than 0 without closing the panel, so a later call with mode 0
// brings it back.
void RefreshFmPanelShown(int32_t mode) {
    s_Panel.layer.active = s_Panel.shown != 0 && mode == 0 ? 1 : 0;
}

int32_t HandleFmPanelInput(InputEvent* event, PopupLayer*) {
    // Restarted before the event is handled: a command that closes the panel then stops the timer,
    // which would otherwise keep running for a closed panel.
    RestartFmPanelTimer();
    const int32_t back = s_Panel.returnScreen;
    if (event == nullptr) return back;
    ControlList* list = &s_Panel.list;
    if (event->type == 0) {
        const int32_t key = event->key;
        if (key == 0) {
            if (s_Panel.focus == NO_FOCUS) s_Panel.focus = FM_ENTRY_FIRST;
            FmPanelCommand(s_Panel.focus);
        } else if (key == 1) {
            s_Panel.focus = NO_FOCUS;
        } else if (key >= 2 && key <= 9) {
            // Up and left step back, down and right forward.
            MoveFocusBy(key == 2 || key == 4 || key == 6 || key == 8 ? -1 : 1);
        }
        return back;
    }
    if (event->type == 1) {
        const int32_t hit = ControlHitTest(list, event);
        // Only -1 closes the panel; other negative answers are ignored.
        if (hit == -1) {
            CloseFmPanel();
            return back;
        }
        if (hit < 0) return back;
        s_Panel.focus = uint16_t(hit);
        s_Panel.pressed = hit;
        PressControl(int16_t(hit), list);
        // The entry is selected at pen down already, so it stays selected when the pen is lifted
        // elsewhere.
        if (hit == FM_ENTRY_FIRST || hit == FM_ENTRY_SECOND)
            s_Panel.selected = hit - FM_ENTRY_FIRST;
        return back;
    }
    if (event->type == 2) {
        const int32_t pressed = s_Panel.pressed;
        s_Panel.pressed = -1;
        if (pressed >= 0) {
            if (ControlHitTest(list, event) == pressed) FmPanelCommand(pressed);
            // The controls live in the static panel state, so releasing one is still valid after
            // its command has closed the panel.
            ReleaseControl(pressed, list);
        }
        return back;
    }
    return back;
}

void PaintFmPanel() {
    if (s_Panel.shown == 0) return;
    const int16_t surface = GetDisplaySurface();
    ControlRecord* c = s_Panel.controls;
    for (int32_t i = 0; i < FM_PANEL_CONTROLS; ++i) {
        // Disabled, greyed (3) and pressed (1) controls keep their state; the others show the
        // focus as 2 or go back to 0.
        if (c[i].enabled == 0 || c[i].state == 3 || c[i].state == 1) continue;
        c[i].state = i == int32_t(s_Panel.focus) ? 2 : 0;
    }
    // The selection is shown by exchanging the entry's whole picture set, separately from the
    // focus, which is a state within a set.
    Pictures(c[FM_ENTRY_FIRST], s_Panel.selected == 0 ? FMP_ENTRY_FIRST_SELECTED : FMP_ENTRY_FIRST,
             4);
    Pictures(c[FM_ENTRY_SECOND],
             s_Panel.selected == 1 ? FMP_ENTRY_SECOND_SELECTED : FMP_ENTRY_SECOND, 4);
    const bool second = c[FM_ENTRY_SECOND].state != 3;
    c[FM_TEXT_FIRST].enabled = 1;
    c[FM_TEXT_SECOND].enabled = second ? 1 : 0;
    PaintControls(&s_Panel.list);
    c[FM_TEXT_FIRST].enabled = c[FM_TEXT_SECOND].enabled = 0;
    // Drawn after PaintControls, so the texts land on top of the entry pictures.
    DrawEntryTexts(FM_ENTRY_FIRST, surface);
    if (second) DrawEntryTexts(FM_ENTRY_SECOND, surface);
}
