#include "app/service_message.h"

#include "app/frame_links.h"
#include "core/mainsettings.h"
#include "tests/hmi/screen_manager_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_service_message {

std::vector<InputEvent> g_Dispatched;
int32_t RecordDispatch(InputEvent* e) {
    g_Dispatched.push_back(*e);
    return 0;
}

// The frame's link table as the program starts with it after each test.
class ServiceMessageTest : public ScreenManagerTest {
protected:
    void TearDown() override {
        g_FrameLinks = g_DefaultFrameLinks;
        ScreenManagerTest::TearDown();
    }
};

TEST_F(ServiceMessageTest, ServiceMessagesReachTheirHandlers) {
    g_FrameLinks.DispatchInputEvent = RecordDispatch;
    g_Dispatched.clear();
    OnServiceMessage(3, 0); // redraw request
    EXPECT_EQ(g_Calls, std::vector<std::string>{"paint 568"});
    g_Calls.clear();
    for (uint32_t code : {6u, 11u, 21u, 25u, 12290u, 12u, 13u, 14u}) // ignored, or not on 568
        OnServiceMessage(code, 5);
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_TRUE(g_Dispatched.empty());
    // Search notifications on the search screens become type-7 events.
    SetCurrentScreen(615);
    OnServiceMessage(12, 42);
    OnServiceMessage(0x10000 + 14, 3); // only the low 16 bits count
    ASSERT_EQ(g_Dispatched.size(), 2u);
    EXPECT_EQ(g_Dispatched[0].type, 7);
    EXPECT_EQ(g_Dispatched[0].key, 0);
    EXPECT_EQ(g_Dispatched[0].value, 42);
    EXPECT_EQ(g_Dispatched[1].key, 1);
    // Phone state on the call screen becomes a type-8 event.
    SetCurrentScreen(670);
    OnServiceMessage(18, 0);
    ASSERT_EQ(g_Dispatched.size(), 3u);
    EXPECT_EQ(g_Dispatched[2].type, 8);
    // Demo-drive codes need the thread's record; with it, the result word is written.
    SetCurrentScreen(568);
    MainSettings* settings = new MainSettings{};
    MainSettings* saved = g_MainSettings;
    g_MainSettings = settings;
    OnServiceMessage(2, 0);
    EXPECT_EQ(settings->GpsFixState, 0);
    int32_t record[4] = {0, 0, 77, 77}; // x, y, course, end (the result word)
    OnServiceMessage(2, reinterpret_cast<win::LPARAM>(record));
    EXPECT_EQ(record[2], 77);
    EXPECT_EQ(record[3], 0);
    EXPECT_EQ(settings->GpsFixState, 2);
    g_MainSettings = saved;
    delete settings;
}

} // namespace test_service_message
