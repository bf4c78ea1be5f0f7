// The start-up notice (632): shown in place of the main map when the notice is on, with an
// accept button that goes on to the map, a leave button that ends the program and, when the
// configuration offers it, a check box that switches the notice off for later starts. The
// customer library hears when the notice begins and ends. Main thread.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

struct ScreenRecord;

constexpr int32_t STARTUP_NOTICE_SCREEN = 632;

void CreateStartupNoticeScreen();
void OpenStartupNotice(int32_t from, int32_t param);
void EnterStartupNotice(int32_t from);
void DrawStartupNotice();
void PaintStartupNotice();
int32_t HandleStartupNoticeInput(InputEvent* event, const ScreenRecord* record);
// 632 to stay, 568 the main map, -1 to end the program.
int32_t StartupNoticeCommand(int32_t index);
// The check box's state on the screen (not yet stored).
uint8_t StartupNoticeChecked();
