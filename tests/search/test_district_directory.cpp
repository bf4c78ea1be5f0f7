// The district directory on kit district files: records, centres and ancestors by code, the
// district at a point (counties before cities, holes, several outlines, edges, degenerate
// rings), damaged files read without a fault, and the sample card's real municipalities.
#include "search/district_directory.h"
#include "core/frame_state.h"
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

namespace test_district_directory {

// Builds a small province around one origin, turns it into district file bytes, lays them on a
// temporary map card and opens it, then compares what the lookups answer with codes worked out by
// hand. Lookups go by code, by point and by parent, and most tests must lay and open a card before
// asking. The damage test spoils the bytes between building and writing, so the reader meets them
// through the normal opening path. The listing tests lay a larger set with narrow names, and one
// of them also depends on the current screen, which is global state. The last test copies in the
// sample card's own files.
constexpr int32_t X = kVaduzX, Y = kVaduzY;

// The ring has four corners and does not repeat the first, so the last edge, from (x0, y1) back to
// (x0, y0), is implied.
std::vector<KitPoint> Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A province of two cities; the west city's county has a hole, the east city's first county
// two outlines, its second a ring of two points (no boundary at all).
std::vector<KitDistrict> Districts() {
    // Each entry gives code, parent code (0 at the top), name, level, centre and outlines. An
    // outline is a list of rings, the outer one first and then its holes. So 990101 has one
    // outline of two boxes, the second cut out of the first, while 990201 has two outlines of one
    // box each. The nesting of the braces is all that separates the two shapes.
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
    void Lay(const std::function<void(Bytes&)>& damage = nullptr, bool withFile = true,
             const std::vector<KitDistrict>& districts = Districts(),
             const std::map<uint32_t, KitSearchName>& narrow = {}) {
        // The damage works on the finished bytes, so it can overwrite offsets and counts that the
        // writer has already filled in. Without the file the bytes are still built but never added
        // to the card.
        Bytes file = KitDistrictFile(districts, narrow);
        if (damage) damage(file);
        WriteCard(nullptr, [&](std::vector<KitMapFile>& files) {
            if (withFile) files.push_back({"NAVIDIST.PXD", 10, file, 0});
        });
        // Opening comes last because the lookups read the card as it was written. The damage test
        // calls Lay in a loop, so each call must write and open again.
        Open();
    }
    // The code starts at -2, which is neither a district nor the -1 for "no district", so an
    // output left unwritten shows up. The call returns 0 even when the point lies in no district.
    // With the file missing it returns 205, so that test calls the function directly.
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
    // The child counts follow from the parent codes in Districts(): 990200 is named as parent by
    // 990201 and 990202, so it has 2, and 990101 by none, so it has 0.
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
    // A non-zero start value proves that a failed lookup clears the item and does not leave the
    // previous record in it.
    item.code = 7;
    EXPECT_EQ(GetDistrictRecord(990300, &item), 1);
    EXPECT_EQ(item.code, 0u); // cleared
    int32_t x = -1, y = -1;
    EXPECT_EQ(GetDistrictCentre(990101, &x, &y), 0);
    EXPECT_EQ(x, X - 80000);
    EXPECT_EQ(y, Y);
    // An unknown code returns 1 and sets both coordinates to 0, overwriting the centre found just
    // before.
    EXPECT_EQ(GetDistrictCentre(5, &x, &y), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    int32_t out = 0;
    EXPECT_EQ(FindDistrictAncestor(990101, 2, &out), 990100);
    EXPECT_EQ(out, 990100);
    // The output pointer may be null, since the ancestor's code is also the return value.
    EXPECT_EQ(FindDistrictAncestor(990101, 1, nullptr), 990000);
    // No district has level 255, so the search up from 990101 through 990100 and 990000 ends with
    // -1. A starting code that is not in the file gives -1 too.
    EXPECT_EQ(FindDistrictAncestor(990101, 255, nullptr), -1);
    EXPECT_EQ(FindDistrictAncestor(12345, 1, nullptr), -1);
    // 30000 is not among the laid districts, so the answer does not depend on finding a record.
    EXPECT_EQ(IsMunicipalityCode(30000), 1);
    EXPECT_EQ(IsMunicipalityCode(990000), 0);
}

// The kit's districts, a municipality with a city and a county with a town below it, and a
// county without a centre; narrow names inline and outside the records.
class DistrictLists : public DistrictDirectory {
public:
    void LayLists() {
        std::vector<KitDistrict> d = Districts();
        // These five have no outlines and can be reached by code or in lists, but not by a point.
        d.push_back({10000, 0, u"京城", 1, {X, Y}, {}});
        d.push_back({10100, 10000, u"京市", 2, {X, Y}, {}});
        d.push_back({10101, 10100, u"京县", 3, {X, Y}, {}});
        // A centre of (0, 0) counts as no centre, which is what the centre filter is tested with.
        d.push_back({10102, 10100, u"无心县", 3, {0, 0}, {}});
        // This level 4 child gives county 10101 a child of its own. The level filter and the
        // browse screen's rules both need such a case.
        d.push_back({10199, 10101, u"京镇", 4, {X, Y}, {}});
        // The flag chooses where the narrow name is stored: true puts it outside the record, false
        // inline. Districts not listed here have no narrow name to match.
        Lay(nullptr, true, d,
            {{990100, {"xishi", false}},
             {990200, {"dongshi", true}},
             {990101, {"yiqu", false}},
             {10000, {"jingcheng", false}}});
    }
    static std::vector<uint32_t> List(int32_t parent, const char16_t* keyword, int32_t mode,
                                      int32_t filter, int32_t capacity = 16,
                                      int32_t* result = nullptr) {
        // One item more than the capacity is allocated and marked with 0x5A5A, so a write just
        // past the end changes the mark.
        std::vector<SearchListItem> items(size_t(capacity) + 1);
        items.back().code = 0x5A5A;
        // The count goes in as the capacity and comes back as the number of items filled in.
        int32_t count = capacity;
        const int32_t rc =
            ListChildDistrictsInFile(parent, keyword, mode, filter, &count, items.data());
        if (result != nullptr) *result = rc;
        EXPECT_EQ(items.back().code, 0x5A5Au) << "written past the capacity";
        std::vector<uint32_t> codes;
        for (int32_t i = 0; i < count; ++i)
            codes.push_back(items[size_t(i)].code);
        return codes;
    }
};

// The expected codes are compared in order: by level first, then by code. That is why 10199, at
// level 4, comes after 990202 at level 3 although its code is smaller.
TEST_F(DistrictLists, ChildrenProvincesAndEveryDistrictByFilterAndKeyword) {
    LayLists();
    using V = std::vector<uint32_t>;
    // A parent of -1 asks for the provinces, -2 for every district and -3 for those without
    // children. Mode 2 matches the keyword against the wide names and mode 1 against the narrow
    // ones. Filter 1 keeps districts with a centre, 2 keeps levels 1 and 2, and 100 keeps levels 1
    // to 3, so 10199 drops out of 10101's list.
    struct Case {
        const char* what;
        int32_t parent;
        const char16_t* keyword;
        int32_t mode, filter;
        V codes;
    } cases[] = {
        {"a province's cities", 990000, nullptr, 2, 0, V{990100, 990200}},
        {"a city's counties", 990200, nullptr, 2, 0, V{990201, 990202}},
        {"a county without children", 990101, nullptr, 2, 0, V{}},
        {"the provinces", -1, nullptr, 2, 0, V{10000, 990000}},
        {"every district up to level 2", -2, nullptr, 2, 2,
         V{10000, 990000, 10100, 990100, 990200}},
        {"every district without children", -3, nullptr, 2, 0,
         V{10102, 990101, 990201, 990202, 10199}},
        {"levels 1..3 only", 10101, nullptr, 2, 100, V{}},
        {"with a centre", 10100, nullptr, 2, 1, V{10101}},
        {"names holding a character", -2, u"区", 2, 0, V{990101, 990201, 990202}},
        {"an inline narrow name", -2, u"shi", 1, 0, V{990100, 990200}},
        {"an outside narrow name", -2, u"dong", 1, 0, V{990200}},
        {"a wide keyword never matches a narrow name", -2, u"东", 1, 0, V{}},
    };
    for (const Case& c : cases) {
        int32_t rc = -1;
        EXPECT_EQ(List(c.parent, c.keyword, c.mode, c.filter, 16, &rc), c.codes) << c.what;
        EXPECT_EQ(rc, 0) << c.what;
    }
    int32_t rc = 0;
    // 990200 has two counties but there is room for one. The first is still delivered, and 208
    // tells the caller that the list was cut.
    EXPECT_EQ(List(990200, nullptr, 2, 0, 1, &rc), (V{990201}));
    EXPECT_EQ(rc, 208) << "a full list";
    EXPECT_EQ(List(990300, nullptr, 2, 0, 16, &rc), V{});
    EXPECT_EQ(rc, 1) << "a parent not in the file";
    // An unknown code answers 0, the same value that top districts carry as their parent code.
    EXPECT_EQ(GetDistrictParentCode(990201), 990200);
    EXPECT_EQ(GetDistrictParentCode(990300), 0);
}

TEST_F(DistrictLists, TheBrowseScreenKeepsTheMunicipalitiesAndDropsTheProvinces) {
    LayLists();
    std::vector<SearchListItem> items(16);
    int32_t count = 16;
    // The screen must be set before the call, because the same parent of -2 is filtered
    // differently on other screens.
    SetCurrentScreen(DISTRICT_BROWSE_SCREEN);
    // Of the eleven districts laid, three go: 990000 as a province, 10101 as a county with a
    // child, and 10102 for want of a centre. Eight remain.
    EXPECT_EQ(ListChildDistricts(-2, u"", &count, items.data()), 0);
    std::vector<uint32_t> codes;
    for (int32_t i = 0; i < count; ++i)
        codes.push_back(items[size_t(i)].code);
    // Every district with a centre, less the provinces but the municipality and the counties
    // with children.
    EXPECT_EQ(codes,
              (std::vector<uint32_t>{10000, 10100, 990100, 990200, 990101, 990201, 990202, 10199}));
    // The cities of a province: the first child is a city, so those with a centre.
    count = 16;
    // 10102 is included here although it has no centre, so the centre filter is not applied to
    // this parent.
    EXPECT_EQ(ListChildDistricts(10100, u"", &count, items.data()), 0);
    EXPECT_EQ(count, 2) << "the first child has children and is no city: all of them";
    // Elsewhere levels 1..3, and an ASCII text matches the narrow names.
    SetCurrentScreen(0);
    // The last call left 2 in the count, which would now be taken as the capacity.
    count = 16;
    // Only 10000 was given a narrow name holding "jing"; 10100 and 10101 share its first wide
    // character but have no narrow name.
    EXPECT_EQ(ListChildDistricts(-2, u"jing", &count, items.data()), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(items[0].code, 10000u);
}

// No card is laid, since the codes alone decide. A code ending in 0000 covers those with its first
// two digits, one ending in 00 those with its first four, and a code counts as its own descendant.
// Codes beginning with 85 are also split by the third digit: 851101 belongs to 851000 and not to
// 850000.
TEST_F(DistrictDirectory, DescendantsByTheDigitsOfTheCodes) {
    struct Case {
        int32_t a, b, result;
    } cases[] = {{320102, 320102, 1}, {320102, 320100, 1}, {320102, 320000, 1},
                 {320100, 320000, 1}, {320102, 320200, 0}, {320000, 320100, 0},
                 {330102, 320000, 0}, {850101, 850000, 1}, {851101, 850000, 0},
                 {851101, 851000, 1}, {851101, 851100, 1}, {851000, 850000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(IsDistrictDescendant(c.a, c.b), c.result) << c.a << " under " << c.b;
}

// Counties are preferred to cities. At X - 50000 the point falls in the hole, which spans X -
// 60000 to X - 40000, so 990101 does not hold it and 990100 answers. X + 45000, Y + 45000 lies
// right on the line between the two points of 990202's ring, yet that ring encloses nothing and
// city 990200 answers.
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
    // The rest of the card is laid as usual, so 205 stands for the missing district file, as
    // distinct from 1 for a code that an existing file does not hold.
    Lay(nullptr, false);
    int32_t code = 0;
    EXPECT_EQ(FindDistrictAtPoint(X, Y, &code), 205);
    EXPECT_EQ(code, -1);
    SearchListItem item;
    EXPECT_EQ(GetDistrictRecord(990000, &item), 205);
    // The count starts at 1 so that the reset to 0 can be seen; a caller looping over the count
    // then reads no items.
    int32_t count = 1;
    EXPECT_EQ(ListChildDistrictsInFile(-2, nullptr, 2, 0, &count, &item), 205);
    EXPECT_EQ(count, 0);
}

// Counts, offsets and sizes that leave the file or their tables: the record or boundary entry
// concerned counts as absent, the rest is read.
TEST_F(DistrictDirectory, DamagedFilesAreReadWithoutFault) {
    // This undamaged copy is used to find the offsets. They fit the bytes given to each damage
    // function because Lay builds its file from the same Districts().
    const Bytes good = KitDistrictFile(Districts());
    auto le32 = [](const Bytes& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    auto put32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // The words at 12 and 44 hold the file offsets of the index and the boundary table. An index
    // entry is 8 bytes, the code and then the record number.
    const uint32_t index = le32(good, 12), table = le32(good, 44);
    // The first boundary entry belongs to county 990101, as counties are stored before cities. Its
    // block offset is at table + 20 and its size at table + 24, and the offset counts from the
    // start of the file.
    const uint32_t block0 = le32(good, table + 20);
    // The two results show how far each kind of damage reaches. A spoiled index stops lookups by
    // code, but the point is still found. A spoiled block costs 990101 only its boundary, so its
    // city 990100 answers. A lost boundary table leaves the records readable and every point
    // without a district.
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
             // The loop runs up to the boundary table, which follows the index, and redirects the
             // one entry whose code is 990101 to record 4000, far beyond the six records.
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
        // The result is not compared, because it differs from case to case; the call only has to
        // return when parent records cannot be reached.
        FindDistrictAncestor(990101, 1, nullptr);
    }
}

// The sample card's districts are Liechtenstein's municipalities under its two electoral
// districts (CARD.districts.tsv names them): the map's default position, in the centre of Vaduz,
// lies in Vaduz, and the municipalities' centres (of their largest outlines' points) in them.
TEST_F(DistrictDirectory, TheSampleCardsMunicipalitiesHoldTheirPlaces) {
    const char* card = std::getenv("NAVI_SAMPLE_CARD");
    // An unset variable becomes an empty string here, since a std::string cannot be built from a
    // null pointer; the next line then skips the test.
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
        // The codes are keyed by the fifth column, the source name, which is how "Vaduz" is looked
        // up below.
        codes[source] = std::stoi(code);
        if (level == "3") counties.push_back(std::stoi(code));
    }
    ASSERT_EQ(counties.size(), 11u);
    // Lay is not used here: the real map and district files are copied over whatever the fixture
    // has at those paths. Without overwrite_existing, copy_file reports an error when the target
    // exists.
    for (const char* file : {"NAVIMAP.PXD", "NAVIDIST.PXD"})
        std::filesystem::copy_file(std::string(card) + "/" + file, Host(file),
                                   std::filesystem::copy_options::overwrite_existing);
    Open();
    int32_t x = 0, y = 0;
    ASSERT_EQ(GetMapDefaultPosition(&x, &y), 0);
    // A name missing from the list would give code 0 here, which does not match a district and so
    // fails the check.
    EXPECT_EQ(At(x, y), codes["Vaduz"]);
    // Eschen's and Gamprin's territories interlock: the centres of their outlines' points lie
    // in each other's; every other centre lies in its own municipality.
    int32_t own = 0;
    for (int32_t code : counties) {
        ASSERT_EQ(GetDistrictCentre(code, &x, &y), 0);
        const int32_t found = At(x, y);
        // The comparison adds 1 for a centre found in its own municipality and 0 otherwise.
        own += found == code;
        // A centre that falls in a neighbour must still lead up to 990000, so a point found in no
        // district fails here.
        EXPECT_EQ(FindDistrictAncestor(found, 1, nullptr), 990000) << code;
        EXPECT_EQ(FindDistrictAncestor(code, 1, nullptr), 990000);
    }
    // Of the eleven municipalities, the two interlocking ones may miss, which leaves at least
    // nine.
    EXPECT_GE(own, 9);
}

} // namespace test_district_directory
