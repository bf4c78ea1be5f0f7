/*
 * Gives each test a card folder of its own, a headless 64 x 48 screen and a graphics context, and
 * builds small bitmaps and resource bytes to put on that card. SetUp mounts the folder before it
 * sets the paths, the buffers and the screen; TearDown closes the files and unmounts before it
 * deletes. The pixel helpers index the slots of g_GfxContext directly, so they need the context
 * that MakeScreen creates.
 */
#include "skin_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "core/config.h"
#include "core/messages.h"
#include "gfx/gfx_context.h"
#include "hmi/resource_file.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_library.h"

void SkinFixture::SetUp() {
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/skintestXXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    card = made;
    std::filesystem::create_directories(card + "/NaviResFile");
    port::MountCard(card);
    port::SetModuleFileName("\\Storage Card\\Navi\\host.exe");
    InitInstallPaths();
    g_NaviConfig.MemoryMode = 2;
    AllocBitmapBuffers();
    MakeScreen(64, 48);
}

void SkinFixture::TearDown() {
    CloseResourceFiles();
    GfxDestroyContext();
    port::DisplayShutdown();
    port::MessageBoxLogClear();
    port::UnmountAll();
    // The count is global and would carry over into the next test.
    g_ColourSchemeCount = 0;
    std::error_code ec;
    std::filesystem::remove_all(card, ec);
}

void SkinFixture::MakeScreen(int32_t w, int32_t h) {
    // Drops the context of the earlier size, so a test can call this again after SetUp.
    GfxDestroyContext();
    ASSERT_EQ(port::DisplayInit("headless", w, h, nullptr), port::kDisplayOk);
    GfxSetLayerCode("2110");
    GfxSetScreenSize(uint32_t(w), uint32_t(h), nullptr);
    ASSERT_EQ(GfxCreateContext(), 0);
    g_NaviConfig.ScreenWidth = int16_t(w);
    g_NaviConfig.ScreenHeight = int16_t(h);
}

void SkinFixture::Write(const char* name, const std::vector<uint8_t>& bytes) const {
    ASSERT_EQ(WriteFileBytes(ResPath(name), bytes), SKINKIT_OK);
}

uint16_t SkinFixture::Px(int32_t x, int32_t y, int16_t surface) const {
    return SurfaceRow(&g_GfxContext->slots[surface], y)[x];
}

void SkinFixture::Fill(uint16_t pixel, int16_t surface) {
    SurfaceSlot& s = g_GfxContext->slots[surface];
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            SurfaceRow(&s, y)[x] = pixel;
}

uint16_t& SkinFixture::SurfaceRowPixel(int32_t x, int32_t y, int16_t surface) {
    return SurfaceRow(&g_GfxContext->slots[surface], y)[x];
}

bool SkinFixture::GuardRowsClear() const {
    const SurfaceSlot& s = g_GfxContext->slots[2];
    // For a surface 48 rows high these are rows -2, -1, 48 and 49.
    for (int32_t y : {-2, -1, int32_t(s.height), s.height + 1})
        for (int32_t x = 0; x < s.width; ++x)
            if (SurfaceRow(&s, y)[x] != 0) return false;
    return true;
}

KitBitmap Pattern(int32_t w, int32_t h, uint16_t seed) {
    KitBitmap b;
    b.w = w;
    b.h = h;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // With seed 0 and w = 6, pixel (2, 1) gets 8. The value wraps at 16 bits, and the low
            // byte is stored first.
            uint16_t c = uint16_t(seed + x + y * w);
            b.px.push_back(0);
            b.px.push_back(uint8_t(c));
            b.px.push_back(uint8_t(c >> 8));
        }
    }
    return b;
}

// Writes the low byte first. The vector does not grow, so it must already hold at + 4 bytes.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> OneBitmapResource(const KitBitmap& bitmap, int16_t x, int16_t y,
                                       uint32_t* picture, uint32_t packing) {
    MainResourceImage image;
    image.bitmapPacking = packing;
    BeginMainResource(&image);
    *picture = AddBitmap(&image, bitmap);
    std::vector<uint8_t> layout(SKIN_LAYOUT_BYTES, 0);
    // The layout stores the reference that AddBitmap returned, so the bitmap has to be added
    // first.
    SkinPicture p{*picture, x, y, int16_t(bitmap.w), int16_t(bitmap.h)};
    PutSkinPicture(layout.data(), SKIN_SCREEN_BACKGROUND, 0, p);
    FinishMainResource(&image, {{1, 0, layout}, {1, 1, std::vector<uint8_t>(8, 0)}});
    return image.bytes;
}
