// The district helpers of the search region and the district browse on a kit district file: the
// all row's text by parent (the special code 853000 and a parent the file lacks among them), the
// ancestors' test that keeps typed matches within a parent, and the level climb of the browse.
#include "hmi/screens/search/district_browse_screen.h"
#include "hmi/screens/search/search_item_list.h"
#include "hmi/screens/search/search_region_screen.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tools/mapkit/district_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace test_region_lists {

constexpr int32_t X = kVaduzX, Y = kVaduzY;

class RegionLists : public MapCardTest {
public:
    void SetUp() override {
        MapCardTest::SetUp();
        std::vector<KitDistrict> districts = {
            {990000, 0, u"深省", 1, {X, Y}, {}},      {990100, 990000, u"西市", 2, {X, Y}, {}},
            {990101, 990100, u"南区", 3, {X, Y}, {}}, {990102, 990100, u"北区", 3, {X, Y}, {}},
            {990200, 990000, u"东市", 2, {X, Y}, {}}, {990201, 990200, u"中区", 3, {X, Y}, {}},
        };
        std::map<uint32_t, KitSearchName> names;
        AddSearchScreenFixtureDistricts(&districts, &names, X, Y);
        WriteCard(nullptr, [&](std::vector<KitMapFile>& files) {
            files.push_back({"NAVIDIST.PXD", 10, KitDistrictFile(districts, names), 0});
        });
        Open();
    }
    static SearchListItem Item(int32_t code) {
        SearchListItem item{};
        EXPECT_EQ(GetDistrictRecord(code, &item), 0) << code;
        return item;
    }
};

TEST_F(RegionLists, TheAllRowNamesTheParentsKind) {
    const struct {
        int32_t parent;
        const char16_t* text;
    } cases[] = {
        {990000, u"全省"}, {990100, u"全市"},
        {990101, u"全区"}, {853000, u"全区"}, // the special code, whatever its name
        {10000, u"全市"},  {123456, u"全部"}, // a parent the file lacks
        {0, u"全部"},
    };
    for (const auto& c : cases) {
        char16_t out[3] = {};
        RegionAllRowText(c.parent, out);
        EXPECT_EQ(std::u16string(out), std::u16string(c.text)) << c.parent;
    }
}

TEST_F(RegionLists, MatchesAreKeptWithinTheParentByTheirAncestors) {
    const struct {
        int32_t item, district, within;
    } cases[] = {
        {990101, 990100, 1},                      // the parent
        {990101, 990000, 1},                      // the province above it
        {990201, 990100, 0},                      // another city's county
        {990100, 990000, 1}, {990100, 990100, 0}, // a district is not within itself
        {990000, 990000, 0}, {853001, 853000, 1}, {853001, 990000, 0},
    };
    for (const auto& c : cases) {
        const SearchListItem item = Item(c.item);
        EXPECT_EQ(IsWithinDistrict(&item, c.district), c.within) << c.item << " in " << c.district;
    }
    EXPECT_EQ(GetParentDistrict(990101), 990100);
    EXPECT_EQ(GetParentDistrict(990000), 0);
    EXPECT_EQ(GetParentDistrict(4242), 0) << "not in the file";
}

TEST_F(RegionLists, TheBrowseClimbsLevelByLevelToTheParentsLevel) {
    const struct {
        int32_t item, parent, below;
    } cases[] = {
        {990101, 990100, 1}, {990101, 990000, 1},
        {990201, 990100, 0}, {990100, 990101, 0}, // a level above the parent's
        {990100, 990100, 1},                      // the parent's own level: itself
    };
    for (const auto& c : cases) {
        const SearchListItem item = Item(c.item), parent = Item(c.parent);
        EXPECT_EQ(IsItemBelowParent(&item, &parent), c.below) << c.item << " below " << c.parent;
    }
}

} // namespace test_region_lists
