// Until the main map screen lands: screen 568 as the map-screen framework alone shows it. It
// lays out, draws and commands the shared map buttons and refreshes the map around the map
// centre; a tap on the map recentres, a held pen or an arrow key pans, the zoom keys zoom. None
// of the main map's own buttons, panels or questions exist here. This file goes away when the
// main map screen lands.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

struct ScreenRecord;

// Where the shared buttons start: the main map keeps 0..15 for its own buttons.
constexpr int16_t MAIN_MAP_FIRST_SHARED = 16;

void PaintMainMapPlaceholder();
void DrawMainMapPlaceholder();
int32_t MainMapPlaceholderInput(InputEvent* event, const ScreenRecord* record);
void CreateMainMapPlaceholder();
void OpenMainMapPlaceholder(int32_t from, int32_t param);
void EnterMainMapPlaceholder(int32_t from);
