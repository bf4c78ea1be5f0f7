/*
 * Keeps the volume slider's shown flag and its hide timer, and converts between volume levels and
 * y positions on the track. A pen-down is offered to the bar first; on the slider it either drags
 * the knob or jumps to the touched level. Both ways write the level to the main settings, and only
 * afterwards is it sent to the device and saved, and the hide timer restarted. The conversions in
 * both directions share the same track ends and volume range, so they must change together.
 */
#include "hmi/volume_bar.h"
#include "guidance/voice/prompt_admission.h"
#include "platform/osadapt.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "hmi/controls.h"
#include "hmi/input_dispatch.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "port/win_window.h"

int32_t g_VolumeBarShown;

namespace {

// The right and bottom edges are the last pixels inside: x = 10 and w = 5 cover 10 to 14. An empty
// area contains nothing.
bool VolumeBarInside(const SkinPicture& area, int32_t x, int32_t y) {
    return area.w > 0 && area.h > 0 && area.x <= x && x <= area.x + area.w - 1 && area.y <= y &&
           y <= area.y + area.h - 1;
}

SkinPicture Area(int32_t element) {
    SkinPicture p;
    GetSkinPicture(element, 0, &p);
    return p;
}

void OnVolumeBarTimer(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    HideVolumeBar();
    SetRedrawMode(1);
    RedrawScreen();
}

void VolumeDragStep(InputEvent* e, int32_t* result, int32_t* keepGoing) {
    *result = -1;
    *keepGoing = 0;
    // Type 1 follows the pen and goes on, type 2 takes the last level and ends the drag, 0xFFFF
    // waits without a change, and other events end it. Only the setting changes here;
    // OnVolumeBarPen sets the device afterwards.
    if (e->type == 1 || e->type == 2) {
        g_MainSettings->Volume = VolumeFromPenY(e->y);
        *keepGoing = e->type == 1 ? 1 : 0;
    } else if (e->type == 0xFFFF) {
        *keepGoing = 1;
    }
}

} // namespace

void VolumeTrackEnds(int32_t* lowY, int32_t* highY) {
    int32_t variant = g_NaviConfig.LayoutVariant == 1 ? 1 : 0;
    int16_t low = 0, high = 0;
    GetSkinPointAt(SKIN_VOLUME_TRACK_ENDS, variant, &low, &high);
    // A skin without the pair (or with the ends swapped) gets the unit's own track.
    if (low <= high) {
        low = variant == 1 ? 195 : 150;
        high = variant == 1 ? 92 : 82;
    }
    *lowY = low;
    *highY = high;
}

void ShowVolumeBar() {
    g_VolumeBarShown = 1;
    StopScreenTimer(VOLUME_BAR_TIMER);
    StartScreenTimer(VOLUME_BAR_TIMER, VOLUME_BAR_SHOW_MS, OnVolumeBarTimer);
}

void HideVolumeBar() {
    g_VolumeBarShown = 0;
    StopScreenTimer(VOLUME_BAR_TIMER);
}

// Shown with no timer running, so the bar cannot vanish during a drag; ShowVolumeBar starts the
// time again.
void KeepVolumeBarShown() {
    StopScreenTimer(VOLUME_BAR_TIMER);
    g_VolumeBarShown = 1;
}

int16_t IsVolumeBarShown() {
    return int16_t(g_VolumeBarShown);
}

uint32_t GetVolumeBarFlag() {
    return uint32_t(g_VolumeBarShown);
}

void VolumeKnobRect(int32_t* rect) {
    SkinPicture slider = Area(SKIN_VOLUME_SLIDER), knob;
    GetSkinPicture(SKIN_VOLUME_KNOB, 0, &knob);
    int32_t low, high;
    VolumeTrackEnds(&low, &high);
    uint32_t min = uint32_t(g_MinVolume), max = uint32_t(g_MaxVolume);
    uint32_t volume = g_MainSettings != nullptr ? g_MainSettings->Volume : min;
    // A stored level outside the range, or an empty range, must not throw the knob off the
    // track (an empty range would divide by zero).
    if (volume > max) volume = max;
    if (volume < min) volume = min;
    uint32_t offset = 0;
    if (max > min && low > high)
        offset = uint32_t(uint64_t(low - high) * (volume - min) / (max - min));
    rect[0] = slider.x;
    rect[2] = slider.x + knob.w - 1;
    rect[1] = low - int32_t(offset) - int32_t(uint32_t(knob.h) / 2);
    rect[3] = rect[1] + knob.h - 1;
}

uint32_t VolumeFromPenY(int32_t y) {
    int32_t low, high;
    VolumeTrackEnds(&low, &high);
    uint32_t min = uint32_t(g_MinVolume), max = uint32_t(g_MaxVolume);
    // Past either end the level is clamped, so the division below always has low > high. With the
    // ends 150 and 82 and range 0 to 10, y = 116 gives 34 * 10 / 68 = 5.
    if (y >= low || max <= min) return min;
    if (y <= high) return max;
    return min + uint32_t(uint64_t(low - y) * (max - min) / uint32_t(low - high));
}

void PlaceVolumeKnob(int16_t first) {
    if (first < 0 || first + 2 >= CONTROL_ARRAY_SIZE) return;
    int32_t rect[4];
    VolumeKnobRect(rect);
    g_ControlArray[first + 2].top = int16_t(rect[1]);
    g_ControlArray[first + 2].bottom = int16_t(rect[3]);
}

void OnVolumeBarPen(InputEvent* e) {
    if (g_MainSettings == nullptr || IsVoiceMuted()) return;
    int32_t knob[4];
    VolumeKnobRect(knob);
    if (knob[0] <= e->x && e->x <= knob[2] && knob[1] <= e->y && e->y <= knob[3]) {
        KeepVolumeBarShown();
        RunPenDragLoop(VolumeDragStep);
    } else {
        g_MainSettings->Volume = VolumeFromPenY(e->y);
    }
    SetVolume(g_MainSettings->Volume);
    ShowVolumeBar();
    g_DispatchLinks.SaveParams(8192);
    PlayFeedbackTone();
}

bool OfferToVolumeBar(InputEvent* e) {
    if (g_VolumeBarShown == 0) return false;
    if (VolumeBarInside(Area(SKIN_VOLUME_SLIDER), e->x, e->y)) {
        OnVolumeBarPen(e);
        return true;
    }
    // A pen-down elsewhere hides the bar but is not taken, so the caller can still pass it on.
    if (!VolumeBarInside(Area(SKIN_VOLUME_PANEL), e->x, e->y) &&
        !VolumeBarInside(Area(SKIN_VOLUME_BUTTON), e->x, e->y))
        HideVolumeBar();
    return false;
}
