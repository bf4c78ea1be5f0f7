/*
 * Builds and frees the one graphics context: a table of surfaces, the trigonometric tables and,
 * through GfxInit, the fonts. Screen size, window and layer code are read only during creation, so
 * they must be set first; creating again while a context exists changes nothing. Drawing code gets
 * a surface through GfxDrawableSurface, which returns null for one without pixels.
 */
#include "gfx/gfx_context.h"

#include <cmath>
#include <cstring>

#include "platform/fileio.h"
#include "platform/osadapt.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_prffont.h"
#include "gfx/gfx_window.h"

GraphicsContext* g_GfxContext = nullptr;

static uint32_t s_screenWidth = 240;
static uint32_t s_screenHeight = 320;
// One character per surface 1 to 4; '0' leaves that surface out, so the default has no surface 4.
static char s_layerCode[5] = "2110";

void GfxSetScreenSize(uint32_t width, uint32_t height, win::HWND window) {
    s_screenWidth = width;
    s_screenHeight = height;
    g_GfxWindow = window;
}

void GfxSetLayerCode(const char* code) {
    if (code == nullptr || std::strlen(code) != 4) return;
    std::memcpy(s_layerCode, code, 4);
}

const char* GfxGetLayerCode() {
    return s_layerCode;
}

static void FillTrigTables(GraphicsContext* ctx) {
    // The old degree factor, not the exact pi/180: the tables must match the shipped ones.
    const double kDegree = 0.017453292522222223;
    // Truncation makes the factor matter: it slightly exceeds pi/180, so sine[120] (30 degrees) is
    // 512 but cosine[240] (60 degrees) is 511.
    for (int32_t i = 0; i < kGfxTrigEntries; ++i) {
        double rad = i * 0.25 * kDegree;
        ctx->sine[i] = static_cast<int32_t>(std::sin(rad) * 1024.0);
        ctx->cosine[i] = static_cast<int32_t>(std::cos(rad) * 1024.0);
    }
}

int32_t GfxCreateContext() {
    if (g_GfxContext != nullptr) return 0;
    OpenWindowDc(g_GfxWindow);
    auto* ctx = static_cast<GraphicsContext*>(MemAllocZeroed(sizeof(GraphicsContext)));
    if (ctx == nullptr) return -1;
    // A u16 slot cannot describe more; larger screens keep the surfaces absent.
    uint32_t sw = s_screenWidth > 0x7FFF ? 0 : s_screenWidth;
    uint32_t sh = s_screenHeight > 0x7FFF ? 0 : s_screenHeight;
    ctx->slots[0].width = static_cast<uint16_t>(sw);
    ctx->slots[0].height = static_cast<uint16_t>(sh);
    for (int32_t k = 1; k < kGfxSurfaceCount; ++k) {
        if (s_layerCode[k - 1] == '0') continue;
        // Surface 1 is twice the screen each way: 480 x 640 for 240 x 320, hence 644 rows, 618,240
        // bytes and a firstPixel of 960.
        uint32_t w = k == 1 ? 2 * sw : sw;
        uint32_t h = k == 1 ? 2 * sh : sh;
        SurfaceSlot& slot = ctx->slots[k];
        slot.width = static_cast<uint16_t>(w);
        slot.height = static_cast<uint16_t>(h);
        uint64_t bytes = (static_cast<uint64_t>(h) + 4) * w * 2;
        // The first-pixel offset is a u16 too.
        if (w == 0 || h == 0 || 2 * w > 0xFFFF || bytes > 0xFFFFFFFFu) continue;
        slot.pixels = static_cast<uint16_t*>(MemAllocZeroed(static_cast<uint32_t>(bytes)));
        slot.firstPixel = static_cast<uint16_t>(2 * w);
    }
    FillTrigTables(ctx);
    g_GfxContext = ctx;
    return 0;
}

void GfxDestroyContext() {
    if (g_GfxContext != nullptr) {
        for (auto& slot : g_GfxContext->slots) {
            if (slot.pixels != nullptr) MemFree(slot.pixels);
        }
        MemFree(g_GfxContext);
        g_GfxContext = nullptr;
    }
    // Runs even without a context, because creation opens the window DC before it allocates.
    CloseWindowDc();
}

void GfxInit() {
    if (GfxCreateContext() != 0) return;
    char folder[256] = {};
    char separator[4] = {};
    GetModuleDirNarrow(folder, separator);
    GfxLoadFonts(folder, separator);
}

void GfxExit() {
    GfxReleaseFonts();
    GfxDestroyContext();
}

SurfaceSlot* GfxDrawableSurface(int32_t surface) {
    if (g_GfxContext == nullptr || surface < 1 || surface > 4) return nullptr;
    SurfaceSlot* slot = &g_GfxContext->slots[surface];
    return slot->pixels != nullptr ? slot : nullptr;
}
