// Stepping a point-on-map screen through its source list: the ends hold, and each step makes
// the item the selected point and the map centre.
#include <gtest/gtest.h>

#include <cstring>

#include "core/mainsettings.h"
#include "search/selected_point.h"
#include "params/userlists.h"
#include "hmi/source_list.h"

namespace test_source_list {

// Gives the tests three old destinations and two user cameras in known positions. g_MainSettings
// points at a member of the fixture object, so TearDown has to clear it before that object goes
// away.
class SourceList : public ::testing::Test {
protected:
    void SetUp() override {
        settings = MainSettings{};
        g_MainSettings = &settings;
        // The records as the settings keep them: {u32 kind, i32 x, i32 y, 20 UTF-16 name}.
        for (int i = 0; i < 3; ++i) {
            // The records start 2 bytes into the area, so the fields are written with memcpy
            // rather than through typed pointers. Record i sits at (1000 + i, 2000 + i), which
            // makes the item readable from the map centre. The name goes to byte 12, after the
            // three words.
            uint8_t* r = settings.OldDestinationArea + 2 + i * OLD_DESTINATION_BYTES;
            const int32_t words[3] = {i == 0 ? 0 : 3, 1000 + i, 2000 + i};
            std::memcpy(r, words, sizeof words);
            const char16_t name = char16_t(u'A' + i);
            std::memcpy(r + 12, &name, sizeof name);
        }
        settings.OldDestinationCount = 3;
        g_UserCameraCount = 2;
        g_UserCameras[0] = UserCamera{};
        g_UserCameras[1] = UserCamera{};
        g_UserCameras[1].x = 77;
        g_UserCameras[1].y = 88;
    }
    void TearDown() override {
        g_MainSettings = nullptr;
        g_UserCameraCount = 0;
    }
    MainSettings settings;
};

TEST_F(SourceList, StepsStopAtTheEndsAndSelectTheItem) {
    struct Step {
        uint16_t forward;
        int32_t moved, index, centreX;
    } steps[] = {
        {1, 1, 1, 1001}, {1, 1, 2, 1002}, {1, 0, 2, 1002}, // past the end: nothing changes
        {0, 1, 1, 1001}, {0, 1, 0, 1000}, {0, 0, 0, 1000}, // before the start: nothing
    };
    // The index is carried from step to step: 0, 1, 2, a refused step at 2, then back to 0 and a
    // refused step there. A refused step returns 0 and leaves the index, the centre and the
    // selected point alone.
    int32_t index = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(StepSourceListItem(s.forward, 617, &index), s.moved);
        EXPECT_EQ(index, s.index);
        EXPECT_EQ(settings.MapCentreX, s.centreX) << "step to " << s.index;
        EXPECT_EQ(g_SelectedPoint.x, settings.MapCentreX);
    }
    EXPECT_EQ(g_SelectedPoint.name[0], u'A');
    EXPECT_EQ(g_SelectedPoint.y, 2000);
    EXPECT_EQ(g_SelectedPoint.kind, 0);
    StepSourceListItem(1, 617, &index);
    EXPECT_EQ(g_SelectedPoint.kind, 3) << "the record's kind comes along";
}

TEST_F(SourceList, CountsComeFromTheSourceAndADamagedCountReadsNoFurther) {
    int32_t first = -1, count = -1;
    // The screen id picks the source: 595 steps through the user cameras, 617 through the old
    // destinations, and 596 has nothing to step.
    GetSourceListIndex(595, &first, &count);
    EXPECT_EQ(count, 2);
    GetSourceListIndex(596, &first, &count);
    EXPECT_EQ(count, 0) << "tracks are not stepped";
    // The stored count is not trusted: 30000 is cut to the 100 records the area can hold, and -5
    // gives 0.
    settings.OldDestinationCount = 30000;
    GetSourceListIndex(617, &first, &count);
    EXPECT_EQ(count, 100) << "what the area holds";
    settings.OldDestinationCount = -5;
    GetSourceListIndex(617, &first, &count);
    EXPECT_EQ(count, 0);
    int32_t index = 0;
    // From camera 0 one step forward reaches camera 1 at x 77. With two cameras that is the end,
    // so the next step is refused.
    EXPECT_EQ(StepSourceListItem(1, 595, &index), 1);
    EXPECT_EQ(settings.MapCentreX, 77);
    EXPECT_EQ(StepSourceListItem(1, 595, &index), 0);
    index = 0;
    EXPECT_EQ(StepSourceListItem(1, 596, &index), 0);
}

} // namespace test_source_list
