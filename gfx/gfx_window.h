// The window that the graphics library presents into.
#pragma once

#include "port/wintypes.h"

extern win::HWND g_GfxWindow;
