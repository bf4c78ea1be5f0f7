// The engineering screen's debug aids: the touch counters drawn over every frame, the
// screenshot hot spot and the screenshots it writes (24-bit BMP files "N.bmp" in the program
// folder, N counting from 0 on every start). Main thread.
#pragma once

#include <cstdint>

struct InputEvent;

extern uint8_t g_ScreenshotSwitch; // 1: the hot spot is shown and takes screenshots
extern uint32_t g_ScreenshotCounter;

void ResetDebugAids();
// Over every frame (PresentFrame): "UP:%d,DOWN:%d" while touch counting is on; the hot spot's
// outline while the switch is on and no screenshot is being taken.
void DrawTouchCounters();
void DrawScreenshotHotSpot();
// Before anything else sees a pen event: a pen down inside the hot spot while the switch is on
// redraws the screen fully, writes it and returns 1 (the event goes no further); else 0.
int32_t SaveScreenshotOnHotSpot(const char* programDir, InputEvent* event);
// Writes w x h RGB565 pixels (rows of w) as a bottom-up 24-bit BMP, rows padded to four bytes,
// converted in the shared scratch buffer: 0 written; -1 the picture does not fit the buffer
// (nothing written), -2 no pixels or no buffer, -3 the file cannot be opened.
int32_t WriteBmpFile(const char* path, int32_t w, int32_t h, const uint16_t* pixels);
