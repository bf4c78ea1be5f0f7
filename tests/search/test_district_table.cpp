// The district table's name searches (by parent, keyword, level, with exclusions), its ancestors
// and descendants, every damage one at a time read as not found, the province list by the
// search data's masks, and the district file's further questions: a name, the codes under a
// code, the districts near a point, boxes and outlines.
#include "search/district_table.h"

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "mapdb/map_instance.h"
#include "platform/le_bytes.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tools/mapkit/district_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_district_table {

// The test's coordinates are offsets from this one point, so a box can be checked by its offsets
// alone.
constexpr int32_t X = kVaduzX, Y = kVaduzY;

// The corners run round the rectangle and the first is not repeated at the end. The outline tests
// count on this: four corners given here come back as five points.
std::vector<KitPoint> Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Two provinces; the first's west city has twelve counties (the last two without boundaries),
// its east city one county with two outlines; the municipality 10000 with one city and county.
std::vector<KitDistrict> Districts() {
    // Each row gives code, parent code, name, level, centre and outlines. An outline is a list of
    // rings, so 990201 has two outlines of one ring each, not one outline with a hole. 990100 has
    // none of its own, which the bounds and near-point cases need.
    std::vector<KitDistrict> d = {
        {10000, 0, u"京城", 1, {X, Y + 300000}, {}},
        {990000, 0, u"深省", 1, {X, Y}, {{Box(X - 100000, Y - 100000, X + 100000, Y + 100000)}}},
        {10100, 10000, u"京市", 2, {X, Y + 300000}, {}},
        {10101, 10100, u"京县", 3, {X, Y + 300000}, {}},
        {990100, 990000, u"西市", 2, {X - 50000, Y}, {}},
        {990200, 990000, u"东市", 2, {X + 50000, Y}, {{Box(X, Y - 100000, X + 100000, Y)}}},
        {990201,
         990200,
         u"东区",
         3,
         {X + 20000, Y},
         {{Box(X + 10000, Y - 50000, X + 30000, Y - 10000)},
          {Box(X + 60000, Y - 50000, X + 80000, Y - 10000)}}},
    };
    // Odd k gives 西单 and even k 西双, so a keyword can pick half of the counties. The added
    // character is the k-th code point after 〇, there to tell the names apart and not a numeral.
    for (int32_t k = 1; k <= 12; ++k) {
        // The boxes start 8000 apart and are 7000 wide, which leaves a gap of 1000 between
        // neighbours. County 1 covers X - 100000 to X - 93000 and county 2 starts at X - 92000.
        // The near-point case between two counties stands in that gap.
        const int32_t x0 = X - 100000 + 8000 * (k - 1);
        d.push_back({uint32_t(990100 + k),
                     990100,
                     k % 2 == 0 ? u"西双" + std::u16string(1, char16_t(u'〇' + k)) + u"区"
                                : u"西单" + std::u16string(1, char16_t(u'〇' + k)) + u"区",
                     3,
                     {x0 + 4000, Y},
                     k <= 10 ? std::vector<std::vector<std::vector<KitPoint>>>{{Box(
                                   x0, Y - 10000, x0 + 7000, Y + 10000)}}
                             : std::vector<std::vector<std::vector<KitPoint>>>{}});
    }
    return d;
}

// The flag picks where the narrow name is stored: false inside the record, true outside it. DS is
// the one outside name, and both the search cases and the damage cases need one of each. The
// twelve western counties have no entry, so a narrow keyword must find nothing among them.
std::map<uint32_t, KitSearchName> Narrow() {
    return {{10000, {"JC", false}},
            {990000, {"SS", false}},
            {990100, {"XS", false}},
            {990200, {"DS", true}},
            {990201, {"DQ", false}}};
}

class DistrictTable : public MapCardTest {
public:
    void SetUp() override {
        MapCardTest::SetUp();
        settings_ = std::make_unique<MainSettings>();
        // The global borrows the fixture's object. TearDown sets it back to null before the
        // fixture, and settings_ with it, is destroyed.
        g_MainSettings = settings_.get();
    }
    void TearDown() override {
        g_MainSettings = nullptr;
        MapCardTest::TearDown();
    }
    // The card with the district file and the district table (edited as given, or none).
    void Lay(const std::function<void(Bytes&)>& damage = nullptr, bool withTable = true) {
        // The damage is done to the bytes in memory before the card is written. The district file
        // on the same card is built separately and stays whole, so a wrong answer can be traced to
        // the table.
        Bytes table = KitDistrictTable(Districts(), Narrow());
        if (damage) damage(table);
        WriteCard(nullptr, [&](std::vector<KitMapFile>& files) {
            files.push_back({"NAVIDIST.PXD", 10, KitDistrictFile(Districts(), Narrow()), 0});
            if (withTable) files.push_back({"NAVIDTAB.PXD", KIT_DISTRICT_TABLE_ROLE, table, 0});
        });
        Open();
    }
    // The codes of a search, and its result.
    static std::vector<uint32_t> Codes(const std::function<int32_t(int32_t*, SearchListItem*)>& run,
                                       int32_t capacity = 32, int32_t* result = nullptr) {
        // One item more than the capacity is allocated and marked with 0x5A5A. A search that
        // writes one row too many changes the mark, and the check after the call reports it.
        std::vector<SearchListItem> items(size_t(capacity) + 1);
        items.back().code = 0x5A5A;
        // The count goes in as the room in the list and comes back as the number of rows written.
        // The default of 32 is more than the 19 districts, so a full list has to be asked for with
        // a smaller capacity.
        int32_t count = capacity;
        const int32_t rc = run(&count, items.data());
        if (result != nullptr) *result = rc;
        EXPECT_EQ(items.back().code, 0x5A5Au) << "written past the capacity";
        std::vector<uint32_t> codes;
        for (int32_t i = 0; i < count; ++i)
            codes.push_back(items[size_t(i)].code);
        return codes;
    }
    static std::vector<uint32_t> ByKeyword(int32_t parent, const void* keyword, int32_t mode,
                                           int32_t exclude = 0, int32_t* result = nullptr,
                                           int32_t capacity = 32) {
        return Codes(
            [&](int32_t* count, SearchListItem* items) {
                return SearchDistrictsByKeyword(parent, keyword, mode, exclude, count, items);
            },
            capacity, result);
    }
    // Record i of the table, its bytes' offset.
    static uint32_t RecordAt(const Bytes& t, int32_t i) {
        // The 32-bit value at offset 4 is where the records begin. Record 0 is the root, so record
        // 1 lies one record size after that start and holds the first district.
        return GetLe32(t.data() + 4) + DISTRICT_RECORD_BYTES * uint32_t(i);
    }
    static int32_t IndexOf(const Bytes& t, uint32_t code) {
        // The count at offset 8 leaves out the root, hence the loop from 1 up to and including it.
        // The scan reads the records themselves and not the code index. A code that is absent
        // gives -1, which must not be passed on to RecordAt.
        for (int32_t i = 1; i <= GetLeI16(t.data() + 8); ++i)
            if (GetLe32(t.data() + RecordAt(t, i)) == code) return i;
        return -1;
    }
    std::unique_ptr<MainSettings> settings_;
};

using V = std::vector<uint32_t>;
const V kWestCounties = {990101, 990102, 990103, 990104, 990105, 990106,
                         990107, 990108, 990109, 990110, 990111, 990112};

TEST_F(DistrictTable, SearchesByParentKeywordAndLevel) {
    Lay();
    struct Case {
        const char* what;
        // A code asks for that district's direct children. As the rows use them, -1 asks for the
        // top level, -2 for every district and -3 for those without children. So 东 under -3 finds
        // the county 990201 but not the city 990200, which has a child.
        int32_t parent;
        // Untyped because mode decides how it is read: 1 as narrow text, 2 as UTF-16. A text and a
        // mode that do not belong together would be read at the wrong width.
        const void* keyword;
        int32_t mode;
        V codes;
    } cases[] = {
        {"the provinces", -1, nullptr, 2, V{10000, 990000}},
        {"a city's counties", 990200, nullptr, 2, V{990201}},
        {"every district holding 市", -2, u"市", 2, V{10100, 990100, 990200}},
        {"districts without children holding 东", -3, u"东", 2, V{990201}},
        {"parent 0 lists nothing", 0, nullptr, 2, V{}},
        {"an inline narrow name", -2, "XS", 1, V{990100}},
        {"an outside narrow name", -2, "DS", 1, V{990200}},
        {"a narrow keyword matches no name without a narrow one", 990100, "X", 1, V{}},
        {"a keyword within a name", 990100, u"双", 2,
         V{990102, 990104, 990106, 990108, 990110, 990112}},
    };
    for (const Case& c : cases) {
        int32_t rc = -1;
        EXPECT_EQ(ByKeyword(c.parent, c.keyword, c.mode, 0, &rc), c.codes) << c.what;
        EXPECT_EQ(rc, 0) << c.what;
    }
    int32_t rc = 0;
    // The list is filled with the first ten children in code order and stays usable. Code 208 says
    // that it was cut short.
    EXPECT_EQ(ByKeyword(990100, nullptr, 2, 0, &rc, 10),
              V(kWestCounties.begin(), kWestCounties.begin() + 10));
    EXPECT_EQ(rc, 208) << "twelve children in a list of ten";
    EXPECT_EQ(ByKeyword(990300, nullptr, 2, 0, &rc), V{});
    EXPECT_EQ(rc, 1) << "a parent not in the table";

    // A typed text: ASCII narrow, any other as names.
    EXPECT_EQ(Codes([](int32_t* n, SearchListItem* i) {
                  return SearchDistrictNames(-2, u"JC", 0, n, i);
              }),
              V{10000});
    // 990201 also holds 东 but is a grandchild of 990000, so a parent's search does not go below
    // its direct children.
    EXPECT_EQ(Codes([](int32_t* n, SearchListItem* i) {
                  return SearchDistrictNames(990000, u"东", 0, n, i);
              }),
              V{990200});
    // Levels stand together: the search ends at the first record past the level's.
    EXPECT_EQ(Codes([](int32_t* n, SearchListItem* i) {
                  return SearchDistrictsOfLevel(2, u"", 2, n, i);
              }),
              (V{10100, 990100, 990200}));
    EXPECT_EQ(Codes([](int32_t* n, SearchListItem* i) {
                  return SearchLevelDistrictNames(3, u"单", 0, n, i);
              }),
              (V{990101, 990103, 990105, 990107, 990109, 990111}));
    // SS is ASCII and is compared with the narrow names, of which 990000 has this one. The search
    // for 单 above went to the names proper.
    EXPECT_EQ(Codes([](int32_t* n, SearchListItem* i) {
                  return SearchLevelDistrictNames(1, u"SS", 0, n, i);
              }),
              V{990000});
}

TEST_F(DistrictTable, ExclusionFlagsLeaveDistrictsOut) {
    // Builds a damage step that sets one of the two 16-bit flags in a record, at offset 116 or
    // 118. The ASSERT inside leaves just this inner function when the code is missing, so the test
    // itself would go on.
    const auto flag = [](uint32_t code, int32_t which) {
        return [=](Bytes& t) {
            const int32_t i = IndexOf(t, code);
            ASSERT_GT(i, 0);
            PutLe16(t.data() + RecordAt(t, i) + (which == 1 ? 116 : 118), 1);
        };
    };
    // The two flags are put on different counties, so each exclusion value can be seen to drop its
    // own county and keep the other.
    Lay([&](Bytes& t) {
        flag(990101, 1)(t);
        flag(990102, 2)(t);
    });
    // With exclusion 0 both flags are ignored and all twelve counties are listed.
    const V all = ByKeyword(990100, nullptr, 2, 0);
    EXPECT_EQ(all, kWestCounties);
    V withoutFirst(kWestCounties.begin() + 1, kWestCounties.end());
    EXPECT_EQ(ByKeyword(990100, nullptr, 2, 1), withoutFirst);
    V withoutSecond = kWestCounties;
    withoutSecond.erase(withoutSecond.begin() + 1);
    EXPECT_EQ(ByKeyword(990100, nullptr, 2, 2), withoutSecond);
}

TEST_F(DistrictTable, RecordsAncestorsAndDescendants) {
    Lay();
    SearchListItem item;
    ASSERT_EQ(GetDistrictTableRecord(1, &item), 0);
    EXPECT_EQ(item.code, 10000u);
    EXPECT_EQ(item.level, 1);
    EXPECT_EQ(std::u16string(item.name), u"京城");
    const int32_t n = int32_t(Districts().size());
    EXPECT_EQ(GetDistrictTableRecord(n, &item), 0);
    // n is the count of districts and also the last valid index, because record 0 is the root. One
    // past it gives 1 and clears the item, so the district read just before does not linger in it.
    EXPECT_EQ(GetDistrictTableRecord(n + 1, &item), 1);
    EXPECT_EQ(item.code, 0u) << "cleared";
    EXPECT_EQ(GetDistrictTableRecord(0, &item), 1) << "the root is no district";
    EXPECT_EQ(FindDistrictAncestorInTable(990201, 1, nullptr), 990000);
    EXPECT_EQ(FindDistrictAncestorInTable(990201, 2, nullptr), 990200);
    // A district that already stands at the level asked for has no ancestor there and gives 0. A
    // code the table does not know gives -1, so callers can tell the two apart.
    EXPECT_EQ(FindDistrictAncestorInTable(990000, 1, nullptr), 0);
    EXPECT_EQ(FindDistrictAncestorInTable(12345, 1, nullptr), -1);
    int32_t codes[32];
    int32_t count = 32;
    EXPECT_EQ(ListDescendantsInTable(990200, &count, codes), 0);
    // The list starts with the district asked for and goes on with those below it.
    EXPECT_EQ(V(codes, codes + count), (V{990200, 990201}));
    count = 5;
    // 990000 has 16 entries: itself, two cities and thirteen counties. With room for five the call
    // gives 208 and the count stays at the five written.
    EXPECT_EQ(ListDescendantsInTable(990000, &count, codes), 208);
    EXPECT_EQ(count, 5);
    count = 32;
    EXPECT_EQ(ListDescendantsInTable(990300, &count, codes), 1);
    // A district counts as its own descendant, in line with the lists above, which include the
    // district asked for.
    EXPECT_EQ(IsDescendantInTable(1, 1), 1);
}

// One fault at a time: what it touches reads as not found, the rest as before.
TEST_F(DistrictTable, ADamagedTableAnswersNotFound) {
    const Bytes good = KitDistrictTable(Districts(), Narrow());
    // Offsets are taken from an undamaged table built from the same input as the one Lay writes,
    // so they fit the copy that a damage step receives.
    const uint32_t east = RecordAt(good, IndexOf(good, 990200));
    const uint32_t county = RecordAt(good, IndexOf(good, 990201));
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        // 0 means the record was read, 1 that this one record is not usable and 211 that the table
        // as a whole was refused.
        int32_t record;   // GetDistrictTableRecord of 990201's record
        // A refused table gives 205 here, the same as a missing one. A single bad record still
        // gives 0, since the search passes over it and lists the others.
        int32_t search;   // SearchDistrictsByKeyword(-2, u"东", 2)
        V found;          // its codes
        // The walk needs the record of 990201, the code index entry that leads to it and the
        // record of its parent 990200. Each fault breaks one of these, so the answer is -1 even in
        // rows where 990201 itself still reads.
        int32_t ancestor; // FindDistrictAncestorInTable(990201, 1)
    } cases[] = {
        {"a record size other than 124", [](Bytes& t) { PutLe16(t.data() + 10, 123); }, 211, 205,
         V{}, -1},
        {"a record count past the table", [](Bytes& t) { PutLe16(t.data() + 8, 0x7000); }, 211, 205,
         V{}, -1},
        {"a code index past the table", [](Bytes& t) { PutLe32(t.data() + 12, 1u << 30); }, 211,
         205, V{}, -1},
        {"a table cut inside its records", [](Bytes& t) { t.resize(400); }, 211, 205, V{}, -1},
        {"a name without its terminator",
         [&](Bytes& t) {
             // The name field is 32 UTF-16 units from offset 8, and all of them are filled. The
             // text still holds 东, so a reader that stopped at the field's end would match it; the
             // expected list shows that the record is dropped.
             for (uint32_t k = 0; k < 32; ++k)
                 PutLe16(t.data() + county + 8 + 2 * k, u'东');
         },
         1, 0, V{990200}, -1},
        {"an outside narrow name past the table",
         [&](Bytes& t) { PutLe32(t.data() + east + 88, uint32_t(t.size())); }, 0, 0, V{990201}, -1},
        {"an inline narrow name without its terminator",
         [&](Bytes& t) {
             // An inline narrow name shares the 64-byte name field, and the value at offset 78
             // says where in it the text starts. If that were 6, the remaining 58 bytes would be
             // filled. The wide name in front stays whole, yet the record is refused.
             std::memset(t.data() + county + 8 + GetLe16(t.data() + county + 78), 'Q',
                         64 - GetLe16(t.data() + county + 78));
         },
         1, 0, V{990200}, -1},
        {"a parent index past the table",
         [&](Bytes& t) { PutLe16(t.data() + county + 104, 0x7000); }, 1, 0, V{990200}, -1},
        {"children past the table", [&](Bytes& t) { PutLe16(t.data() + east + 106, 0x7000); }, 0, 0,
         V{990201}, -1},
        {"a code index entry past the records",
         [&](Bytes& t) {
             // The index is made of 8-byte entries, a code followed by its record number. Record
             // 4000 does not exist. The keyword search goes through the records and still finds
             // 990201, while the ancestor question looks the code up and fails.
             const uint32_t index = GetLe32(t.data() + 12);
             for (uint32_t at = index; at + 8 <= t.size(); at += 8)
                 if (GetLe32(t.data() + at) == 990201) PutLe32(t.data() + at + 4, 4000);
         },
         0, 0, V{990200, 990201}, -1},
    };
    for (const Case& c : cases) {
        Lay(c.damage);
        SearchListItem item;
        // The index is looked up in the good table because the damaged one may be cut short, and
        // reading it here could run past its end.
        const int32_t index = IndexOf(good, 990201);
        EXPECT_EQ(GetDistrictTableRecord(index, &item), c.record) << c.what;
        int32_t rc = -1;
        EXPECT_EQ(ByKeyword(-2, u"东", 2, 0, &rc), c.found) << c.what;
        EXPECT_EQ(rc, c.search) << c.what;
        EXPECT_EQ(FindDistrictAncestorInTable(990201, 1, nullptr), c.ancestor) << c.what;
        // The rest of the lists read without a fault.
        ByKeyword(990200, nullptr, 2);
        // The results are dropped on purpose: the calls have to end without reading or writing out
        // of bounds. The narrow keyword brings in 990201, which has no children and whose narrow
        // name DQ one of the faults overwrites.
        ByKeyword(-3, "D", 1);
        int32_t codes[40], count = 40;
        ListDescendantsInTable(990000, &count, codes);
    }
    // The district file is still on the card here, so 205 also shows that these calls do not fall
    // back on it.
    Lay(nullptr, false);
    SearchListItem item;
    EXPECT_EQ(GetDistrictTableRecord(1, &item), 205) << "no table";
    int32_t rc = -1;
    EXPECT_EQ(ByKeyword(-2, u"东", 2, 0, &rc), V{});
    EXPECT_EQ(rc, 205);
}

TEST_F(DistrictTable, TheProvinceListShowsTheProvincesWithSearchData) {
    Lay();
    // This list comes from the district file, not from the table that the tests above search.
    const auto provinces = [] {
        return Codes([](int32_t* n, SearchListItem* i) {
            return ListChildDistrictsInFile(-1, nullptr, 2, 0, n, i);
        });
    };
    MapInstance* m = GetMapInstance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(provinces(), (V{10000, 990000})) << "no masks: all of them";
    // The value 2 sets bit 1 and leaves bit 0 clear, which drops 10000, the first province.
    m->provinceMaskLow = 2;
    EXPECT_EQ(provinces(), V{990000}) << "bit 1: the second province";
    // The mask is still 2 at this point, so the full list can come only from the patch count.
    m->patchCount = 1;
    EXPECT_EQ(provinces(), (V{10000, 990000})) << "with map patches the masks do not apply";
    // Both fields are put back to zero. The checks in between are EXPECTs, so these lines are
    // reached even when one of them fails.
    m->patchCount = 0;
    m->provinceMaskLow = 0;
}

TEST_F(DistrictTable, TheFilesFurtherQuestions) {
    Lay();
    SearchListItem item;
    // Part of a name is enough. 东 stands in both 东市 and 东区, and the city is the one given.
    EXPECT_EQ(FindDistrictByName(u"东", &item), 0);
    EXPECT_EQ(item.code, 990200u);
    EXPECT_EQ(FindDistrictByName(u"北", &item), 1);
    // The item is filled by hand, and both fields matter: at level 0 the municipality 10000 is
    // refused and 990000 accepted, while at level 1 990000 is refused as well.
    item.level = 0;
    item.code = 10000;
    EXPECT_EQ(IsPlainTopLevelItem(&item), 0);
    item.code = 990000;
    EXPECT_EQ(IsPlainTopLevelItem(&item), 1);
    item.level = 1;
    EXPECT_EQ(IsPlainTopLevelItem(&item), 0);

    int32_t codes[40], count = 40;
    EXPECT_EQ(ListDescendantDistricts(990200, &count, codes), 0);
    EXPECT_EQ(V(codes, codes + count), (V{990200, 990201}));
    count = 3;
    EXPECT_EQ(ListDescendantDistricts(990000, &count, codes), 208);

    struct Near {
        const char* what;
        // The radius is in metres, not in the units of x and y. In the second case the point is
        // 500 units from each county, and a radius of 15 still reaches both.
        int32_t x, y, radius;
        V codes;
    } near[] = {
        {"inside the first western county", X - 100000 + 3500, Y, 1, V{990101, 990000}},
        {"between two counties, 15 m", X - 100000 + 7500, Y, 15, V{990101, 990102, 990000}},
        {"both outlines of a county count once", X + 45000, Y - 30000, 400,
         V{990201, 990200, 990000}},
        {"far away", X + 2000000, Y, 100, V{}},
    };
    for (const Near& c : near) {
        // The count has to be set again for each case, because the call replaces the room given
        // with the number found.
        count = 8;
        EXPECT_EQ(ListDistrictsNearPoint(c.x, c.y, c.radius, &count, codes), 0) << c.what;
        V got(codes, codes + count);
        // Both lists are sorted, so the test does not hold the function to an order of its
        // results. 990100 is in none of them because it has no outline of its own.
        std::sort(got.begin(), got.end());
        V want = c.codes;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
        EXPECT_EQ(codes[7], -1) << "the rest stays -1";
    }

    struct Bounds {
        int32_t code;
        int32_t result;
        // Left, bottom, right and top. For 990100 the box is put together from its ten counties
        // with boundaries, the last ending at X - 100000 + 72000 + 7000, or X - 21000. Two
        // outlines of one district are joined the same way.
        int32_t box[4];
    } bounds[] = {
        {990201, 0, {X + 10000, Y - 50000, X + 80000, Y - 10000}}, // both outlines
        {990100, 0, {X - 100000, Y - 10000, X - 100000 + 8000 * 9 + 7000, Y + 10000}}, // children
        {10000, 1, {0, 0, 0, 0}},                                                      // neither
    };
    for (const Bounds& b : bounds) {
        int32_t box[4] = {};
        EXPECT_EQ(GetDistrictBounds(b.code, &box[0], &box[1], &box[2], &box[3]), b.result)
            << b.code;
        if (b.result == 0) {
            EXPECT_EQ(std::vector<int32_t>(box, box + 4), std::vector<int32_t>(b.box, b.box + 4))
                << b.code;
        }
    }

    // Room for twenty points, as x and y take one element each.
    int32_t points[40] = {};
    EXPECT_EQ(GetDistrictOutlinePoints(10, points), 213) << "nothing remembered";
    // This call remembers the outline that the next one copies out, so the order matters. It takes
    // the first of the county's two outlines, the one starting at X + 10000.
    EXPECT_EQ(LocateDistrictOutline(990201), 5) << "four corners and the closing point";
    EXPECT_EQ(GetDistrictOutlinePoints(10, points), 0);
    EXPECT_EQ(points[0], X + 10000);
    EXPECT_EQ(points[1], Y - 50000);
    EXPECT_EQ(points[8], X + 10000) << "closed";
    // A failed search also forgets the outline remembered before, so the copy after it gives 213
    // again and not the county's points.
    EXPECT_EQ(LocateDistrictOutline(10000), -1) << "no boundary";
    EXPECT_EQ(GetDistrictOutlinePoints(10, points), 213);
}

} // namespace test_district_table
