// The district path at a position on a kit district file: county, city and province names,
// the special codes whose districts have no province, and the one-entry cache of 67 m.
#include "hmi/place_descriptions.h"
#include "mapdb/geom_int.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tools/mapkit/district_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_place_descriptions {

constexpr int32_t X = kVaduzX, Y = kVaduzY;

std::vector<KitPoint> Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

class DistrictPath : public MapCardTest {
public:
    void SetUp() override {
        MapCardTest::SetUp();
        ResetDistrictPathCache();
        // Two counties of one city of one province, south and north of Y; west of them a
        // district directly below the municipality 10000.
        const std::vector<KitDistrict> districts = {
            {990000, 0, u"深省", 1, {X, Y}, {}},
            {990100, 990000, u"西市", 2, {X, Y}, {}},
            {990101,
             990100,
             u"南区",
             3,
             {X, Y - 5000},
             {{Box(X - 10000, Y - 10000, X + 10000, Y)}}},
            {990102,
             990100,
             u"北区",
             3,
             {X, Y + 5000},
             {{Box(X - 10000, Y, X + 10000, Y + 10000)}}},
            {10000, 0, u"北京市", 1, {X - 30000, Y}, {}},
            {10101,
             10000,
             u"东城区",
             2,
             {X - 30000, Y},
             {{Box(X - 40000, Y - 10000, X - 20000, Y + 10000)}}},
        };
        WriteCard(nullptr, [&](std::vector<KitMapFile>& files) {
            files.push_back({"NAVIDIST.PXD", 10, KitDistrictFile(districts), 0});
        });
        Open();
    }
    void TearDown() override {
        ResetDistrictPathCache();
        MapCardTest::TearDown();
    }
    struct Path {
        int32_t code, levels;
        std::u16string province, city, district;
    };
    static Path At(int32_t x, int32_t y) {
        char16_t names[3][DISTRICT_PATH_NAME_CHARS] = {};
        Path p{};
        p.code = DistrictPathAtPoint(x, y, names[0], names[1], names[2], &p.levels);
        p.province = names[0];
        p.city = names[1];
        p.district = names[2];
        return p;
    }
};

TEST_F(DistrictPath, NamesProvinceFirstAndNoProvinceBelowASpecialCode) {
    Path p = At(X, Y - 5000);
    EXPECT_EQ(p.code, 990101);
    EXPECT_EQ(p.levels, 3);
    EXPECT_EQ(p.province, u"深省");
    EXPECT_EQ(p.city, u"西市");
    EXPECT_EQ(p.district, u"南区");
    p = At(X - 30000, Y);
    EXPECT_EQ(p.code, 10101);
    EXPECT_EQ(p.levels, 3);
    EXPECT_EQ(p.province, u"");
    EXPECT_EQ(p.city, u"北京市");
    EXPECT_EQ(p.district, u"东城区");
    p = At(X + 300000, Y);
    EXPECT_EQ(p.code, -1);
    EXPECT_EQ(p.levels, 0);
    EXPECT_EQ(p.district, u"");
}

// A point 50 m from the one asked before gives the cached answer, though it lies in the next
// county; 70 m away the district is looked up again.
TEST_F(DistrictPath, TheCacheHoldsWithin67Metres) {
    const int32_t y0 = Y - 200;
    int32_t fifty = y0, seventy = y0;
    while (DistanceMetres(X, y0, X, fifty) < 50)
        ++fifty;
    while (DistanceMetres(X, y0, X, seventy) < 70)
        ++seventy;
    ASSERT_GT(fifty, Y); // both across the border, in the north county
    EXPECT_EQ(At(X, y0).code, 990101);
    EXPECT_EQ(At(X, fifty).code, 990101);
    EXPECT_EQ(At(X, fifty).district, u"南区");
    EXPECT_EQ(At(X, seventy).code, 990102);
    EXPECT_EQ(At(X, seventy).district, u"北区");
}

} // namespace test_place_descriptions
