// The map data's version text as the about screen shows it and the services send it: the
// edition's three characters and the data version's four from the kit's map header, then the
// update pack's suffix; without map data only the suffix.
#include "tests/mapdb/map_card_fixture.h"

#include "core/config.h"
#include "services/version_text.h"

#include <string>

namespace test_version_text {

class VersionTextTest : public MapCardTest {
protected:
    void TearDown() override {
        g_ServicePackNumber = 0;
        MapCardTest::TearDown();
    }
};

TEST_F(VersionTextTest, EditionVersionAndUpdatePack) {
    KitMapSpec spec;
    spec.edition = "ABCdefg1105 kit"; // bytes 0..2 and 7..10 are the version's
    WriteCard(nullptr, nullptr, spec);
    Open();
    const struct {
        int32_t pack;
        std::u16string text;
    } cases[] = {{2, u"ABC1105(SP2)"}, {0, u"ABC1105"}, {12, u"ABC1105(SP12)"}};
    for (const auto& c : cases) {
        g_ServicePackNumber = c.pack;
        char16_t out[256];
        EXPECT_EQ(std::u16string(VersionText(out, 256)), c.text) << c.pack;
    }
    // A short buffer keeps its terminator.
    char16_t small[5];
    g_ServicePackNumber = 2;
    EXPECT_EQ(std::u16string(VersionText(small, 5)), u"ABC1");
}

TEST_F(VersionTextTest, WithoutMapDataOnlyTheSuffix) {
    Open(); // no NAVIMAP.PXD on the card
    uint8_t kept[7] = {'k', 'e', 'p', 't', '1', '2', '3'};
    GetMapDataVersion(kept);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(kept), 7), "kept123");
    const struct {
        int32_t pack;
        std::u16string text;
    } cases[] = {{0, u""}, {12, u"(SP12)"}};
    for (const auto& c : cases) {
        g_ServicePackNumber = c.pack;
        char16_t out[256];
        EXPECT_EQ(std::u16string(VersionText(out, 256)), c.text) << c.pack;
    }
}

} // namespace test_version_text
