// The keyword search on kit indexes: district, kind and traditional rules, letter keys with
// alternatives, the fallback modes, incremental typing (a grown keyword reads no page after a
// complete search and resumes after an incomplete one), the ranked scan, the character index,
// the patch tables, and the detail texts of index records.
#include "tests/search/index/poi_index_fixture.h"

#include "platform/le_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace test_poi_search {

using namespace poi_index_fixture;
using NameList = std::vector<std::u16string>;

// One POI in each county, two kinds in county 990201, and letter keys with alternatives.
KitPoiIndexSpec Counties() {
    KitPoiIndexSpec spec;
    spec.pois = {
        Poi(1920, 990101, u"一区加油站", "YQJYZ"),    Poi(1920, 990102, u"二区加油站", "EQJYZ"),
        Poi(1920, 990201, u"三区加油站", "SQJYZ"),    Poi(1921, 990201, u"三区停车场", "SQTCC"),
        Poi(1605, 990102, u"行政中心", "HZZX\tXZZX"), Poi(1101, 990101, u"北京西站餐厅", "BJXZCT")};
    return spec;
}

class PoiSearch : public PoiIndexCard {
public:
    void OpenWith(SearchRequest r) {
        request_ = r;
        ASSERT_EQ(OpenPoiIndex(&request_), 0);
    }
    SearchRequest request_{};
};

TEST_F(PoiSearch, DistrictsKindsAndKeywords) {
    Lay(Counties());
    OpenWith(Request());
    using D = std::vector<uint32_t>;
    const struct {
        const char* what;
        const char16_t* wide;
        const char* narrow;
        D districts, kinds;
        int32_t count;
    } cases[] = {
        {"no district: the region", u"区", nullptr, {}, {}, 4},
        {"the province", u"区", nullptr, {990000}, {}, 4},
        {"a city: codes sharing all but the last two digits", u"区", nullptr, {990100}, {}, 2},
        {"a county", u"区", nullptr, {990101}, {}, 1},
        {"two counties", u"区", nullptr, {990101, 990201}, {}, 3},
        {"a city and a kind", u"区", nullptr, {990200}, {1921}, 1},
        {"kinds", u"", nullptr, {}, {1920, 1605}, 4},
        {"initials", nullptr, "JYZ", {}, {}, 3},
        {"initials within a county", nullptr, "QJ", {990102}, {}, 1},
        {"the second alternative of a letter key", nullptr, "XZZ", {}, {}, 1},
        {"letters are matched exactly", nullptr, "jyz", {}, {}, 0},
        {"a Chinese keyword inside a name", u"西站", nullptr, {}, {}, 1},
        {"not in order", u"站西", nullptr, {}, {}, 0},
        {"an empty keyword matches every record", u"", nullptr, {}, {}, 6},
    };
    for (const auto& c : cases) {
        const int32_t n = c.wide != nullptr ? Wide(c.wide, c.districts, c.kinds)
                                            : Narrow(c.narrow, c.districts, c.kinds);
        EXPECT_EQ(n, c.count) << c.what;
        EXPECT_EQ(g_LastDone, n) << c.what;
    }
    // Hits in file order: groups by (district, kind), then their records.
    ASSERT_EQ(Wide(u"区"), 4);
    EXPECT_EQ(Names(4), (NameList{u"一区加油站", u"二区加油站", u"三区加油站", u"三区停车场"}));
    SearchResultRecord r{};
    ASSERT_EQ(GetPoiResult(3, &r), 0);
    const PoiResultFields f = ReadResultFields(r);
    EXPECT_EQ(f.kind, 1921u);
    EXPECT_EQ(f.district, 990201u);
    EXPECT_EQ(f.x, X);
    EXPECT_EQ(f.sourcePos & 15, 1u) << "an index hit";
    EXPECT_EQ(f.flags & 3, 0u) << "from the index file";
}

TEST_F(PoiSearch, FallbackModesAndTheTabRule) {
    KitPoiIndexSpec spec;
    spec.pois = {Poi(1920, 990101, u"北京西站", "BJXZ"), Poi(1920, 990101, u"站北", "ZB"),
                 Poi(1920, 990101, u"甲乙", "AB\tCD")};
    Lay(spec);
    const struct {
        int32_t mode;
        const char16_t* wide;
        const char* narrow;
        int32_t count;
    } cases[] = {
        {0, u"北站", nullptr, 0},
        {1, u"北站", nullptr, 1},
        {2, u"北站", nullptr, 2},
        {0, nullptr, "BX", 0},
        {1, nullptr, "BX", 1},
        {2, nullptr, "BZ", 2},
        // A and D stand in two alternatives: no alternative holds both.
        {1, nullptr, "AD", 0},
        {1, nullptr, "CD", 1},
    };
    for (const auto& c : cases) {
        SearchRequest r = Request();
        r.options[REQUEST_MATCH_MODE] = uint8_t(c.mode);
        OpenWith(r);
        EXPECT_EQ(c.wide != nullptr ? Wide(c.wide) : Narrow(c.narrow), c.count)
            << "mode " << c.mode << (c.narrow ? c.narrow : "");
        ClosePoiSearch();
    }
}

// Twelve stations in one group, pages of four.
KitPoiIndexSpec Stations() {
    KitPoiIndexSpec spec;
    spec.pageRecords = 4;
    const char16_t* names[] = {u"北京站",   u"北京西站", u"北海站",     u"南京站",
                               u"北京南站", u"西安站",   u"北京东站",   u"北京北站",
                               u"天津站",   u"北戴河站", u"北京丰台站", u"上海站"};
    for (const char16_t* n : names)
        spec.pois.push_back(Poi(1919, 990101, n, "Z"));
    return spec;
}

TEST_F(PoiSearch, AGrownKeywordFiltersACompleteSearchWithoutReading) {
    Lay(Stations());
    OpenWith(Request());
    ASSERT_EQ(Wide(u"北"), 8);
    EXPECT_EQ(g_Steps, 3) << "three pages";
    EXPECT_EQ(g_LastComplete, 1);
    ResetCounts();
    EXPECT_EQ(Wide(u"北京"), 6);
    EXPECT_EQ(g_Steps, 0) << "no page read";
    EXPECT_EQ(Names(6), (NameList{u"北京站", u"北京西站", u"北京南站", u"北京东站", u"北京北站",
                                  u"北京丰台站"}));
    ResetCounts();
    EXPECT_EQ(Wide(u"北京西"), 1) << "still filtered from the complete search's list";
    EXPECT_EQ(g_Steps, 0);
    ClosePoiSearch();
    OpenWith(Request());
    ASSERT_EQ(Wide(u"北京"), 6);
    ResetCounts();
    EXPECT_EQ(Wide(u"北"), 8) << "deleting a character is a new query";
    EXPECT_EQ(g_Steps, 3);
}

TEST_F(PoiSearch, AnIncompleteSearchResumesWhereItStopped) {
    Lay(Stations());
    OpenWith(Request(990000, 3));
    // Page 1 gives three; the next match (北京南站, page 2) finds the list full.
    ASSERT_EQ(Wide(u"北"), 3);
    EXPECT_EQ(g_LastComplete, 0);
    EXPECT_EQ(g_Steps, 2);
    ResetCounts();
    EXPECT_EQ(Wide(u"北"), 3) << "the same query after a full list";
    EXPECT_EQ(g_Steps, 0);
    // 北京站, 北京西站 stay; the scan goes on at 北京南站 and stops at 北京东站.
    ResetCounts();
    ASSERT_EQ(Wide(u"北京"), 3);
    const NameList resumed = Names(3);
    EXPECT_EQ(resumed, (NameList{u"北京站", u"北京西站", u"北京南站"}));
    EXPECT_EQ(g_Steps, 1) << "from the page it stopped on";
    EXPECT_EQ(g_LastComplete, 0);
    // A fresh search gives the same.
    ClosePoiSearch();
    OpenWith(Request(990000, 3));
    ASSERT_EQ(Wide(u"北京"), 3);
    EXPECT_EQ(Names(3), resumed);
    // A list filled to exactly maxResults on its last record stays complete but is not kept.
    ClosePoiSearch();
    OpenWith(Request(990000, 8));
    ASSERT_EQ(Wide(u"北"), 8);
    EXPECT_EQ(g_LastComplete, 1);
    EXPECT_EQ(OpenPoiArea()->keptCount, 0);
    ResetCounts();
    EXPECT_EQ(Wide(u"北京"), 6) << "filtered from list A, complete";
    EXPECT_EQ(g_Steps, 0);
}

TEST_F(PoiSearch, TheRankedScanKeepsTheBestScores) {
    Lay(Stations());
    SearchRequest r = Request(990000, 3);
    r.options[REQUEST_RANK_BY_SCORE] = 1;
    r.options[REQUEST_MATCH_MODE] = 1;
    OpenWith(r);
    // Every hit is direct: the list is satisfied when full, at 南京站 (page 1).
    ASSERT_EQ(Wide(u"京"), 3);
    EXPECT_EQ(g_LastComplete, 0);
    NameList ranked = Names(3);
    // Scores: 256 x position + length; equal scores are a set.
    EXPECT_EQ((std::set<std::u16string>{ranked[0], ranked[1]}),
              (std::set<std::u16string>{u"北京站", u"南京站"}));
    EXPECT_EQ(ranked[2], u"北京西站");
    // Wanting more direct matches than the list holds scans to the end and keeps the best.
    ClosePoiSearch();
    r.options[REQUEST_DIRECT_WANTED] = 100;
    OpenWith(r);
    ASSERT_EQ(Wide(u"京"), 3);
    EXPECT_EQ(g_LastComplete, 1);
    ranked = Names(3);
    EXPECT_EQ((std::set<std::u16string>{ranked[0], ranked[1]}),
              (std::set<std::u16string>{u"北京站", u"南京站"}));
    EXPECT_TRUE((std::set<std::u16string>{u"北京西站", u"北京南站", u"北京东站", u"北京北站"})
                    .count(ranked[2]))
        << "one of the scores of 260";
}

TEST_F(PoiSearch, TraditionalRegionsCompareSimplifiedNames) {
    KitPoiIndexSpec p85, p81;
    p85.pois = {Poi(2101, 852001, u"東亞銀行", "DYYH"), Poi(2101, 850101, u"东亚银行", "DYYH"),
                Poi(2101, 853001, u"大豐銀行", "DFYH")};
    p81.pois = {Poi(2101, 810101, u"匯豐銀行", "HFYH"), Poi(2101, 811101, u"匯豐銀行", "HFYH")};
    LayFiles({{"POI_DATA/POI85.PXD", BuildKitPoiIndex(p85).file},
              {"POI_DATA/POI81.PXD", BuildKitPoiIndex(p81).file}});
    const struct {
        uint32_t region;
        const char16_t* keyword;
        std::vector<uint32_t> districts;
        bool chars;
        int32_t count;
        bool scanned;
    } cases[] = {
        {852000, u"银行", {}, true, 1, true},        // the region's thousands: 852001 only
        {850000, u"银行", {852001}, true, 1, true},  // a Hong Kong district
        {850000, u"银行", {853001}, false, 1, true}, // a Macao district
        {850000, u"银行", {}, true, 1, true},        // province 85 is no traditional region
        {850000, u"银行", {850101}, false, 1, true},
        {810000, u"汇丰", {}, false, 1, true}, // 81: the thousands 810
        // The character index knows no district: both, from the simplified names it lists.
        {810000, u"汇丰", {}, true, 2, false},
        {810000, u"匯豐", {}, false, 1, true}, // a traditional keyword is simplified too
    };
    for (const auto& c : cases) {
        SearchRequest r = Request(c.region);
        r.options[REQUEST_USE_CHAR_INDEX] = c.chars ? 1 : 0;
        OpenWith(r);
        ResetCounts();
        EXPECT_EQ(Wide(c.keyword, c.districts), c.count) << c.region;
        EXPECT_EQ(g_Steps > 0, c.scanned) << c.region << " (province 85 never uses the index)";
        ClosePoiSearch();
    }
}

// A record of the map data's POI layer: its texts are the name and behind it the letter key.
TEST_F(PoiSearch, TextsOfTheMapDatasPoiRecords) {
    std::vector<KitPoi> pois = {{1920, {X, Y}, u"中国石化加油站", "ZGSHJYZ", 990101},
                                {1921, {X + 900, Y}, u"停车场", "TCC\tZCC", 990101}};
    WriteCard(nullptr, [&](std::vector<KitMapFile>& f) {
        KitLayerSpec layer;
        layer.role = 2;
        layer.subBlocks = 1;
        layer.cells = KitPoiCells(pois);
        for (KitMapFile& file : f)
            if (file.role == 2) file.bytes = BuildLayerFile(layer, nullptr);
    });
    Open(16u << 20);
    const int32_t cell = KitPoiCells(pois)[0].id;
    CellUnitView view{};
    GetMapInstance()->searchRecordSize = PoiRecordSize;
    ASSERT_EQ(LoadCellUnit(cell, POI_LAYER, &view), 0);
    std::vector<uint32_t> offsets;
    for (int32_t s = 0; s < view.recordCount; ++s) {
        ASSERT_EQ(SeekCellUnitRecord(s, &view), 0);
        for (const uint8_t* item = NextCellUnitRecord(&view); item != nullptr;
             item = NextCellUnitRecord(&view))
            offsets.push_back(uint32_t(item - view.data));
    }
    ReleaseCellUnit(&view);
    ASSERT_EQ(offsets.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SearchResultRecord r{};
        PoiResultFields f{};
        f.sourceId = uint32_t(cell);
        f.sourcePos = offsets[i] * 16; // source kind 0: the map data
        WriteResultFields(&r, f);
        const uint32_t nameBytes = uint32_t(2 * (pois[i].name.size() + 1));
        EXPECT_EQ(GetPoiTextLength(&r), int32_t(nameBytes + pois[i].letterKey.size() + 1));
        alignas(4) uint8_t buffer[128];
        PoiDetail d{};
        ASSERT_EQ(GetPoiDetail(&r, &d, buffer, sizeof buffer), 0) << i;
        EXPECT_EQ(std::u16string(d.name), pois[i].name);
        EXPECT_EQ(d.nameLength, nameBytes);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer + nameBytes)), pois[i].letterKey)
            << "the letter key behind the name";
        EXPECT_EQ(d.second, nullptr);
        EXPECT_EQ(GetPoiDetail(&r, &d, buffer, nameBytes), 211) << "a buffer without the key";
    }
}

TEST_F(PoiSearch, TheCharacterIndex) {
    KitPoiIndexSpec spec = Stations();
    spec.pois.push_back(Poi(1919, 990102, u"站前站", "ZQZ"));
    Lay(spec);
    SearchRequest r = Request();
    r.options[REQUEST_USE_CHAR_INDEX] = 1;
    OpenWith(r);
    ResetCounts();
    EXPECT_EQ(Wide(u"龙"), 0) << "a character no name has";
    EXPECT_EQ(g_Steps, 0);
    EXPECT_EQ(OpenPoiArea()->cached.page, -1) << "no page read";
    EXPECT_EQ(Wide(u"北台"), 0) << "adjacent only (北京丰台站 has them apart)";
    EXPECT_EQ(Wide(u"北站"), 1) << "北京北站";
    EXPECT_EQ(Wide(u"站"), 13) << "站前站 holds it twice: one hit";
    EXPECT_EQ(Wide(u"北京"), 6);
    std::set<std::u16string> names;
    for (const auto& n : Names(6))
        names.insert(n);
    EXPECT_EQ(names, (std::set<std::u16string>{u"北京站", u"北京西站", u"北京南站", u"北京东站",
                                               u"北京北站", u"北京丰台站"}));
    SearchResultRecord first{};
    ASSERT_EQ(GetPoiResult(0, &first), 0);
    EXPECT_EQ(ReadResultFields(first).kind, 1919u) << "filled from its detail record";
    ClosePoiSearch();
    // In order: gaps cost 100 each; ranked, the smallest score first.
    r.options[REQUEST_MATCH_MODE] = 1;
    r.options[REQUEST_RANK_BY_SCORE] = 1;
    OpenWith(r);
    EXPECT_EQ(Wide(u"北站"), 8);
    EXPECT_TRUE((std::set<std::u16string>{u"北京站", u"北海站"}).count(Names(1)[0]))
        << "北 at 0, 站 at 2: 0 + 2 + 100";
    ClosePoiSearch();
    r.options[REQUEST_MATCH_MODE] = 0;
    OpenWith(r);
    ASSERT_EQ(Wide(u"站"), 13);
    const NameList ranked = Names(13);
    EXPECT_EQ(ranked.front(), u"站前站") << "at 0";
    EXPECT_EQ(ranked.back(), u"北京丰台站") << "at 4";
}

TEST_F(PoiSearch, PatchTablesReplaceOneGroupAndAddOne) {
    KitPoiIndex index = BuildKitPoiIndex(Counties());
    KitIndexPoi renamed = Poi(1920, 990101, u"一区新加油站", "YQXJYZ");
    renamed.second = u"新路1号";
    renamed.extension1 = u"营业中";
    std::vector<KitPoiPatchPage> pages = {
        {990101, 1920, 0, {renamed}},
        {990102, 1921, 0, {Poi(1921, 990102, u"二区停车场", "EQTCC")}, true}};
    WriteCard(nullptr, [&](std::vector<KitMapFile>& f) {
        f.push_back({"NAVIDIST.PXD", 10, KitDistrictFile(Districts()), 0});
    });
    std::filesystem::create_directories(dir_ / "POI_DATA");
    ASSERT_EQ(WriteFileBytes(Host("POI_DATA/POI99.PXD"), index.file), 0);
    ASSERT_TRUE(WriteKitPoiPatchTable(KitPatchPathFor('B', 3), pages));
    Open(16u << 20);
    OpenWith(Request());
    const PoiSearchArea* area = OpenPoiArea();
    for (int32_t g = 0; g < area->header->groupCount; ++g)
        EXPECT_EQ(area->groups[g].replaced,
                  area->groups[g].district == 990101 && area->groups[g].kind == 1920)
            << g;
    ASSERT_EQ(Wide(u"区"), 5);
    EXPECT_EQ(Names(5), (NameList{u"二区加油站", u"三区加油站", u"三区停车场", u"一区新加油站",
                                  u"二区停车场"}))
        << "the index's groups, then the tables (last listed first, records by key)";
    SearchResultRecord r{};
    ASSERT_EQ(GetPoiResult(3, &r), 0);
    const PoiResultFields f = ReadResultFields(r);
    EXPECT_EQ(f.flags, 1u | 3u << 2) << "origin 1, table 3";
    EXPECT_EQ(f.district, 990101u);
    PoiDetail detail{};
    alignas(4) uint8_t buffer[256];
    ASSERT_EQ(GetPoiDetail(&r, &detail, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::u16string(detail.name), u"一区新加油站");
    const auto wide = [](const uint8_t* p, int n) {
        std::u16string text;
        for (int i = 0; p != nullptr && i + 1 < n; i += 2)
            if (char16_t c = char16_t(GetLe16(p + i))) text += c;
        return text;
    };
    EXPECT_EQ(wide(detail.second, detail.secondLength), u"新路1号");
    EXPECT_EQ(wide(detail.extension1, detail.extension1Length), u"营业中")
        << "from the patch record's extension data";
    EXPECT_EQ(GetPoiTextLength(&r), 14 + 10 + 20 + 8);
    EXPECT_EQ(Narrow("EQ"), 2);
    // A region limits the patch records: only the region's codes.
    ClosePoiSearch();
    OpenWith(Request(990200));
    EXPECT_EQ(Wide(u"区"), 3) << "the index's groups are not limited by the region";
}

TEST_F(PoiSearch, DetailTextsOfIndexRecords) {
    KitPoiIndexSpec spec;
    KitIndexPoi full = Poi(1920, 990101, u"加油站", "JYZ");
    full.second = u"人民路1号";
    full.third = u"0475-1234567";
    full.tail = true;
    full.tailValue = 0x12345678;
    full.extension1 = u"24小时营业";
    full.extension2 = u"可刷卡";
    spec.pois = {Poi(1920, 990101, u"停车场", "TCC"), full};
    const KitPoiIndex index = Lay(spec);
    OpenWith(Request());
    ASSERT_EQ(Wide(u"加油"), 1);
    SearchResultRecord r{};
    ASSERT_EQ(GetPoiResult(0, &r), 0);
    alignas(4) uint8_t buffer[512];
    PoiDetail d{};
    const int32_t length = GetPoiTextLength(&r);
    EXPECT_EQ(length, 8 + 12 + 26 + 4 + 20 + 14 + 8);
    ASSERT_EQ(GetPoiDetail(&r, &d, buffer, uint32_t(length)), 0);
    EXPECT_EQ(std::u16string(d.name), u"加油站");
    EXPECT_EQ(d.nameLength, 8);
    const auto wide = [](const uint8_t* p, int n) {
        std::u16string s;
        for (int i = 0; i + 1 < n; i += 2)
            if (char16_t c = char16_t(GetLe16(p + i))) s += c;
        return s;
    };
    EXPECT_EQ(wide(d.second, d.secondLength), u"人民路1号");
    EXPECT_EQ(wide(d.third, d.thirdLength), u"0475-1234567");
    EXPECT_EQ(d.tail, 0x12345678u);
    EXPECT_EQ(wide(d.extension1, d.extension1Length), u"24小时营业");
    EXPECT_EQ(wide(d.extension2, d.extension2Length), u"可刷卡");
    EXPECT_EQ(GetPoiDetail(&r, &d, buffer, uint32_t(length - 1)), 211) << "a short buffer";
    EXPECT_EQ(d.name, nullptr);
    EXPECT_EQ(index.order.size(), 2u);
}

TEST_F(PoiSearch, AHitWhoseDetailCannotBeReadIsDropped) {
    KitPoiIndex index = BuildKitPoiIndex(Stations());
    // Page 2's detail block leaves the file.
    PutLe32(index.file.data() + index.pageTable + 64 + 12, uint32_t(index.file.size()) - 2);
    LayFiles({{"POI_DATA/POI99.PXD", index.file}});
    SearchRequest r = Request();
    r.options[REQUEST_USE_CHAR_INDEX] = 1;
    OpenWith(r);
    ASSERT_EQ(Wide(u"北京"), 6);
    int32_t read = 0, dropped = 0;
    for (int32_t i = 0; i < 6; ++i) {
        SearchResultRecord result{};
        const int32_t rc = GetPoiResult(i, &result);
        if (rc == 0) {
            ++read;
            EXPECT_NE(ReadResultFields(result).x, 0);
        } else {
            ++dropped;
            EXPECT_EQ(rc, 211);
            EXPECT_EQ(ReadResultFields(result).kind, 0u);
            EXPECT_EQ(result.name[0], 0);
        }
    }
    EXPECT_EQ(read, 3) << "pages 1 and 3";
    EXPECT_EQ(dropped, 3) << "北京南站, 北京东站 and 北京北站 on page 2";
    EXPECT_EQ(LoadDetailPage(OpenPoiArea(), 0), 210) << "page 0 is the dummy";
    EXPECT_EQ(LoadDetailPage(OpenPoiArea(), OpenPoiArea()->header->pageCount), 210);
}

// Search blocks inflated once are kept while the index is open: a fresh scan served from them
// lists what a scan reading the file lists, pages beyond the room are read each time, and a
// new index is never answered from the pages of the one before.
TEST_F(PoiSearch, KeptPagesListWhatTheFileHolds) {
    Lay(Stations());
    OpenWith(Request());
    PoiSearchArea* a = OpenPoiArea();
    ASSERT_NE(a->pageCache, nullptr);
    // Straight from the file: nothing kept yet, and keeping turned off for the scan.
    uint32_t* directory = a->pageCacheAt;
    a->pageCacheAt = nullptr;
    ASSERT_EQ(Wide(u"站"), 12);
    const NameList fromFile = Names(12);
    a->pageCacheAt = directory;
    EXPECT_EQ(a->pageCacheUsed, 0u);

    const struct {
        const char* what;
        uint32_t room; // 0: as opened
    } cases[] = {{"every page kept", 0}, {"room for the first page only", 1}};
    for (const auto& c : cases) {
        ClosePoiSearch();
        OpenWith(Request());
        a = OpenPoiArea();
        if (c.room != 0)
            a->pageCacheSize = (a->pages[a->groups[0].firstPage].searchInflated + 3u) & ~3u;
        ASSERT_EQ(Wide(u"北"), 8) << c.what; // reads and keeps
        const uint32_t used = a->pageCacheUsed;
        EXPECT_GT(used, 0u) << c.what;
        EXPECT_LE(used, a->pageCacheSize) << c.what;
        ASSERT_EQ(Wide(u"站"), 12) << c.what; // a new query: a fresh scan
        EXPECT_EQ(Names(12), fromFile) << c.what;
        EXPECT_EQ(a->pageCacheUsed, used) << c.what << ": nothing kept twice";
    }

    // Another index at the same place: its own names, none of the kept pages.
    ClosePoiSearch();
    Lay(Counties());
    OpenWith(Request());
    EXPECT_EQ(OpenPoiArea()->pageCacheUsed, 0u);
    ASSERT_EQ(Wide(u"区"), 4);
    EXPECT_EQ(Names(4), (NameList{u"一区加油站", u"二区加油站", u"三区加油站", u"三区停车场"}));
}

} // namespace test_poi_search
