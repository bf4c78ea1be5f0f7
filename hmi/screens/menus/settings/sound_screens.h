// The voice choice page (600: one of four speech voices) and the sound page (602: the
// navigation volume on a slider, spoken prompts or silence). The sound page changes the volume
// live while it is open and puts it back when left without OK; its knob follows a drag and the
// volume is set once, when the pen lifts. Opened by the settings menu. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t VOICE_CHOICE_SCREEN = 600;
constexpr int32_t SOUND_SETTINGS_SCREEN = 602;

constexpr int32_t VOICE_CHOICE_CONTROLS = 12;
enum VoiceChoiceControl : int32_t {
    VC_BACK = 0,
    VC_MAP = 1,
    VC_FIRST_LABEL = 2, // 2..5: voices 0..3
    VC_FIRST_RADIO = 6, // 6..9
    VC_OK = 10,
    VC_CANCEL = 11,
};
// SKIN_VOICE_CHOICE: the controls' runs, a radio button's on set, its off set, the title bar.
constexpr int32_t VC_PICTURE_RADIO_ON = 4 * VOICE_CHOICE_CONTROLS;
constexpr int32_t VC_PICTURE_RADIO_OFF = VC_PICTURE_RADIO_ON + 4;
constexpr int32_t VC_PICTURE_TITLE = VC_PICTURE_RADIO_OFF + 4;

constexpr int32_t SOUND_SETTINGS_CONTROLS = 11;
enum SoundSettingsControl : int32_t {
    SS_BACK = 0,
    SS_MAP = 1,
    SS_TRACK = 2,
    SS_KNOB = 3,
    SS_VOICE_LABEL = 4,
    SS_UNUSED = 5,
    SS_OK = 6,
    SS_CANCEL = 7,
    SS_MUTE_LABEL = 8,
    SS_VOICE_RADIO = 9,
    SS_MUTE_RADIO = 10,
};
// SKIN_SOUND_SETTINGS: the controls' runs, the radio on and off sets, the knob normal, focused
// and muted, the title bar. SKIN_SOUND_SLIDER_RANGE: the knob's left-edge range (x .. x + w:
// the lowest and highest volume) and the pen's margins (x .. x + w).
constexpr int32_t SS_PICTURE_RADIO_ON = 4 * SOUND_SETTINGS_CONTROLS;
constexpr int32_t SS_PICTURE_RADIO_OFF = SS_PICTURE_RADIO_ON + 4;
constexpr int32_t SS_PICTURE_KNOB = SS_PICTURE_RADIO_OFF + 4; // normal, focused, muted
constexpr int32_t SS_PICTURE_TITLE = SS_PICTURE_KNOB + 3;
constexpr int32_t SS_PLACE_RANGE = 0;
constexpr int32_t SS_PLACE_MARGINS = 1;

// Pending voice modes of the sound page.
constexpr int16_t SOUND_MODE_CLIPS = 0, SOUND_MODE_SPEECH = 1, SOUND_MODE_MUTE = 2;

void OpenVoiceChoiceScreen(int32_t from, int32_t param);
void CreateVoiceChoiceScreen();
void EnterVoiceChoiceScreen(int32_t from);
void DrawVoiceChoiceScreen();
void PaintVoiceChoiceScreen();
int32_t OnVoiceChoiceInput(InputEvent* event, const ScreenRecord* record);
int32_t VoiceChoiceCommand(int32_t index);

void OpenSoundSettingsScreen(int32_t from, int32_t param);
void CreateSoundSettingsScreen();
void EnterSoundSettingsScreen(int32_t from);
void DrawSoundSettingsScreen();
void PaintSoundSettingsScreen();
int32_t OnSoundSettingsInput(InputEvent* event, const ScreenRecord* record);
int32_t SoundSettingsCommand(int32_t index);
uint32_t SoundPendingVolume();
int16_t SoundPendingMode();

// The speaker a voice choice selects: 0 → 3, 1 → 15, 2 → 14, 3 → 22, others → 3.
int32_t SpeakerOfVoice(int32_t voice);

// The slider's arithmetic over its 427 steps (the knob's left edge at step 0 is the lowest
// volume, at 427 the highest). A range below 427 has no whole step: the volume then maps onto
// the steps proportionally, and an empty range keeps the knob at 0 and every pen at the lowest.
constexpr int32_t SLIDER_STEPS = 427;
struct SliderRange {
    uint32_t minVolume, maxVolume;
    int32_t left, span;        // the knob's left edge: left .. left + span
    int32_t hitLeft, hitRight; // the pen's margins on the track
};
uint32_t SliderStep(const SliderRange& r);
// The knob's left edge for a volume, within left .. left + span.
int32_t SliderKnobX(const SliderRange& r, uint32_t volume);
// A tap on the track beside the knob at x.
uint32_t SliderTapVolume(const SliderRange& r, int32_t x);
// The knob dragged to x.
uint32_t SliderDragVolume(const SliderRange& r, int32_t x);
// The page's slider as the skin and the configuration give it.
SliderRange CurrentSliderRange();
