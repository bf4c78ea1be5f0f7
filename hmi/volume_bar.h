// The on-map volume bar: a vertical slider shown over the map screens for 3 s after use. The
// dispatcher owns it (it sees pen-downs before any screen); the map screens lay out and paint
// its controls. The device volume changes once per gesture, when the pen is lifted.
#pragma once

#include <cstdint>

#include "hmi/controls.h"

constexpr uint32_t VOLUME_BAR_TIMER = 615; // shared with the name-search screen's refresh
constexpr uint32_t VOLUME_BAR_SHOW_MS = 3000;

extern int32_t g_VolumeBarShown;

void ShowVolumeBar();
void HideVolumeBar();
void KeepVolumeBarShown();
int16_t IsVolumeBarShown();
uint32_t GetVolumeBarFlag();
// Step 5b of the dispatch: true when the bar took the pen-down.
bool OfferToVolumeBar(InputEvent* event);
void OnVolumeBarPen(InputEvent* event);
// {left, top, right, bottom} of the knob for MainSettings.Volume.
void VolumeKnobRect(int32_t* rect);
uint32_t VolumeFromPenY(int32_t y);
// Copies the knob's top and bottom into control first + 2 of g_ControlArray.
void PlaceVolumeKnob(int16_t first);
// The track's ends for the current layout variant: y of the lowest and the highest level.
void VolumeTrackEnds(int32_t* lowY, int32_t* highY);
