// The ordered start-up of every subsystem once the main window exists: 0, -1 when memory runs
// out, -2 when required data is missing.
#pragma once

#include "port/wintypes.h"

int SystemInit(win::HWND window);
