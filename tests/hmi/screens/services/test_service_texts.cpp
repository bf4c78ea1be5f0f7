// The texts the service screens draw from file data: a station's frequency and description, and a
// traffic provider's name, each taken only within the units its record gives it.
#include "hmi/screens/map/road_name_bar.h"
#include "hmi/screens/services/fm_panel.h"
#include "hmi/screens/services/traffic_screens.h"
#include "params/updateinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace test_service_texts {

TEST(FmPanelTexts, FrequencyTextSplitsTheTenthsOfAMegahertz) {
    const struct {
        uint32_t frequency;
        int32_t capacity;
        std::u16string text;
    } cases[] = {{1069, 24, u"FM调频:106.9"}, {875, 24, u"FM调频:87.5"},
                 {1080, 24, u"FM调频:108.0"}, {0, 24, u"FM调频:0.0"},
                 {1069, 6, u"FM调频:"},       {1069, 8, u"FM调频:10"}};
    for (const auto& c : cases) {
        char16_t out[24];
        std::memset(out, 0x55, sizeof out);
        FmFrequencyText(c.frequency, out, c.capacity);
        EXPECT_EQ(std::u16string(out), c.text) << c.frequency << " in " << c.capacity;
    }
}

TEST(FmPanelTexts, TheDescriptionIsReadWithinItsTwentyUnits) {
    // A record whose description fills its 20 units with no terminator, followed in memory by
    // more text that is not the record's.
    std::vector<uint8_t> bytes(FM_STATION_RECORD_SIZE + 16, 0);
    for (uint32_t i = 0; i < 20 + 8; ++i) {
        const char16_t ch = char16_t(i < 20 ? u'台' : u'X');
        bytes[FM_STATION_TEXT_AT + 2 * i] = uint8_t(ch & 0xFF);
        bytes[FM_STATION_TEXT_AT + 2 * i + 1] = uint8_t(ch >> 8);
    }
    char16_t out[40];
    FmStationText(bytes.data(), out, 40);
    EXPECT_EQ(std::u16string(out), std::u16string(20, u'台'));
    FmStationText(bytes.data(), out, 5);
    EXPECT_EQ(std::u16string(out), std::u16string(4, u'台'));
    FmStationText(nullptr, out, 40);
    EXPECT_EQ(out[0], 0);
}

TEST(TrafficScreenTexts, AProviderNameIsDrawnWithinItsThirtyTwoUnits) {
    std::u16string longName(40, u'路'); // a name that runs past its 32 units
    char16_t out[64];
    TrafficProviderText(longName.c_str(), out, 64);
    EXPECT_EQ(std::u16string(out), std::u16string(32, u'路'));
    TrafficProviderText(u"KIT", out, 64);
    EXPECT_EQ(std::u16string(out), u"KIT");
    out[0] = u'?';
    TrafficProviderText(nullptr, out, 64);
    EXPECT_EQ(out[0], 0);
    TrafficProviderText(longName.c_str(), out, 4);
    EXPECT_EQ(std::u16string(out), std::u16string(3, u'路'));
}

} // namespace test_service_texts
