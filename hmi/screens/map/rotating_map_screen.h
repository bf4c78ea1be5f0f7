// The rotating map (580): the map turns by a fixed step (the 3D configuration's g_3DCfgValue2)
// every 40 ms frame until any input returns to the screen that started it, which becomes current
// again without its Open or Enter. Started by the shaped map button's zones 1 and 2 (zone 2 turns
// the other way) and by the demonstration screens, whose saved view mode and scale come back on
// the first tap. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t ROTATING_MAP_SCREEN_ID = 580;

struct RotatingMapState {
    uint32_t opener;
    uint32_t direction; // 1 turns the other way
    int32_t step;       // degrees per frame
};
extern RotatingMapState g_RotatingMapState;

void OpenRotatingMapScreen(int32_t from, int32_t direction);
void DrawRotatingMapScreen();
void PaintRotatingMapScreen();
int32_t OnRotatingMapInput(InputEvent* event, const ScreenRecord* record);
