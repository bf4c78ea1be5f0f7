/*
 * Checks that a parameter save requested while sound plays is held back and then written by the
 * heartbeat's timer message. The test hands WM_TIMER straight to MainWndProc, so no clock is
 * involved; s_Playing stands in for the sound, and the parameter file's bytes show whether a write
 * took place.
 */
#include "tests/params/params_fixture.h"

#include "app/frame_links.h"
#include "app/wndproc.h"
#include "core/config.h"
#include "platform/cusdll.h"
#include "params/saveparams.h"
#include "port/win_window.h"

namespace test_deferred_save {

int32_t s_Playing = 0;
int32_t FakeIsPlaySound(int32_t) {
    return s_Playing;
}

// The sample parameter files, loaded.
class DeferredSaveCard : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        ASSERT_EQ(LoadParams(Folder()), 0);
    }
};

// The heartbeat's timer writes a save put off while sound played, once the sound stopped.
TEST_F(DeferredSaveCard, HeartbeatWritesTheDeferredSave) {
    const FrameLinks links = g_FrameLinks;
    g_FrameLinks = g_DefaultFrameLinks;
    g_NaviConfig.DeferSaveToHost = 1;
    g_CusDll.CusDLL_IsPlaySound = FakeIsPlaySound;
    s_Playing = 1;
    const std::vector<uint8_t> before = ReadFile(ParamsFile());
    g_MainSettings->ScaleLevel = 6;
    // Returns 0 although nothing has reached the file yet, so success here only means the request
    // was accepted.
    EXPECT_EQ(SaveParams(SAVE_SETTINGS), 0);
    MainWndProc(nullptr, win::WM_TIMER, HEARTBEAT_TIMER, 0); // still playing
    EXPECT_EQ(ReadFile(ParamsFile()), before);
    s_Playing = 0;
    MainWndProc(nullptr, win::WM_TIMER, HEARTBEAT_TIMER + 1, 0); // another timer
    EXPECT_EQ(ReadFile(ParamsFile()), before);
    MainWndProc(nullptr, win::WM_TIMER, HEARTBEAT_TIMER, 0);
    g_FrameLinks = links;
    EXPECT_EQ(g_DeferredSaveMask, 0);
    EXPECT_NE(ReadFile(ParamsFile()), before);
    // Overwritten in memory so that the 6 expected below can only come from the file.
    g_MainSettings->ScaleLevel = 0;
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 6);
}

} // namespace test_deferred_save
