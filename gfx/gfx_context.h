// The graphics context: surfaces, trigonometric tables and the library's start-up and shut-down.
#pragma once

#include <cstdint>

#include "gfx/gfx_polygon.h"
#include "port/wintypes.h"

struct SurfaceSlot {
    uint16_t firstPixel; // offset in pixels of the first visible pixel: two guard rows
    uint16_t width;      // also the row pitch
    uint16_t height;
    uint16_t* pixels; // (height + 4) x width pixels, or null
};

constexpr int32_t kGfxSurfaceCount = 5;
constexpr int32_t kGfxTrigEntries = 1440; // quarter degrees

struct GraphicsContext {
    SurfaceSlot slots[kGfxSurfaceCount];
    int32_t sine[kGfxTrigEntries];   // sin x 1024, truncated
    int32_t cosine[kGfxTrigEntries]; // cos x 1024, truncated
    PolygonWork polygon;
    uint32_t polygonInUse;
};

extern GraphicsContext* g_GfxContext;

void GfxSetScreenSize(uint32_t width, uint32_t height, win::HWND window);
void GfxSetLayerCode(const char* code);
const char* GfxGetLayerCode();
// Builds the context and its surfaces only (no fonts); 0 on success, -1 without memory.
int32_t GfxCreateContext();
void GfxDestroyContext();
void GfxInit();
void GfxExit();

// The slot of surface 1..4 when it has pixels, else null.
SurfaceSlot* GfxDrawableSurface(int32_t surface);
inline uint16_t* SurfaceRow(const SurfaceSlot* slot, int32_t y) {
    return slot->pixels + slot->firstPixel + static_cast<int64_t>(y) * slot->width;
}
