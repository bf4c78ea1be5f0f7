/*
 * Gives each test a live graphics context and reads its surfaces straight from g_GfxContext. A
 * test may call MakeContext again for another size, as it destroys the standing context first. The
 * pixel helpers take the surface number as a slot index without checking it, so that surface must
 * exist. TempDir ties a mounted card folder to an object's lifetime.
 */
#include "gfx_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "core/config.h"
#include "port/win_file.h"
#include "golden_image.h"

void GfxFixture::MakeContext(uint32_t w, uint32_t h, const char* layerCode) {
    GfxDestroyContext();
    g_NaviConfig.MemoryMode = 2; // the heap: contexts come and go between tests
    GfxSetLayerCode(layerCode);
    GfxSetScreenSize(w, h, nullptr);
    ASSERT_EQ(GfxCreateContext(), 0);
}

void GfxFixture::TearDown() {
    GfxDestroyContext();
    // The layer code outlives the context, so the default goes back for the next test.
    GfxSetLayerCode("2110");
}

uint16_t GfxFixture::Px(int32_t x, int32_t y, int16_t surface) const {
    const SurfaceSlot& s = g_GfxContext->slots[surface];
    return SurfaceRow(&s, y)[x];
}

void GfxFixture::Clear(uint16_t pixel, int16_t surface) {
    SurfaceSlot& s = g_GfxContext->slots[surface];
    // Four rows more than are visible: the guard rows that GuardsHold looks at, two above and two
    // below. On a 32 x 24 surface that is 28 * 32 = 896 pixels.
    for (int64_t i = 0; i < static_cast<int64_t>(s.height + 4) * s.width; ++i)
        s.pixels[i] = pixel;
}

std::string GfxFixture::Row(int32_t y, uint16_t ink, int16_t surface) const {
    const SurfaceSlot& s = g_GfxContext->slots[surface];
    std::string out;
    for (int32_t x = 0; x < s.width; ++x)
        out += SurfaceRow(&s, y)[x] == ink ? '#' : '.';
    return out;
}

int32_t GfxFixture::Count(uint16_t pixel, int16_t surface) const {
    const SurfaceSlot& s = g_GfxContext->slots[surface];
    int32_t n = 0;
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x)
            n += SurfaceRow(&s, y)[x] == pixel;
    }
    return n;
}

bool GfxFixture::GuardsHold(uint16_t pixel, int16_t surface) const {
    const SurfaceSlot& s = g_GfxContext->slots[surface];
    for (int32_t y : {-2, -1, static_cast<int32_t>(s.height), s.height + 1}) {
        for (int32_t x = 0; x < s.width; ++x) {
            if (SurfaceRow(&s, y)[x] != pixel) return false;
        }
    }
    return true;
}

std::string GfxFixture::Golden(const char* name, int16_t surface) const {
    const SurfaceSlot& s = g_GfxContext->slots[surface];
    return CheckGolden(name, SurfaceRow(&s, 0), s.width, s.height, s.width);
}

TempDir::TempDir() {
    char pattern[] = "/tmp/gfxtestXXXXXX";
    const char* made = mkdtemp(pattern);
    path = made != nullptr ? made : "/tmp";
    port::MountCard(path);
}

TempDir::~TempDir() {
    port::UnmountAll();
    std::error_code ec;
    // When mkdtemp failed, path is the shared /tmp, which must not be deleted.
    if (path != "/tmp") std::filesystem::remove_all(path, ec);
}
