// The map-information file as the kit's Python writer makes it (its own MD5 and zlib), and each
// way a card's copy can be damaged: the reader answers 0, -1 or 1 and never shows half a file.
#include "hmi/resource_file.h"
#include "hmi/screens/menus/help/map_info.h"
#include "platform/scratch.h"
#include "port/win_file.h"
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace test_map_info {

const std::string& Fixtures() {
    static const std::string dir = NaviBinaryDir() + "/map-info-fixtures/";
    return dir;
}

class MapInfo : public ::testing::Test {
protected:
    void SetUp() override {
        AllocBitmapBuffers();
        ASSERT_TRUE(std::filesystem::exists(Fixtures() + "sample.pxd")) << Fixtures();
        card_ = std::filesystem::temp_directory_path() /
                ("navi_map_info_" + std::to_string(::getpid()));
        std::filesystem::remove_all(card_);
        std::filesystem::create_directories(card_);
        ASSERT_EQ(port::MountCard(card_.string()), 1);
    }
    void TearDown() override {
        port::UnmountAll();
        std::filesystem::remove_all(card_);
    }
    // The fixture as the card's file, read as start-up reads it.
    int32_t LoadFixture(const std::string& name) {
        std::filesystem::copy_file(Fixtures() + name + ".pxd", card_ / "PXDMAPINF.PXD",
                                   std::filesystem::copy_options::overwrite_existing);
        return LoadMapInfoFile();
    }
    static std::u16string Text(int32_t kind) {
        const char16_t* t = GetMapInfoText(kind);
        return t == nullptr ? u"(null)" : std::u16string(t);
    }
    std::filesystem::path card_;
};

TEST_F(MapInfo, TheSampleCardsPublicationDataIsRead) {
    ASSERT_EQ(LoadFixture("sample"), MAP_INFO_LOADED);
    EXPECT_EQ(IsMapInfoLoaded(), 1);
    EXPECT_EQ(Text(4), u"样例数据（非正式地图）");
    EXPECT_EQ(Text(5), u"–");
    EXPECT_EQ(Text(6), u"OpenStreetMap 贡献者（ODbL）");
    EXPECT_EQ(Text(7), u"源自OpenStreetMap，经度东移107度，名称为合成");
    // Field 0 is no kind's; kinds outside 4..7 have no text.
    for (int32_t kind : {-1, 0, 3, 8, 997})
        EXPECT_EQ(GetMapInfoText(kind), nullptr) << kind;
}

// A field that fills its 32 units has no terminator in the file: it is kept with one of its
// own, and the next field does not run on into it.
TEST_F(MapInfo, FieldsFillingTheirUnitsAreEachTerminated) {
    ASSERT_EQ(LoadFixture("full_fields"), MAP_INFO_LOADED);
    EXPECT_EQ(Text(4), std::u16string(32, u'乙'));
    EXPECT_EQ(Text(5), std::u16string(32, u'丙'));
    EXPECT_EQ(Text(7), std::u16string(32, u'戊'));
}

// Inflated data shorter than the block: what it holds is shown, the rest is empty, not what
// the scratch area held before.
TEST_F(MapInfo, AShortBlockLeavesItsMissingFieldsEmpty) {
    ASSERT_EQ(LoadFixture("sample"), MAP_INFO_LOADED);
    ASSERT_EQ(LoadFixture("short_block"), MAP_INFO_LOADED);
    EXPECT_EQ(Text(4), u"样例数据（");
    EXPECT_EQ(Text(5), u"");
    EXPECT_EQ(Text(6), u"");
}

TEST_F(MapInfo, DamagedFilesAreRefusedAndLeaveNothing) {
    const struct {
        const char* fixture;
        int32_t result;
    } cases[] = {
        {"wrong_magic", 1},     {"digest_mismatch", 1}, {"unpacked_at_limit", 1},
        {"packed_at_limit", 1}, {"packed_huge", 1},     {"cut_short", 1},
        {"header_only", 1},     {"damaged_zlib", 1},    {"inflates_past_limit", 1},
        {"empty", 1},
    };
    for (const auto& c : cases) {
        // A good load first: a refused file must also clear what an earlier one left.
        ASSERT_EQ(LoadFixture("sample"), MAP_INFO_LOADED);
        EXPECT_EQ(LoadFixture(c.fixture), c.result) << c.fixture;
        EXPECT_EQ(IsMapInfoLoaded(), 0) << c.fixture;
        for (int32_t kind = 4; kind <= 7; ++kind) {
            ASSERT_NE(GetMapInfoText(kind), nullptr) << c.fixture;
            EXPECT_EQ(Text(kind), u"") << c.fixture << " kind " << kind;
        }
    }
}

TEST_F(MapInfo, AMissingFileAnswersMinusOne) {
    ASSERT_EQ(LoadFixture("sample"), MAP_INFO_LOADED);
    std::filesystem::remove(card_ / "PXDMAPINF.PXD");
    EXPECT_EQ(LoadMapInfoFile(), MAP_INFO_NO_FILE);
    EXPECT_EQ(IsMapInfoLoaded(), 0);
    EXPECT_EQ(Text(6), u"");
}

TEST_F(MapInfo, WithoutTheScratchAreaNothingIsRead) {
    uint8_t* saved = g_ScratchHalfB;
    g_ScratchHalfB = nullptr;
    const int32_t result = LoadFixture("sample");
    g_ScratchHalfB = saved;
    EXPECT_EQ(result, MAP_INFO_DAMAGED);
    EXPECT_EQ(IsMapInfoLoaded(), 0);
}

} // namespace test_map_info
