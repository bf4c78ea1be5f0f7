/*
 * Paints the start-up bar over the splash and builds its three pictures. Blocks go to a work
 * surface, which is copied whole to the display surface, and the two markers are drawn on the
 * display after that copy. The next copy therefore wipes the markers from their former place. With
 * n at 0 no block is drawn and the markers stand at the bar's start.
 */
#include "app/startup_progress.h"
#include "platform/osadapt.h"

#include "core/config.h"
#include "app/entry.h"
#include "render/view/map_view.h"
#include "core/navcontext.h"
#include "gfx/gfx_surface.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "port/win_time.h"
#include "port/win_window.h"

namespace {

// Drops the low 3, 2 and 3 bits: 255, 170, 30 becomes 31, 42, 3, packed as 0xFD43.
constexpr uint16_t Rgb565(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// A rounded block, light on top and darker below, so that a row of them reads as a bar.
constexpr std::array<uint16_t, PROGRESS_BLOCK_W * PROGRESS_BLOCK_H> MakeBlock() {
    std::array<uint16_t, PROGRESS_BLOCK_W * PROGRESS_BLOCK_H> px{};
    for (int32_t y = 0; y < PROGRESS_BLOCK_H; ++y) {
        for (int32_t x = 0; x < PROGRESS_BLOCK_W; ++x) {
            bool cornerX = x == 0 || x == PROGRESS_BLOCK_W - 1;
            bool cornerY = y == 0 || y == PROGRESS_BLOCK_H - 1;
            uint16_t c;
            // Inside the border, rows 1 to 12 run from red 92, green 228 down to red 48, green
            // 162.
            if (cornerX && cornerY)
                c = PROGRESS_KEY_565;
            else if (cornerX || cornerY)
                c = Rgb565(16, 72, 120);
            else
                c = Rgb565(40 + 4 * uint32_t(PROGRESS_BLOCK_H - y), 150 + 6 * uint32_t(14 - y),
                           240);
            px[size_t(y * PROGRESS_BLOCK_W + x)] = c;
        }
    }
    return px;
}

// The lower marker points down at the bar's end; the upper one is a round cap above it.
constexpr std::array<uint16_t, PROGRESS_MARKER_W * PROGRESS_MARKER_H> MakeMarker(bool arrow) {
    std::array<uint16_t, PROGRESS_MARKER_W * PROGRESS_MARKER_H> px{};
    const int32_t w = PROGRESS_MARKER_W, h = PROGRESS_MARKER_H;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            bool inside, edge;
            if (arrow) {
                // Rows narrow from the full width at the top to a point at the bottom.
                int32_t half = (w / 2) * (h - 1 - y) / (h - 1);
                // Twice the distance from the middle, odd because the width is even. In row 0 half
                // is 7 and all 14 pixels pass; in row 12 it is 1 and two pass; in rows 13 and 14
                // it is 0 and none do.
                int32_t dx = x * 2 + 1 - w;
                if (dx < 0) dx = -dx;
                inside = dx <= 2 * half;
                edge = inside && (dx > 2 * half - 3 || y == 0);
            } else {
                // Doubled coordinates keep the centre on whole numbers. In row 0 dy is -14, and
                // 196 plus an odd square exceeds 196, so the top and bottom rows stay empty.
                int32_t dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
                int32_t d = dx * dx + dy * dy;
                inside = d <= w * w;
                edge = inside && d > (w - 4) * (w - 4);
            }
            uint16_t c = PROGRESS_KEY_565;
            if (inside) c = edge ? Rgb565(120, 40, 0) : Rgb565(255, 170, 30);
            px[size_t(y * w + x)] = c;
        }
    }
    return px;
}

constexpr int32_t KEY_COLOUR = 0xFF00FF;

} // namespace

const std::array<uint16_t, PROGRESS_BLOCK_W* PROGRESS_BLOCK_H> g_ProgressBlock = MakeBlock();
const std::array<uint16_t, PROGRESS_MARKER_W* PROGRESS_MARKER_H> g_ProgressMarkerLow =
    MakeMarker(true);
const std::array<uint16_t, PROGRESS_MARKER_W* PROGRESS_MARKER_H> g_ProgressMarkerHigh =
    MakeMarker(false);

void StartupProgress(int32_t n) {
    if (g_NaviConfig.ShowStartupProgress != 1) return;
    // With the extra surface on, SetUpDrawing gives both roles to surface 2, so no clean copy lies
    // beneath the markers and the splash is drawn again first.
    if (IsExtraSurfaceOn()) DrawStartupSplash(0);
    MapDrawParams* draw = g_EngineParams != nullptr ? g_EngineParams->drawParams : nullptr;
    int16_t display = draw != nullptr ? draw->displaySurface : 2;
    int16_t work = draw != nullptr ? int16_t(draw->anchorSurface) : 3;
    for (int32_t i = 0; i < n; ++i)
        GfxBlitPixels(PROGRESS_BAR_X + PROGRESS_BLOCK_STEP * i, PROGRESS_BAR_Y, PROGRESS_BLOCK_W,
                      PROGRESS_BLOCK_H, g_ProgressBlock.data(), KEY_COLOUR, work);
    int16_t screen[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(screen, 0);
    GfxBlit(work, 0, 0, screen[2] - screen[0] + 1, screen[3] - screen[1] + 1, 0, 0, display);
    // One pixel past the last block: for n = 1 the block covers 215 to 224 and the markers start
    // at 225.
    int32_t markerX = PROGRESS_MARKER_X + PROGRESS_BLOCK_STEP * n;
    GfxBlitPixels(markerX, PROGRESS_MARKER_Y_LOW, PROGRESS_MARKER_W, PROGRESS_MARKER_H,
                  g_ProgressMarkerLow.data(), KEY_COLOUR, display);
    GfxBlitPixels(markerX, PROGRESS_MARKER_Y_HIGH, PROGRESS_MARKER_W, PROGRESS_MARKER_H,
                  g_ProgressMarkerHigh.data(), KEY_COLOUR, display);
    PresentFrame(display, 0);
    // A negative setting would turn into a huge unsigned pause, so it counts as 0. The division
    // comes first: 1000 gives 32, so 320 ms at n = 10, and a setting below 31 gives no pause.
    int32_t delay = g_NaviConfig.SplashDelayMs > 0 ? g_NaviConfig.SplashDelayMs : 0;
    g_StartupSleep(uint32_t(delay / 31 * n));
}
