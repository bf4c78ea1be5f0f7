// The map view control's operations that the HMI framework needs before the map screens
// exist: screen timers, the host volume and the panning flag. Zoom and panning by direction are
// placeholders until the map screens land.
#pragma once

#include <cstdint>

#include "port/wintypes.h"

// A timer of the main window; a screen uses its own id and acts only while it is current.
void StartScreenTimer(uint32_t id, uint32_t ms, win::TIMERPROC callback);
void StopScreenTimer(uint32_t id);

// The level is clamped to g_MinVolume..g_MaxVolume. Volume mode 3 keeps it here; otherwise the
// customer library sets both channels when it offers the entry.
void SetVolume(uint32_t level);
uint32_t GetVolume();

void SetMapPanning(int32_t panning);
int32_t IsMapPanning();

// Placeholders until the map screens land: nothing is zoomed or panned.
void ZoomStep(int32_t zoomIn);
void PanMapByDirection(int32_t direction, void (*repaint)());
