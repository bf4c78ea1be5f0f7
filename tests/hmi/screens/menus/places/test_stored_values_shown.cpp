// What the camera screen and the point options show for stored values no step offers: an
// unknown camera kind the first type, a limit outside 40..160 the nearest step, a distance not
// offered 200 m; an alert choice of 1,000 the entry's own text within the record, any value
// but 0..9, 999 and 1,000 nothing and no row of the alert list.
#include "hmi/screens/menus/places/point_options.h"
#include "hmi/screens/menus/places/user_camera_screens.h"

#include "guidance/voice/prompt_table.h"
#include "params/addrparams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace test_stored_values_shown {

TEST(CameraScreenSteps, StoredValuesOutsideTheStepsShowTheNearestStep) {
    struct Case {
        uint32_t kind, limit, metres;
        int32_t type, speed, distance;
    };
    const Case cases[] = {
        {1, 0, 100, 0, 0, 0}, {2, 40, 200, 1, 0, 1},           {2, 160, 300, 1, 12, 2},
        {2, 0, 500, 1, 0, 3}, {2, 30, 150, 1, 0, 1},           {2, 170, 1000, 1, 12, 1},
        {2, 95, 0, 1, 5, 1},  {5, 80, 500, 2, 0, 3},           {7, 60, 500, 0, 0, 3},
        {0, 0, 200, 0, 0, 1}, {2, 0xFFFFFFFFu, 200, 1, 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.limit << " " << c.metres);
        EXPECT_EQ(CameraTypeIndex(c.kind), c.type);
        EXPECT_EQ(CameraSpeedIndex(c.kind, c.limit), c.speed);
        EXPECT_EQ(CameraDistanceIndex(c.metres), c.distance);
    }
}

TEST(CameraScreenSteps, DistancesAreWrittenInMetresOrKilometres) {
    const std::pair<uint32_t, std::u16string> cases[] = {
        {100, u"100m"}, {999, u"999m"}, {1000, u"1km"}, {1500, u"1.5km"}, {2750, u"2.7km"}};
    for (const auto& [metres, text] : cases) {
        char16_t out[16];
        FormatCameraDistance(metres, out);
        EXPECT_EQ(std::u16string(out), text);
    }
}

TEST(AlertChoices, OwnTextWithinTheRecordAndNothingForUnknownValues) {
    LoadAlertPromptChoices();
    AddressBookEntry e{};
    std::memcpy(e.name, u"公司", 6);
    // The entry's own text fills the record's last 20 units without a terminator.
    char16_t* own = reinterpret_cast<char16_t*>(reinterpret_cast<uint8_t*>(&e) + 176);
    for (int i = 0; i < 20; ++i)
        own[i] = char16_t(u'a' + i);
    char16_t out[25];
    ASSERT_NE(AlertChoiceText(&e, 1000, out), nullptr);
    EXPECT_EQ(std::u16string(out), u"abcdefghijklmnopqrst");
    ASSERT_NE(AlertChoiceText(&e, 999, out), nullptr);
    EXPECT_EQ(std::u16string(out), u"公司");
    ASSERT_NE(AlertChoiceText(&e, 2, out), nullptr);
    EXPECT_EQ(std::u16string(out), u"请注意");
    for (int16_t v : {int16_t(-1), int16_t(10), int16_t(12), int16_t(998), int16_t(1001)}) {
        EXPECT_EQ(AlertChoiceText(&e, v, out), nullptr) << v;
        EXPECT_EQ(AlertChoiceRow(v), -1) << v;
    }
    EXPECT_EQ(AlertChoiceRow(999), 10);
    EXPECT_EQ(AlertChoiceRow(1000), -1);
    EXPECT_EQ(AlertChoiceRow(9), 9);
}

} // namespace test_stored_values_shown
