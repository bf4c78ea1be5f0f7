// The screen manager over a small screen table whose screens note their calls (paint, draw,
// create, enter) in g_Calls; the main map is current and nothing is drawn yet.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "gfx/gfx_surface.h"
#include "hmi/popups.h"
#include "hmi/screen_manager.h"
#include "tests/hmi/skin_fixture.h"

// Named, not anonymous: a test class in a unity batch may derive from these.
namespace screen_manager_fixture {

inline std::vector<std::string> g_Calls;
inline int32_t g_RedrawsInsidePaint;

inline void Note(const std::string& s) {
    g_Calls.push_back(s);
}

template <int Id>
void Paint() {
    Note("paint " + std::to_string(Id));
    uint16_t* bits = GfxSurfaceBits(2);
    if (bits != nullptr) bits[0] = uint16_t(Id);
    if (g_RedrawsInsidePaint > 0) {
        --g_RedrawsInsidePaint;
        RedrawScreen();
    }
    PresentFrame(2, 0);
}
template <int Id>
void Draw() {
    Note("draw " + std::to_string(Id));
}
template <int Id>
void Create() {
    Note("create " + std::to_string(Id));
}
template <int Id>
void Enter(int32_t from) {
    Note("enter " + std::to_string(Id) + " from " + std::to_string(from));
}
template <int Id>
int32_t Input(InputEvent* e, const ScreenRecord*) {
    return e->type == 2 ? SwitchScreen(Id, 600) : Id;
}

inline const ScreenRecord kTable[] = {
    {568, Paint<568>, Draw<568>, Input<568>, Create<568>, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {600, Paint<600>, Draw<600>, Input<600>, Create<600>, nullptr, Enter<600>, nullptr, nullptr,
     nullptr},
    {613, Paint<613>, Draw<613>, Input<613>, Create<613>, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {700, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

class ScreenManagerTest : public SkinFixture {
protected:
    void SetUp() override {
        SkinFixture::SetUp();
        UseScreenTable(kTable, 4);
        SetCurrentScreen(568);
        g_LastDrawnScreenId = -1;
        g_RedrawBusy = 0;
        g_PopupCount = 0;
        g_PopupOwner = -1;
        g_Calls.clear();
        g_NaviConfig.RepaintOption = 0;
        g_NaviConfig.SwapColourFrom = g_NaviConfig.SwapColourTo = 0;
    }
    void TearDown() override {
        UseScreenTable(nullptr, 0);
        SetCurrentScreen(568);
        SkinFixture::TearDown();
    }
};

} // namespace screen_manager_fixture

using namespace screen_manager_fixture;
