// The storage-card monitor's reopen of the card files waits for a save in progress: the card
// came back while the main thread writes the parameter files.
#include "app/card_monitor.h"
#include "app/frame_links.h"
#include "platform/osadapt.h"
#include "port/win_thread.h"
#include "tests/params/params_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace test_card_monitor {

using CardMonitorCard = ParamsCard;

std::atomic<int> s_Writes{0};
std::atomic<bool> s_FreezeHeldInsideSave{false};
win::HANDLE s_Handler = nullptr;

win::DWORD HandleRemoval(void*) {
    HandleCardRemovalBasic(GetUnitTypeGroup());
    return 0;
}

// Inside SaveParams, before its first write: the removal handling starts on its own thread,
// finds the card back after its second and wants to close and reopen the files.
void InsideSave(int64_t) {
    if (s_Writes++ != 0) return;
    s_Handler = win::CreateThread(nullptr, 0, HandleRemoval, nullptr, 0, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    s_FreezeHeldInsideSave = g_CardFreeze.load() == 1;
}

TEST_F(CardMonitorCard, ReopenAfterTheCardCameBackWaitsForTheSaveInProgress) {
    g_NaviConfig.UnitType = 20000; // group 2: the basic handling, no wait digit, no box
    g_CardFreeze = 1;
    s_Writes = 0;
    port::SetFileWriteHook(InsideSave);
    g_MainSettings->ScaleLevel = 4;
    EXPECT_EQ(SaveParams(SAVE_SETTINGS), 0);
    port::SetFileWriteHook(nullptr);
    ASSERT_NE(s_Handler, nullptr);
    EXPECT_EQ(win::WaitForSingleObject(s_Handler, 10000), win::WAIT_OBJECT_0);
    win::CloseHandle(s_Handler);
    EXPECT_TRUE(s_FreezeHeldInsideSave) << "the files were closed under the save";
    EXPECT_EQ(g_CardFreeze.load(), 0) << "the card is back: the window goes on";
    g_MainSettings->ScaleLevel = 0;
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 4);
}

} // namespace test_card_monitor
