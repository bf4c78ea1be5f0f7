// What the platform layer asks of the layers above it, as slots the frame fills at start-up
// (app/system_init.cpp, InstallLayerSlots). The platform calls only down; a slot it calls
// before then does nothing.
#pragma once

struct PlatformSlots {
    // Shows a line of GBK text in a box above the bottom of the screen's back buffer (the
    // debug log's status line, gfx/gfx_textlayout.h DrawStatusLineBox).
    void (*ShowStatusLine)(const char* text);
};

extern PlatformSlots g_PlatformSlots;
// The table as the program starts with it (tests restore it).
extern const PlatformSlots g_DefaultPlatformSlots;
