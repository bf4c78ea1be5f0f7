// The sample card's skin and fonts on a test card, on the virtual clock, and the presented
// frame compared with golden files. The skin is the sample card's, in the orientation asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/engine_memory.h"
#include "hmi/screen_manager.h"
#include "tests/hmi/skin_fixture.h"

class SampleSkinFixture : public SkinFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Builds the sample skin and loads it for a w x h screen.
    void UseSampleSkin(int32_t w, int32_t h);
    // Puts the kit's fonts (made once per test program) on the card and loads them, so that
    // frames show text as the sample card does.
    void UseSampleFonts();
    // Pixels of the presented frame in a rectangle, row by row.
    std::vector<uint16_t> FrameRegion(int x, int y, int w, int h);
    // Compares a rectangle of the presented frame with a golden file in tests/hmi/golden
    // (written, and the test failed, only when NAVI_UPDATE_GOLDEN=1).
    void ExpectFrameMatches(const char* name, int x, int y, int w, int h);
    // The alternatives a test points g_MultiRouteSet at: the fixture's, so the pointer never
    // outlives them (TearDown points it away).
    MultiRouteSet routeSet{};

private:
    bool fontsLoaded_ = false;
};
