/*
 * Runs the voice choice page and the sound page, each on pending values (s_Voice, s_Sound) that OK
 * copies to g_MainSettings and saves. The voice page has no outside effect before OK. The sound
 * page plays volume changes live and lifts the mute when it is created, so its back, cancel and
 * map commands put both back through RestoreLiveSound. The slider functions convert between pen
 * position, steps and volume over one SliderRange, so the knob is drawn where the pen maths
 * expects it. The controls must be laid out before drawing or input, which read the track's and
 * knob's records.
 */
#include "hmi/screens/menus/settings/sound_screens.h"

#include <algorithm>

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/prompt_table.h"
#include "guidance/voice/tts_driver.h"
#include "guidance/voice_output.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_dispatch.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/settings/settings_page.h"
#include "hmi/skin_map.h"
#include "params/saveparams.h"
#include "platform/osadapt.h"
#include "port/win_time.h"
#include "port/win_window.h"

namespace {

// The drag follows the pen from this long after it began, one pass a frame.
constexpr uint32_t kDragSettleMs = 150;
constexpr uint32_t kDragFrameMs = 40;

struct VoiceChoiceState {
    int32_t from = SETTINGS_MENU_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    // The chosen radio button, counted from 0; it reaches the settings only through OK.
    int16_t voice = 0;
    ControlList list{VOICE_CHOICE_CONTROLS, g_ControlArray};
};
VoiceChoiceState s_Voice;

struct SoundState {
    int32_t from = SETTINGS_MENU_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    uint32_t volume = 0;
    int16_t mode = SOUND_MODE_SPEECH;
    // The mute value found when the page was created. The page clears the live one, so this copy
    // is what RestoreLiveSound puts back.
    uint8_t mutedOnOpening = 0;
    ControlList list{SOUND_SETTINGS_CONTROLS, g_ControlArray};
};
SoundState s_Sound;

// Multiplies in 64 bits before dividing, so nothing overflows or is rounded early. The result may
// be negative or above SLIDER_STEPS when the pen is off the track; callers limit the volume
// instead. With left 221 and a span equal to SLIDER_STEPS, x 231 gives 10 steps.
int64_t StepsOf(const SliderRange& r, int32_t x) {
    return r.span <= 0 ? 0 : int64_t(x - r.left) * SLIDER_STEPS / r.span;
}

// The volume `steps` knob steps above the lowest, not yet limited.
int64_t VolumeAtSteps(const SliderRange& r, int64_t steps) {
    if (r.maxVolume <= r.minVolume) return r.minVolume;
    const uint32_t step = SliderStep(r);
    // The whole step drops the remainder: a range of 2.5 times SLIDER_STEPS has step 2, so
    // SLIDER_STEPS steps cover only four fifths of it.
    if (step >= 1) return int64_t(r.minVolume) + steps * step;
    // A range smaller than SLIDER_STEPS has step 0, which would pin the volume to the minimum, so
    // it is scaled in proportion.
    return int64_t(r.minVolume) + steps * int64_t(r.maxVolume - r.minVolume) / SLIDER_STEPS;
}

uint32_t Limited(const SliderRange& r, int64_t v) {
    // std::clamp needs its upper bound no lower than its lower one, hence the max when the range
    // is reversed.
    return uint32_t(std::clamp<int64_t>(v, r.minVolume, std::max(r.minVolume, r.maxVolume)));
}

} // namespace

// Voice 0 and any unknown value share speaker 3.
int32_t SpeakerOfVoice(int32_t voice) {
    switch (voice) {
    case 1:
        return 15;
    case 2:
        return 14;
    case 3:
        return 22;
    default:
        return 3;
    }
}

// Zero means an empty range or one smaller than SLIDER_STEPS; callers must test for it before
// dividing by it.
uint32_t SliderStep(const SliderRange& r) {
    return r.maxVolume <= r.minVolume ? 0 : (r.maxVolume - r.minVolume) / SLIDER_STEPS;
}

// The way back from volume to position, with the same step rule as VolumeAtSteps. A volume at or
// below the minimum, or an empty range, puts the knob at the left end.
int32_t SliderKnobX(const SliderRange& r, uint32_t volume) {
    int64_t steps = 0;
    if (volume > r.minVolume && r.maxVolume > r.minVolume) {
        const uint32_t step = SliderStep(r);
        steps = step >= 1 ? int64_t(volume - r.minVolume) / step
                          : int64_t(volume - r.minVolume) * SLIDER_STEPS /
                                int64_t(r.maxVolume - r.minVolume);
    }
    // Needed because of the rounded step: at the top of a range of 2.5 times SLIDER_STEPS,
    // dividing by step 2 gives 1.25 times SLIDER_STEPS, which would place the knob beyond the
    // track.
    steps = std::clamp<int64_t>(steps, 0, SLIDER_STEPS);
    return r.left + int32_t(steps * r.span / SLIDER_STEPS);
}

// The ends are handled apart so that a tap there gives exactly the minimum or maximum; the rounded
// step alone could stop short of the maximum.
uint32_t SliderTapVolume(const SliderRange& r, int32_t x) {
    if (x < r.left + 1) return r.minVolume;
    if (x >= r.left + r.span) return std::max(r.minVolume, r.maxVolume);
    return Limited(r, VolumeAtSteps(r, StepsOf(r, x)));
}

// Has no end cases: a pen beyond the track simply gives more or fewer steps, and the limit catches
// the result.
uint32_t SliderDragVolume(const SliderRange& r, int32_t x) {
    return Limited(r, VolumeAtSteps(r, StepsOf(r, x)));
}

SliderRange CurrentSliderRange() {
    // Negative limits become 0 before the cast, which would otherwise turn them into huge unsigned
    // values.
    SliderRange r{uint32_t(std::max(g_MinVolume, 0)),
                  uint32_t(std::max(g_MaxVolume, 0)),
                  221,
                  SLIDER_STEPS,
                  219,
                  650};
    SkinPicture p{};
    // Each skin picture replaces its own pair of values, so one may be missing while the other
    // applies. A width of 0 is refused because StepsOf would then give 0 for every position.
    if (GetSkinPicture(SKIN_SOUND_SLIDER_RANGE, SS_PLACE_RANGE, &p) != 0 && p.w > 0) {
        r.left = p.x;
        r.span = p.w;
    }
    if (GetSkinPicture(SKIN_SOUND_SLIDER_RANGE, SS_PLACE_MARGINS, &p) != 0 && p.w > 0) {
        r.hitLeft = p.x;
        r.hitRight = p.x + p.w;
    }
    return r;
}

// ---- The voice choice page (600) ----

void OpenVoiceChoiceScreen(int32_t from, int32_t param) {
    s_Voice.from = from;
    s_Voice.param = param;
    s_Voice.focus = 0;
    CreateVoiceChoiceScreen();
}

void CreateVoiceChoiceScreen() {
    LaySettingsControls(VOICE_CHOICE_SCREEN, SKIN_VOICE_CHOICE, VOICE_CHOICE_CONTROLS,
                        &s_Voice.focus, &s_Voice.list);
    // Read again at each creation, so a choice that was not confirmed is dropped. Without settings
    // the previous value stays.
    if (g_MainSettings != nullptr) s_Voice.voice = g_MainSettings->TtsVoiceStyle;
}

void EnterVoiceChoiceScreen(int32_t) {
    CreateVoiceChoiceScreen();
}

void DrawVoiceChoiceScreen() {
    DrawSettingsFrame(SKIN_VOICE_CHOICE, VC_PICTURE_TITLE, &s_Voice.list, s_Voice.focus, true);
    // The radio pictures follow the pending voice, not the saved one, and must be set before
    // PaintControls.
    for (int32_t v = 0; v < 4; ++v)
        SetControlPictures(VC_FIRST_RADIO + v, SKIN_VOICE_CHOICE,
                           v == s_Voice.voice ? VC_PICTURE_RADIO_ON : VC_PICTURE_RADIO_OFF);
    PaintControls(&s_Voice.list);
}

void PaintVoiceChoiceScreen() {
    DrawVoiceChoiceScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t VoiceChoiceCommand(int32_t index) {
    switch (index) {
    case VC_BACK:
        return LeaveToSettingsMenu(VOICE_CHOICE_SCREEN, SETTINGS_STEP_TRANSITION);
    case VC_CANCEL:
        return LeaveToSettingsMenu(VOICE_CHOICE_SCREEN, SETTINGS_LEAVE_TRANSITION);
    case VC_MAP:
        return SettingsPageToMap(VOICE_CHOICE_SCREEN, true);
    case VC_OK: {
        MainSettings* s = g_MainSettings;
        // An unchanged choice neither calls the voice driver nor saves.
        if (s != nullptr && s_Voice.voice != s->TtsVoiceStyle) {
            s->TtsVoiceStyle = s_Voice.voice >= 4 ? 0 : s_Voice.voice;
            SetTtsVoiceStyle(s->TtsVoiceStyle);
            SaveSettings(SAVE_SETTINGS, "voice");
        }
        return LeaveToSettingsMenu(VOICE_CHOICE_SCREEN, SETTINGS_LEAVE_TRANSITION);
    }
    default:
        break;
    }
    // Label and radio button of a voice give the same choice, which needs the two runs to lie a
    // multiple of four apart. If the radios start four after the labels, VC_FIRST_RADIO + 2 gives
    // 6 % 4, voice 2.
    if (index >= VC_FIRST_LABEL && index < VC_FIRST_RADIO + 4)
        s_Voice.voice = int16_t((index - VC_FIRST_LABEL) % 4);
    return VOICE_CHOICE_SCREEN;
}

int32_t OnVoiceChoiceInput(InputEvent* e, const ScreenRecord*) {
    const SettingsPage page{
        VOICE_CHOICE_SCREEN,    &s_Voice.focus, &s_Voice.list, VoiceChoiceCommand,
        PaintVoiceChoiceScreen, false,          nullptr,       nullptr};
    return SettingsPageInput(page, e);
}

// ---- The sound page (602) ----

namespace {

// Leaving without OK: the mute value of the opening and the saved volume come back.
void RestoreLiveSound() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    s->VoiceMuted = s_Sound.mutedOnOpening;
    // s->Volume still has the value from the page's creation, since the slider changes only
    // s_Sound.volume until OK.
    SetVolume(s->Volume);
}

void ApplyPendingVolume() {
    // Set before the tone, so the user hears the new loudness.
    SetVolume(s_Sound.volume);
    PlayFeedbackTone();
}

// SoundKey works only while the knob has the focus, so after a tap or drag keys 4 and 5 go on
// adjusting the volume.
void FocusKnob() {
    s_Sound.focus = SS_KNOB;
}

// The knob's four pictures for the page's state: muted, focused or normal (the knob is a
// disabled control, so it always shows its disabled picture).
void PlaceKnob() {
    ControlRecord& knob = g_ControlArray[SS_KNOB];
    if (knob.enabled == 0) return;
    // Mute wins over focus: a muted page shows look 2 even when the knob is focused.
    const int32_t look = s_Sound.mode == SOUND_MODE_MUTE ? 2 : s_Sound.focus == SS_KNOB ? 1 : 0;
    SkinPicture p{};
    if (GetSkinPicture(SKIN_SOUND_SETTINGS, SS_PICTURE_KNOB + look, &p) != 0 && p.picture != 0) {
        for (uint32_t& b : knob.bitmap)
            b = p.picture;
    }
    // Both edges are inclusive and the width is taken before the left edge moves: 100 to 119 is 20
    // wide, and moved to 150 it ends at 169.
    const int32_t width = knob.right - knob.left + 1;
    knob.left = int16_t(SliderKnobX(CurrentSliderRange(), s_Sound.volume));
    knob.right = int16_t(knob.left + width - 1);
    knob.state = 3;
}

// Keeps control in its own loop until the drag ends, so it polls the input and redraws by itself.
// It changes only the pending volume; the caller makes it audible.
void DragKnob(const InputEvent& down) {
    const SliderRange range = CurrentSliderRange();
    const uint32_t began = win::GetTickCount();
    int32_t x = down.x;
    for (;;) {
        InputEvent e{};
        e.type = 0xFFFF;
        bool ended = false;
        // Everything queued since the last pass: the latest pen position wins.
        for (;;) {
            // 0xFFFF marks an untouched event: if it is still there after the poll, the queue is
            // empty and the pass goes on.
            e.type = 0xFFFF;
            const int polled = PollInputEventCounted(&e);
            if (e.type == 0xFFFF) break;
            if (e.type == 1) x = e.x;
            if (polled != 0) {
                ended = true;
                break;
            }
        }
        if (ended) break;
        // The unsigned difference stays right when the tick counter wraps. A press that ends
        // before the settling time leaves the volume as it was.
        if (win::GetTickCount() - began >= kDragSettleMs) {
            s_Sound.volume = SliderDragVolume(range, x);
            RedrawScreen();
        }
        // With no handles to wait for, this only sleeps until input arrives or the frame time is
        // over, so the loop does not spin.
        win::MsgWaitForMultipleObjects(0, nullptr, 0, kDragFrameMs, win::QS_INPUT);
    }
}

void SoundPenDown(InputEvent* e) {
    // While muted the slider ignores the pen; the volume can be changed again once the voice is
    // chosen.
    if (s_Sound.mode == SOUND_MODE_MUTE) return;
    const ControlRecord& track = g_ControlArray[SS_TRACK];
    const ControlRecord& knob = g_ControlArray[SS_KNOB];
    if (track.enabled == 0 || knob.enabled == 0) return;
    const SliderRange range = CurrentSliderRange();
    const int32_t x = e->x, y = e->y;
    const int32_t k = SliderKnobX(range, s_Sound.volume);
    const int32_t w = knob.right - knob.left + 1;
    const bool onTrack = y >= track.top && y <= track.bottom;
    // The right limit is widened by the knob's width. With k 300 and w 20, x up to 300 or from 320
    // counts as a tap on the track, and 301 to 319 is left for the drag below.
    if (onTrack && ((x >= range.hitLeft && x <= k) || (x >= k + w && x <= w + range.hitRight))) {
        s_Sound.volume = SliderTapVolume(range, x);
        ApplyPendingVolume();
        FocusKnob();
        return;
    }
    if (x > k && x < k + w && y >= knob.top && y <= knob.bottom) {
        FocusKnob();
        DragKnob(*e);
        // Done once after the drag, so the feedback tone sounds at the end and not on every pass.
        ReleaseControl(SS_KNOB, &s_Sound.list);
        ApplyPendingVolume();
    }
}

// False hands the key back to SettingsPageInput, where 4 and 5 are ordinary direction keys, so
// they move the focus unless the knob has it and sound is on.
bool SoundKey(InputEvent* e) {
    if (s_Sound.mode == SOUND_MODE_MUTE || s_Sound.focus != SS_KNOB) return false;
    if (e->key != 4 && e->key != 5) return false;
    const SliderRange r = CurrentSliderRange();
    const uint32_t hi = std::max(r.minVolume, r.maxVolume);
    const uint32_t eighth = (hi - r.minVolume) / 8;
    // Comparing the remaining distance makes the last press land exactly on the limit. With 0 to
    // 100 an eighth is 12: 50 goes up to 62, and 90 goes to 100 because only 10 is left.
    if (e->key == 5)
        s_Sound.volume = hi - s_Sound.volume <= eighth ? hi : s_Sound.volume + eighth;
    else
        s_Sound.volume =
            s_Sound.volume - r.minVolume <= eighth ? r.minVolume : s_Sound.volume - eighth;
    ApplyPendingVolume();
    return true;
}

} // namespace

// The value being edited, which may differ from the saved one until OK.
uint32_t SoundPendingVolume() {
    return s_Sound.volume;
}
int16_t SoundPendingMode() {
    return s_Sound.mode;
}

void OpenSoundSettingsScreen(int32_t from, int32_t param) {
    s_Sound.from = from;
    s_Sound.param = param;
    s_Sound.focus = 0;
    CreateSoundSettingsScreen();
}

void CreateSoundSettingsScreen() {
    LaySettingsControls(SOUND_SETTINGS_SCREEN, SKIN_SOUND_SETTINGS, SOUND_SETTINGS_CONTROLS,
                        &s_Sound.focus, &s_Sound.list);
    // Both are disabled as ordinary controls; SoundPenDown checks their rectangles itself and
    // moves the volume.
    g_ControlArray[SS_TRACK].state = 3;
    g_ControlArray[SS_KNOB].state = 3;
    RepaintEveryDraw({SS_TRACK, SS_KNOB});
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    // In this mode the value from GetVolume replaces the stored one, so the slider starts at the
    // current volume.
    if (g_NaviConfig.VolumeMode == 0) s->Volume = GetVolume();
    s_Sound.volume = s->Volume;
    // Must be read before VoiceMuted is cleared below, or the page would never open as muted.
    s_Sound.mode = s->VoiceMuted == 1        ? SOUND_MODE_MUTE
                   : IsTtsVoiceActive() != 0 ? SOUND_MODE_SPEECH
                                             : SOUND_MODE_CLIPS;
    // The feedback tone must be heard while the page is open.
    s_Sound.mutedOnOpening = s->VoiceMuted;
    s->VoiceMuted = 0;
}

void EnterSoundSettingsScreen(int32_t) {
    CreateSoundSettingsScreen();
}

void DrawSoundSettingsScreen() {
    // The knob moves over the background: the page is drawn whole every time.
    SetRedrawMode(1);
    DrawSettingsFrame(SKIN_SOUND_SETTINGS, SS_PICTURE_TITLE, &s_Sound.list, s_Sound.focus, true);
    // The page has two choices for three modes: speech and clips both show the voice button as on.
    const bool muted = s_Sound.mode == SOUND_MODE_MUTE;
    SetControlPictures(SS_VOICE_RADIO, SKIN_SOUND_SETTINGS,
                       muted ? SS_PICTURE_RADIO_OFF : SS_PICTURE_RADIO_ON);
    SetControlPictures(SS_MUTE_RADIO, SKIN_SOUND_SETTINGS,
                       muted ? SS_PICTURE_RADIO_ON : SS_PICTURE_RADIO_OFF);
    // Comes before PaintControls, because it moves the knob's rectangle to the pending volume.
    PlaceKnob();
    PaintControls(&s_Sound.list);
}

void PaintSoundSettingsScreen() {
    DrawSoundSettingsScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t SoundSettingsCommand(int32_t index) {
    switch (index) {
    case SS_BACK:
        RestoreLiveSound();
        return LeaveToSettingsMenu(SOUND_SETTINGS_SCREEN, SETTINGS_STEP_TRANSITION);
    case SS_CANCEL:
        RestoreLiveSound();
        return LeaveToSettingsMenu(SOUND_SETTINGS_SCREEN, SETTINGS_LEAVE_TRANSITION);
    case SS_MAP:
        RestoreLiveSound();
        return SettingsPageToMap(SOUND_SETTINGS_SCREEN, true);
    case SS_VOICE_LABEL:
    case SS_VOICE_RADIO:
        // Pressing the voice button selects speech even when the page opened in clips mode; clips
        // remains only if neither button is pressed.
        s_Sound.mode = SOUND_MODE_SPEECH;
        return SOUND_SETTINGS_SCREEN;
    case SS_MUTE_LABEL:
    case SS_MUTE_RADIO:
        s_Sound.mode = SOUND_MODE_MUTE;
        return SOUND_SETTINGS_SCREEN;
    case SS_OK: {
        MainSettings* s = g_MainSettings;
        if (s == nullptr)
            return LeaveToSettingsMenu(SOUND_SETTINGS_SCREEN, SETTINGS_LEAVE_TRANSITION);
        // The voice driver is told only when the chosen mode differs from what is active; choosing
        // mute leaves its style alone.
        const bool speech = IsTtsVoiceActive() != 0;
        if (speech && s_Sound.mode == SOUND_MODE_CLIPS)
            SetTtsVoiceStyle(0);
        else if (!speech && s_Sound.mode == SOUND_MODE_SPEECH)
            SetTtsVoiceStyle(s->TtsVoiceStyle);
        if (s_Sound.mode == SOUND_MODE_MUTE) {
            s->VoiceMuted = 1;
        } else {
            s->VoiceMuted = 0;
            // Written only when not muted, so muting keeps the earlier value; with voice output
            // disabled it becomes 0 whatever the mode.
            s->TtsVoiceOn = g_VoiceOutputEnabled != 0 ? uint16_t(s_Sound.mode) : 0;
        }
        // The volume is stored when muted as well, ready for when the sound returns.
        s->Volume = s_Sound.volume;
        SetVolume(s->Volume);
        SaveSettings(SAVE_SETTINGS, "sound");
        return LeaveToSettingsMenu(SOUND_SETTINGS_SCREEN, SETTINGS_LEAVE_TRANSITION);
    }
    default:
        return SOUND_SETTINGS_SCREEN;
    }
}

// Passes both hooks: SoundKey sees keys before the common handling, SoundPenDown runs after it.
// Enter without a focus only focuses the back button here, so it does not leave the page.
int32_t OnSoundSettingsInput(InputEvent* e, const ScreenRecord*) {
    const SettingsPage page{
        SOUND_SETTINGS_SCREEN,    &s_Sound.focus, &s_Sound.list, SoundSettingsCommand,
        PaintSoundSettingsScreen, false,          SoundPenDown,  SoundKey};
    return SettingsPageInput(page, e);
}
