/*
 * Draws the touch counters and the screenshot hot spot on the display surface, and turns a pen
 * down in the hot spot into a BMP file. Global switches gate both aids, and ResetDebugAids clears
 * them. AidPlace gives the drawing and the hit test the same rectangle. A screenshot redraws the
 * screen, converts the surface's pixels in the shared scratch buffer and writes them out, so
 * whatever that buffer held before is lost.
 */
#include "hmi/screens/menus/tools/debug_aids.h"

#include <cstdio>
#include <cstring>

#include "core/frame_state.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_pen.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "platform/debuglog.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "platform/scratch.h"

uint8_t g_ScreenshotSwitch = 0;
uint32_t g_ScreenshotCounter = 0;

namespace {

constexpr uint32_t kAidColour = 0x0000FF;
constexpr int32_t kCounterFontSize = 2;
constexpr int32_t kHeaderBytes = 54;
constexpr int32_t kTrailerBytes = 2;

// Raised before the redraw and lowered after the write, so that DrawScreenshotHotSpot keeps its
// outline out of the picture.
uint8_t s_ScreenshotInProgress = 0;

// The aids' places: the hot spot and the counters' box, {left, top, width, height}.
void AidPlace(int32_t index, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    static const int32_t kDefaults[2][4] = {{670, 100, 50, 50}, {550, 70, 250, 30}};
    SkinPicture p{};
    // A skin entry without width or height counts as absent, and the default place is used.
    if (GetSkinPicture(SKIN_DEBUG_AIDS, index, &p) != 0 && p.w > 0 && p.h > 0) {
        *x = p.x, *y = p.y, *w = p.w, *h = p.h;
        return;
    }
    *x = kDefaults[index][0], *y = kDefaults[index][1];
    *w = kDefaults[index][2], *h = kDefaults[index][3];
}

} // namespace

void ResetDebugAids() {
    g_ScreenshotSwitch = 0;
    s_ScreenshotInProgress = 0;
    g_ScreenshotCounter = 0;
    g_TouchCountingOn = 0;
    g_TouchDownCount = 0;
    g_TouchUpCount = 0;
}

void DrawTouchCounters() {
    if (g_TouchCountingOn == 0) return;
    char text[48];
    std::snprintf(text, sizeof text, "UP:%u,DOWN:%u", unsigned(g_TouchUpCount),
                  unsigned(g_TouchDownCount));
    int32_t x, y, w, h;
    AidPlace(1, &x, &y, &w, &h);
    DrawTextGbkAligned(kAlignCentreY, x, y, x + w, y + h, text, kAidColour, 0xFFFFFFFFu,
                       kCounterFontSize, GetDisplaySurface());
}

void DrawScreenshotHotSpot() {
    if (g_ScreenshotSwitch == 0 || s_ScreenshotInProgress != 0) return;
    SurfaceSlot* slot = GfxDrawableSurface(GetDisplaySurface());
    if (slot == nullptr) return;
    int32_t x, y, w, h;
    AidPlace(0, &x, &y, &w, &h);
    const int32_t r = x + w, b = y + h;
    GfxDrawLine(slot, x, y, r, y, kAidColour, 1);
    GfxDrawLine(slot, r, y, r, b, kAidColour, 1);
    GfxDrawLine(slot, r, b, x, b, kAidColour, 1);
    GfxDrawLine(slot, x, b, x, y, kAidColour, 1);
}

int32_t SaveScreenshotOnHotSpot(const char* programDir, InputEvent* event) {
    if (g_ScreenshotSwitch == 0 || event == nullptr || event->type != 1) return 0;
    int32_t x, y, w, h;
    AidPlace(0, &x, &y, &w, &h);
    // The outline itself does not count as a hit: in the default place x must be 671 to 719 and y
    // 101 to 149.
    if (event->x <= x || event->x >= x + w || event->y <= y || event->y >= y + h) return 0;
    s_ScreenshotInProgress = 1;
    SetRedrawMode(1);
    RedrawScreen();
    const int16_t surface = GetDisplaySurface();
    // The right and bottom edges are inclusive, hence the + 1 below. Should the rectangle stay
    // unfilled, -1 gives a size of 0 and WriteBmpFile refuses it with -2.
    int16_t rect[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(rect, surface);
    char path[300];
    std::snprintf(path, sizeof path, "%s\\%u.bmp", programDir != nullptr ? programDir : "",
                  unsigned(g_ScreenshotCounter));
    ++g_ScreenshotCounter;
    // The surface's own size: a portrait skin or another frame size is written as it is.
    WriteBmpFile(path, rect[2] + 1, rect[3] + 1, GfxSurfaceBits(surface));
    s_ScreenshotInProgress = 0;
    return 1;
}

int32_t WriteBmpFile(const char* path, int32_t w, int32_t h, const uint16_t* pixels) {
    if (pixels == nullptr || g_ScratchBuffer == nullptr || w <= 0 || h <= 0) return -2;
    // Rounds a row up to a multiple of four: 5 pixels take 15 bytes and are stored in 16. The
    // 64-bit arithmetic keeps a large size from overflowing before it is compared with the buffer.
    const int64_t rowBytes = (int64_t(w) * 3 + 3) & ~int64_t(3);
    const int64_t imageBytes = rowBytes * h;
    if (imageBytes > int64_t(SCRATCH_BYTES)) {
        RunLog("screenshot: %d x %d does not fit the scratch buffer, not written", int(w), int(h));
        return -1;
    }
    uint8_t* out = g_ScratchBuffer;
    // Clearing the buffer first leaves the padding at the row ends zero, since the loop writes
    // pixel bytes only.
    std::memset(out, 0, size_t(imageBytes));
    for (int32_t i = 0; i < h; ++i) {
        // The file's first row is the picture's last: i = 0 reads source row h - 1.
        const uint16_t* source = pixels + int64_t(h - 1 - i) * w;
        uint8_t* row = out + rowBytes * i;
        for (int32_t x = 0; x < w; ++x) {
            const uint16_t p = source[x];
            // The bytes go out as blue, green, red. The low bits lost in RGB565 stay zero, so
            // 0xFFFF becomes F8 FC F8 and 0xF800 becomes 00 00 F8.
            row[3 * x] = uint8_t((p << 3) & 0xFF);
            row[3 * x + 1] = uint8_t((p >> 3) & 0xFC);
            row[3 * x + 2] = uint8_t((p >> 8) & 0xF8);
        }
    }
    // Opened only after the size check and the conversion, so a refused picture leaves no file
    // behind.
    Stream* file = FileOpen(path, "w+b");
    if (file == nullptr) return -3;
    uint8_t header[kHeaderBytes] = {};
    PutLe16(header, 0x4D42);
    // The total counts header, rows and the two trailing bytes: 800 x 480 has rows of 2400 bytes,
    // 1152000 in all, and gives 1152056. The image size at offset 34 includes the trailer as well,
    // 1152002 here.
    PutLe32(header + 2, uint32_t(imageBytes + kHeaderBytes + kTrailerBytes));
    PutLe16(header + 6, 1);
    PutLe32(header + 10, kHeaderBytes);
    PutLe32(header + 14, 40);
    PutLe32(header + 18, uint32_t(w));
    PutLe32(header + 22, uint32_t(h));
    PutLe16(header + 26, 1);
    PutLe16(header + 28, 24);
    PutLe32(header + 34, uint32_t(imageBytes + kTrailerBytes));
    PutLe32(header + 38, 2834);
    PutLe32(header + 42, 2834);
    const uint8_t trailer[kTrailerBytes] = {0, 0};
    ChunkedWrite(header, 1, kHeaderBytes, file);
    ChunkedWrite(out, 1, uint32_t(imageBytes), file);
    ChunkedWrite(trailer, 1, kTrailerBytes, file);
    FileClose(file);
    return 0;
}
