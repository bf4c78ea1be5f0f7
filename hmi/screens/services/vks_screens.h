// The one-key service's side on the screens: the route it plans from a received destination
// (progress bar, planning, the map), the enrolment's wait text, and the call screen (670) that
// covers the current screen while a service call is dialled or connected.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t VKS_CALL_SCREEN = 670;

// Fills the service's slots (start-up).
void InstallVksSlots();
// Progress picture of a plan from the service, percent of the bar.
void VksDrawProgress(int32_t percent);

// 670: state 0 or 19 dialling, 18 connected.
void OpenVksCallScreen(int32_t from, int32_t state);
void CreateVksCallScreen();
void DrawVksCallScreen();
void PaintVksCallScreen();
int32_t OnVksCallInput(InputEvent* event, const ScreenRecord* record);
// What 670 shows: the stored call state (18 connected).
int32_t VksCallScreenState();
