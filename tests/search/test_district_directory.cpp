// The district directory on kit district files: records, centres and ancestors by code, the
// district at a point (counties before cities, holes, several outlines, edges, degenerate
// rings), damaged files read without a fault, and the sample card's real municipalities.
#include "search/district_directory.h"
#include "tests/build_paths.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tools/mapkit/district_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t X = kVaduzX, Y = kVaduzY;

std::vector<KitPoint> Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A province of two cities; the west city's county has a hole, the east city's first county
// two outlines, its second a ring of two points (no boundary at all).
std::vector<KitDistrict> Districts() {
    return {
        {990000, 0, u"深省", 1, {X, Y}, {{Box(X - 100000, Y - 100000, X + 100000, Y + 100000)}}},
        {990100,
         990000,
         u"西市",
         2,
         {X - 50000, Y},
         {{Box(X - 100000, Y - 100000, X, Y + 100000)}}},
        {990200,
         990000,
         u"东市",
         2,
         {X + 50000, Y},
         {{Box(X, Y - 100000, X + 100000, Y + 100000)}}},
        {990101,
         990100,
         u"一区",
         3,
         {X - 80000, Y},
         {{Box(X - 90000, Y - 50000, X - 10000, Y + 50000),
           Box(X - 60000, Y - 10000, X - 40000, Y + 10000)}}},
        {990201,
         990200,
         u"二区",
         3,
         {X + 20000, Y},
         {{Box(X + 10000, Y - 10000, X + 30000, Y + 10000)},
          {Box(X + 60000, Y - 10000, X + 80000, Y + 10000)}}},
        {990202,
         990200,
         u"三区",
         3,
         {X + 50000, Y + 50000},
         {{{{X + 40000, Y + 40000}, {X + 60000, Y + 60000}}}}},
    };
}

class DistrictDirectory : public MapCardTest {
public:
    // The card with the district file (edited as given) in the map directory's slot.
    void Lay(const std::function<void(Bytes&)>& damage = nullptr, bool withFile = true) {
        Bytes file = KitDistrictFile(Districts());
        if (damage) damage(file);
        WriteCard(nullptr, [&](std::vector<KitMapFile>& files) {
            if (withFile) files.push_back({"NAVIDIST.PXD", 10, file, 0});
        });
        Open();
    }
    static int32_t At(int32_t x, int32_t y) {
        int32_t code = -2;
        EXPECT_EQ(FindDistrictAtPoint(x, y, &code), 0);
        return code;
    }
};

TEST_F(DistrictDirectory, RecordsCentresAndAncestors) {
    Lay();
    struct Case {
        int32_t code;
        std::u16string name;
        uint16_t level;
        uint32_t parent;
        int16_t children;
    } cases[] = {{990000, u"深省", 1, 0, 2},
                 {990100, u"西市", 2, 990000, 1},
                 {990200, u"东市", 2, 990000, 2},
                 {990101, u"一区", 3, 990100, 0},
                 {990202, u"三区", 3, 990200, 0}};
    for (const Case& c : cases) {
        SearchListItem item;
        ASSERT_EQ(GetDistrictRecord(c.code, &item), 0) << c.code;
        EXPECT_EQ(item.code, uint32_t(c.code));
        EXPECT_EQ(std::u16string(item.name), c.name);
        EXPECT_EQ(item.level, c.level);
        EXPECT_EQ(item.parentCode, c.parent);
        EXPECT_EQ(item.childCount, c.children);
        EXPECT_EQ(item.zero, 0u);
    }
    SearchListItem item;
    item.code = 7;
    EXPECT_EQ(GetDistrictRecord(990300, &item), 1);
    EXPECT_EQ(item.code, 0u); // cleared
    int32_t x = -1, y = -1;
    EXPECT_EQ(GetDistrictCentre(990101, &x, &y), 0);
    EXPECT_EQ(x, X - 80000);
    EXPECT_EQ(y, Y);
    EXPECT_EQ(GetDistrictCentre(5, &x, &y), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    int32_t out = 0;
    EXPECT_EQ(FindDistrictAncestor(990101, 2, &out), 990100);
    EXPECT_EQ(out, 990100);
    EXPECT_EQ(FindDistrictAncestor(990101, 1, nullptr), 990000);
    EXPECT_EQ(FindDistrictAncestor(990101, 255, nullptr), -1);
    EXPECT_EQ(FindDistrictAncestor(12345, 1, nullptr), -1);
    EXPECT_EQ(IsMunicipalityCode(30000), 1);
    EXPECT_EQ(IsMunicipalityCode(990000), 0);
}

TEST_F(DistrictDirectory, TheSmallestDistrictHoldingThePoint) {
    Lay();
    struct Case {
        int32_t x, y, code;
        const char* what;
    } cases[] = {
        {X - 80000, Y, 990101, "inside a county"},
        {X - 50000, Y, 990100, "in the county's hole: its city"},
        {X - 90000, Y, 990101, "on the county's west edge"},
        {X + 20000, Y, 990201, "the county's first outline"},
        {X + 70000, Y, 990201, "its second outline"},
        {X + 45000, Y + 45000, 990200, "a county of one two-point ring holds nothing"},
        {X + 95000, Y - 95000, 990200, "a city"},
        {X + 200000, Y, -1, "outside every district"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(At(c.x, c.y), c.code) << c.what;
}

TEST_F(DistrictDirectory, WithoutTheFileNothingIsFound) {
    Lay(nullptr, false);
    int32_t code = 0;
    EXPECT_EQ(FindDistrictAtPoint(X, Y, &code), 205);
    EXPECT_EQ(code, -1);
    SearchListItem item;
    EXPECT_EQ(GetDistrictRecord(990000, &item), 205);
}

// Counts, offsets and sizes that leave the file or their tables: the record or boundary entry
// concerned counts as absent, the rest is read.
TEST_F(DistrictDirectory, DamagedFilesAreReadWithoutFault) {
    const Bytes good = KitDistrictFile(Districts());
    auto le32 = [](const Bytes& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    auto put32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    const uint32_t index = le32(good, 12), table = le32(good, 44);
    const uint32_t block0 = le32(good, table + 20);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int32_t record; // GetDistrictRecord(990101)
        int32_t at;     // the district at (X - 80000, Y)
    } cases[] = {
        {"a record count past the file", [](Bytes& b) { b[8] = 0xFF, b[9] = 0x7F; }, 1, 990101},
        {"an index size other than 8 N", [&](Bytes& b) { put32(b, 16, 7); }, 1, 990101},
        {"an index entry past the records",
         [&](Bytes& b) {
             for (size_t at = index; at < table; at += 8)
                 if (le32(b, at) == 990101) put32(b, at + 4, 4000);
         },
         1, 990101},
        {"a boundary table past the file", [&](Bytes& b) { put32(b, 44, 1u << 30); }, 0, -1},
        {"a block past the file", [&](Bytes& b) { put32(b, table + 20, 1u << 30); }, 0, 990100},
        {"17 rings", [&](Bytes& b) { b[block0 + 2] = 17; }, 0, 990100},
        {"a ring past its block", [&](Bytes& b) { b[block0 + 8] = 0xFF, b[block0 + 9] = 0x7F; }, 0,
         990100},
        {"a block larger than the buffer ends the search",
         [&](Bytes& b) { put32(b, table + 24, 30000); }, 0, -1},
        {"a file cut after its header", [](Bytes& b) { b.resize(60); }, 1, -1},
    };
    for (const Case& c : cases) {
        Lay(c.damage);
        SearchListItem item;
        EXPECT_EQ(GetDistrictRecord(990101, &item), c.record) << c.what;
        EXPECT_EQ(At(X - 80000, Y), c.at) << c.what;
        FindDistrictAncestor(990101, 1, nullptr);
    }
}

// The sample card's districts are Liechtenstein's municipalities under its two electoral
// districts (CARD.districts.tsv names them): the map's default position, in the centre of Vaduz,
// lies in Vaduz, and the municipalities' centres (of their largest outlines' points) in them.
TEST_F(DistrictDirectory, TheSampleCardsMunicipalitiesHoldTheirPlaces) {
    const char* card = std::getenv("NAVI_SAMPLE_CARD");
    std::ifstream list(std::string(card != nullptr ? card : "") + ".districts.tsv");
    if (card == nullptr || !list) GTEST_SKIP() << "the sample card has no map";
    std::map<std::string, int32_t> codes;
    std::vector<int32_t> counties;
    for (std::string line; std::getline(list, line);) {
        std::stringstream row(line);
        std::string code, parent, level, name, source;
        std::getline(row, code, '\t');
        std::getline(row, parent, '\t');
        std::getline(row, level, '\t');
        std::getline(row, name, '\t');
        std::getline(row, source, '\t');
        codes[source] = std::stoi(code);
        if (level == "3") counties.push_back(std::stoi(code));
    }
    ASSERT_EQ(counties.size(), 11u);
    for (const char* file : {"NAVIMAP.PXD", "NAVIDIST.PXD"})
        std::filesystem::copy_file(std::string(card) + "/" + file, Host(file),
                                   std::filesystem::copy_options::overwrite_existing);
    Open();
    int32_t x = 0, y = 0;
    ASSERT_EQ(GetMapDefaultPosition(&x, &y), 0);
    EXPECT_EQ(At(x, y), codes["Vaduz"]);
    // Eschen's and Gamprin's territories interlock: the centres of their outlines' points lie
    // in each other's; every other centre lies in its own municipality.
    int32_t own = 0;
    for (int32_t code : counties) {
        ASSERT_EQ(GetDistrictCentre(code, &x, &y), 0);
        const int32_t found = At(x, y);
        own += found == code;
        EXPECT_EQ(FindDistrictAncestor(found, 1, nullptr), 990000) << code;
        EXPECT_EQ(FindDistrictAncestor(code, 1, nullptr), 990000);
    }
    EXPECT_GE(own, 9);
}

} // namespace
