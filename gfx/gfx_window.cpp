/*
 * Storage for the shared window handle, null until something assigns it.
 */
#include "gfx/gfx_window.h"

win::HWND g_GfxWindow = nullptr;
