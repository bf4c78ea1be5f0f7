// The category tables, the keyword filter over them, the brand map's list orders and the usage
// counters that choose the around search's shortcuts.
#include "search/poi_categories.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "search/category_map.h"
#include "search/district_directory.h"
#include "tools/searchkit/category_map_writer.h"

#include "port/win_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace test_poi_categories {

// The kinds in table order, written here in UTF-8: the GBK names must convert to these.
const std::vector<std::pair<uint32_t, std::u16string>> kKinds = {
    {1101, u"餐馆"},
    {1102, u"韩式餐馆"},
    {1103, u"日式餐馆"},
    {1104, u"西餐厅"},
    {1105, u"快餐店"},
    {1106, u"咖啡屋"},
    {1107, u"茶艺馆"},
    {1108, u"酒吧"},
    {1109, u"蛋糕房/面包屋"},
    {1110, u"冰淇淋/冷饮"},
    {1201, u"酒店/宾馆"},
    {1202, u"招待所"},
    {1301, u"高尔夫球场"},
    {1302, u"歌舞厅/夜总会"},
    {1303, u"桑拿/洗浴"},
    {1304, u"体育场馆"},
    {1305, u"保龄球馆"},
    {1306, u"健身房"},
    {1307, u"滑雪场"},
    {1308, u"钓鱼场所"},
    {1309, u"高尔夫练习场"},
    {1310, u"其它休闲设施"},
    {1401, u"百货商场/大型超市"},
    {1402, u"批发市场"},
    {1403, u"连锁超市/便利店"},
    {1404, u"电子/电器店"},
    {1405, u"大型家具/家装/建材市场"},
    {1406, u"服装专卖店"},
    {1407, u"鞋店"},
    {1408, u"烟酒专卖店"},
    {1409, u"花店"},
    {1410, u"珠宝首饰店"},
    {1411, u"宠物店"},
    {1412, u"洗衣店"},
    {1413, u"钟表店"},
    {1414, u"眼镜店"},
    {1415, u"五金店"},
    {1416, u"文具店"},
    {2402, u"摄影/照相馆"},
    {1417, u"体育用品店"},
    {1418, u"其它购物设施"},
    {1501, u"新闻媒体"},
    {1502, u"文化/艺术中心"},
    {1503, u"青少年宫"},
    {1504, u"影剧院"},
    {1505, u"美术馆/艺术馆"},
    {1506, u"博物馆"},
    {1507, u"展览馆"},
    {1508, u"会堂"},
    {1509, u"图书馆"},
    {1510, u"大专院校"},
    {1511, u"中学"},
    {1512, u"小学"},
    {1513, u"幼儿园"},
    {1514, u"书店"},
    {1515, u"其它文化教育设施"},
    {1601, u"观光景点"},
    {1602, u"公园"},
    {1603, u"主题公园"},
    {1604, u"海滩"},
    {1605, u"寺庙/道观/祠堂/教堂"},
    {1606, u"纪念堂馆/烈士陵园"},
    {1607, u"温泉"},
    {1608, u"植物园"},
    {1609, u"动物园"},
    {1610, u"水族馆"},
    {1611, u"度假村"},
    {1925, u"品牌汽车服务店"},
    {1901, u"机场"},
    {1902, u"火车站"},
    {1903, u"长途客运站"},
    {1904, u"港口/码头"},
    {1905, u"地铁站"},
    {1906, u"道路"},
    {1908, u"立交桥"},
    {1909, u"桥梁"},
    {1910, u"隧道"},
    {1911, u"收费站"},
    {1912, u"高速公路服务区"},
    {1915, u"违规拖吊保管场"},
    {1916, u"车辆管理机构"},
    {1917, u"养路费征收机构"},
    {1918, u"车辆检测场"},
    {1919, u"公交站点"},
    {1920, u"加油站"},
    {1921, u"停车场"},
    {1922, u"汽车专卖店"},
    {1923, u"汽车维修店"},
    {1924, u"其它交通/汽车设施"},
    {1701, u"医院"},
    {1702, u"诊所"},
    {1703, u"药店"},
    {1704, u"康复中心"},
    {1705, u"宠物医院"},
    {1706, u"疾病预防控制中心/卫生防疫站"},
    {1707, u"其它医疗机构"},
    {1801, u"公安机关"},
    {1802, u"检察院"},
    {1803, u"法院"},
    {1804, u"工商管理局"},
    {1805, u"税务局"},
    {1806, u"邮政局"},
    {1807, u"其它政府机关"},
    {2001, u"大厦"},
    {2002, u"广场"},
    {2003, u"雕塑"},
    {2004, u"其它标志性建筑"},
    {2403, u"福利中心"},
    {2404, u"公墓"},
    {2401, u"驻华使馆"},
    {2101, u"银行"},
    {2102, u"证券"},
    {2103, u"保险公司"},
    {2104, u"其它金融机构"},
    {1612, u"旅行社"},
    {2301, u"会计师事务所"},
    {2302, u"税务事务所"},
    {2303, u"律师事务所/法律援助中心"},
    {2304, u"公证机构"},
    {2305, u"婚庆/庆典/礼仪公司"},
    {2306, u"中介/代理服务机构"},
    {2307, u"汽车生产厂家"},
    {2308, u"电信"},
    {2309, u"其它企事业单位"},
    {2240, u"区/县"},
    {2250, u"乡镇"},
    {2260, u"村"},
    {2204, u"住宅小区"},
    {2205, u"工业园区"},
    {2405, u"其它"},
    {2407, u"公厕"},
};

// The usage counters live in the MainSettings object behind g_MainSettings, so the fixture
// installs one of its own. It must be in place before ResetCategoryUsage runs.
class PoiCategories : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = std::make_unique<MainSettings>();
        g_MainSettings = settings_.get();
        // Tests change SpecialPoiKind and CategoryFilterMode in the global configuration, so the
        // whole structure is kept here and put back in TearDown.
        saved_ = g_NaviConfig;
        InitCategoryNames();
        ResetCategoryUsage();
    }
    void TearDown() override {
        FreeCategoryMap();
        g_NaviConfig = saved_;
        // The global pointer is cleared while settings_ still owns the object, so it does not
        // dangle once the fixture is destroyed.
        g_MainSettings = nullptr;
    }
    // GetTopUsedCategories fills four table indexes, which are turned into kind codes so that the
    // expected lists don't depend on table positions.
    static std::vector<uint32_t> Shortcuts() {
        int32_t out[4];
        GetTopUsedCategories(out);
        std::vector<uint32_t> codes;
        for (int32_t i : out)
            codes.push_back(GetCategoryKindCode(i));
        return codes;
    }
    // Only the code is filled in, which is all that the sorting, ordering and removing tests
    // compare.
    static std::vector<SearchListItem> Items(const std::vector<uint32_t>& codes) {
        std::vector<SearchListItem> items(codes.size());
        for (size_t i = 0; i < codes.size(); ++i)
            items[i].code = codes[i];
        return items;
    }
    static std::vector<uint32_t> Codes(const std::vector<SearchListItem>& items, int32_t n) {
        std::vector<uint32_t> codes;
        for (int32_t i = 0; i < n; ++i)
            codes.push_back(items[size_t(i)].code);
        return codes;
    }
    std::unique_ptr<MainSettings> settings_;
    NaviConfig saved_{};
};

TEST_F(PoiCategories, EveryNameConvertsFromGbk) {
    // This must be an ASSERT, since the loop below indexes kKinds up to the table's count.
    ASSERT_EQ(kKinds.size(), size_t(CATEGORY_KIND_COUNT));
    // The code is read by index and the name by code, so both lookups are checked. Codes don't
    // rise with the index: 2402 stands between 1416 and 1417, so an index can't be worked out from
    // a code.
    for (int32_t i = 0; i < CATEGORY_KIND_COUNT; ++i) {
        EXPECT_EQ(GetCategoryKindCode(i), kKinds[size_t(i)].first) << i;
        char16_t name[CATEGORY_NAME_CHARS] = {};
        GetCategoryKindName(kKinds[size_t(i)].first, name);
        EXPECT_EQ(std::u16string(name), kKinds[size_t(i)].second) << i;
    }
    const std::u16string groups[] = {
        u"全部",     u"餐饮住宿", u"休闲娱乐", u"商业机构", u"文教科研", u"旅游景点", u"交通设施",
        u"医疗卫生", u"政府机关", u"公共场所", u"金融保险", u"企业电信", u"其它"};
    // A group runs up to the next one's first index: group 1 covers kinds 0 to 11 because group 2
    // starts at 12. The first group holds everything and has -2 instead of an index. These values
    // are also the scopes that SearchCategoryNames takes.
    const int32_t first[] = {-2, 0, 12, 22, 41, 56, 67, 89, 96, 103, 110, 114, 124};
    ASSERT_EQ(GetCategoryGroupCount(), 13);
    for (int32_t g = 0; g < 13; ++g) {
        EXPECT_EQ(std::u16string(GetCategoryGroupName(g)), groups[g]);
        EXPECT_EQ(GetCategoryGroupFirstKind(g), first[g]);
    }
    // Outside the tables: a negative index is a code; an unknown code leaves the name alone.
    EXPECT_EQ(GetCategoryKindCode(-1703), 1703u);
    EXPECT_EQ(GetCategoryKindCode(CATEGORY_KIND_COUNT), 0u);
    // The buffer is filled beforehand so that an untouched name can be told from a cleared one.
    // 1210 is not in the table.
    char16_t kept[CATEGORY_NAME_CHARS] = u"kept";
    GetCategoryKindName(1210, kept);
    EXPECT_EQ(std::u16string(kept), u"kept");
    EXPECT_EQ(std::u16string(GetCategoryGroupName(13)), u"");
}

// The scope picks what is listed: -1 the groups, -2 all kinds, and a group's first index that
// group's kinds. For groups, the code field carries the first-kind index, which can serve as the
// scope of a following call.
TEST_F(PoiCategories, NamesAreFilteredByScopeAndKeyword) {
    struct Case {
        const char* what;
        int32_t scope;
        std::u16string keyword;
        int32_t mode, keep2407;
        std::vector<uint32_t> codes; // empty with count: only the count is checked
        int32_t count;
    };
    // The table holds 131 kinds, so leaving out 2407 gives 130. Scope 0 ends before index 12, so 店
    // finds only 1105 and 1201 there, although many later names contain it. Index 5 lies inside a
    // group but starts none, and gives nothing.
    const std::vector<Case> cases = {
        {"其它 without the toilets", 124, u"", 0, 0, {2240, 2250, 2260, 2204, 2205, 2405}, 6},
        {"其它 with them", 124, u"", 0, 1, {2240, 2250, 2260, 2204, 2205, 2405, 2407}, 7},
        {"the groups give their first-kind index", -1, u"医疗", 0, 0, {89}, 1},
        {"every group", -1, u"", 0, 0, {}, 13},
        {"every kind but the toilets", -2, u"", 0, 0, {}, 130},
        {"a piece of a name over all kinds", -2, u"酒", 0, 0, {1108, 1201, 1408}, 3},
        {"a group's kinds only", 0, u"店", 0, 0, {1105, 1201}, 2},
        {"the last group runs to the table's end", 124, u"公厕", 0, 1, {2407}, 1},
        {"a scope that is no group's first index", 5, u"", 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<SearchListItem> out(CATEGORY_KIND_COUNT);
        // Starting from -1 shows that the call writes the count even when nothing matches.
        int32_t n = -1;
        SearchCategoryNames(c.scope, c.keyword.c_str(), c.mode, &n, out.data(), c.keep2407);
        EXPECT_EQ(n, c.count) << c.what;
        if (!c.codes.empty()) {
            EXPECT_EQ(Codes(out, n), c.codes) << c.what;
        }
    }
    std::vector<SearchListItem> out(CATEGORY_KIND_COUNT);
    int32_t n = 0;
    // Pinyin initials (the keyword matcher's own rules decide the rest of the list).
    SearchCategoryNames(-2, u"JYZ", 1, &n, out.data(), 0);
    // Mode 1 compares initials: JYZ stands for 加油站, kind 1920, while 餐馆, kind 1101, begins with C
    // and must be absent.
    const std::vector<uint32_t> initials = Codes(out, n);
    EXPECT_NE(std::find(initials.begin(), initials.end(), 1920u), initials.end());
    EXPECT_EQ(std::find(initials.begin(), initials.end(), 1101u), initials.end());
    // Scope 67 is the group of 交通设施, whose first kind is 1925.
    SearchCategoryNames(67, u"品牌", 0, &n, out.data(), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(std::u16string(out[0].name), u"品牌汽车服务店");
}

TEST_F(PoiCategories, ShortcutsFollowUse) {
    struct Case {
        const char* what;
        std::vector<uint32_t> uses;
        std::vector<uint32_t> shortcuts;
    };
    // Used kinds lead, by count and then by the latest use, and the defaults 1401, 2101, 1703,
    // 2407 fill the rest without repeats. In the last case 1602 has three uses, 1512 and 1506 two
    // each with 1512 later, and 1511 beats 1404 at one use each. 1101 is not counted at all.
    const std::vector<Case> cases = {
        {"nothing used: the defaults", {}, {1401, 2101, 1703, 2407}},
        {"1703 five times, 1201 once",
         {1703, 1703, 1703, 1703, 1703, 1201},
         {1703, 1201, 1401, 2101}},
        {"uncounted kinds change nothing",
         {1920, 1921, 1101, 1923, 1302},
         {1401, 2101, 1703, 2407}},
        // equal counts: the more recent first
        {"equal counts", {1506, 1602}, {1602, 1506, 1401, 2101}},
        {"a default used is struck from the defaults", {2101}, {2101, 1401, 1703, 2407}},
        {"more than four used",
         {1506, 1506, 1602, 1602, 1602, 1404, 1101, 1511, 1512, 1512},
         {1602, 1512, 1506, 1511}},
    };
    for (const Case& c : cases) {
        // Counts last from one use to the next, so each case must start from cleared ones.
        ResetCategoryUsage();
        for (uint32_t kind : c.uses)
            RecordCategoryUse(kind);
        EXPECT_EQ(Shortcuts(), c.shortcuts) << c.what;
    }
    // 1920 touches neither a count nor an age.
    ResetCategoryUsage();
    // One counted use comes first, so there is an entry whose age would change if 1920 were
    // recorded.
    RecordCategoryUse(1703);
    const std::vector<uint8_t> before(g_MainSettings->CategoryUsage,
                                      g_MainSettings->CategoryUsage + 3000);
    // The whole usage area is compared byte for byte, since the shortcuts alone would not show a
    // changed age.
    RecordCategoryUse(1920);
    EXPECT_EQ(
        std::vector<uint8_t>(g_MainSettings->CategoryUsage, g_MainSettings->CategoryUsage + 3000),
        before);
}

TEST_F(PoiCategories, ListsSortByUseAroundTheSpecialKind) {
    g_NaviConfig.SpecialPoiKind = 1925;
    struct Case {
        const char* what;
        std::vector<uint32_t> uses;
        std::vector<uint32_t> items, sorted;
    };
    // Counts decide first: with 1506 used twice and 1602 once, 1101 falls to the end. In the last
    // case 1506 is used and 1101 is not, yet 1506 does not pass 1925, which keeps index 1.
    const std::vector<Case> cases = {
        {"most used first", {1602, 1506, 1506}, {1101, 1602, 1506}, {1506, 1602, 1101}},
        // equal counts and ages keep the list's order; 1210 has no entry and goes last
        {"unused and unknown", {1506}, {1210, 1703, 1401, 1506}, {1506, 1703, 1401, 1210}},
        {"the special kind stays put", {1506}, {1101, 1925, 1506}, {1101, 1925, 1506}},
    };
    for (const Case& c : cases) {
        ResetCategoryUsage();
        for (uint32_t kind : c.uses)
            RecordCategoryUse(kind);
        std::vector<SearchListItem> items = Items(c.items);
        SortItemsByCategoryUse(items.data(), int32_t(items.size()));
        EXPECT_EQ(Codes(items, int32_t(items.size())), c.sorted) << c.what;
    }
}

TEST_F(PoiCategories, TheBrandMapOrdersAndFiltersLists) {
    // The process id in the directory's name keeps test runs at the same time from sharing a card.
    const auto card = std::filesystem::temp_directory_path() /
                      ("navi_poi_categories_" + std::to_string(::getpid()));
    std::filesystem::create_directories(card);
    const std::vector<uint8_t> file = BuildCategoryMapFile({{1923, 0}, {1922, 1923}, {1924, 0}});
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the card is mounted and read.
    std::ofstream(card / "NAVICS.DLL", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    ASSERT_EQ(port::MountCard(card.string()), 1);
    LoadCategoryMapFile();
    // The map stays in memory after loading, so the card can be unmounted and deleted before the
    // lists are ordered.
    port::UnmountAll();
    std::filesystem::remove_all(card);
    ASSERT_EQ(g_CategoryMapCount, 3);

    std::vector<SearchListItem> items = Items({1101, 1922, 1703, 1923, 2101});
    int32_t n = int32_t(items.size());
    // For kind 1401 the map is not applied and the list keeps its order. Only the call with 1925
    // below rearranges it.
    OrderItemsByCategoryMap(1401, &n, items.data());
    EXPECT_EQ(Codes(items, n), (std::vector<uint32_t>{1101, 1922, 1703, 1923, 2101}));
    OrderItemsByCategoryMap(1925, &n, items.data());
    // The items follow the map file's order, 1923 and then 1922, while 1924 is not in the list and
    // is passed over. 1101 ends up in the slot that 1923 left, so the two trade places and the
    // items between do not shift.
    EXPECT_EQ(Codes(items, n), (std::vector<uint32_t>{1923, 1922, 1703, 1101, 2101}));

    struct IdCase {
        int32_t mode, special;
        std::vector<uint32_t> ids;
    };
    // Mode 0 lists all ids in file order, mode 1 leaves out the special kind 1922, and mode 2
    // lists none.
    for (const IdCase& c : std::vector<IdCase>{
             {0, 1922, {1923, 1922, 1924}}, {1, 1922, {1923, 1924}}, {2, 1922, {}}}) {
        g_NaviConfig.CategoryFilterMode = c.mode;
        g_NaviConfig.SpecialPoiKind = c.special;
        // The array is filled with 7 and writing starts at index 2, so a write before the start is
        // noticed. The return value is the number of ids written, not the end index.
        std::vector<uint32_t> out(8, 7);
        const int32_t written = ListCategoryMapIds(out.data(), 2);
        EXPECT_EQ(std::vector<uint32_t>(out.begin() + 2, out.begin() + 2 + written), c.ids)
            << c.mode;
        EXPECT_EQ(out[1], 7u) << "written before start";
    }

    items = Items({1101, 1703, 1925});
    MoveBrandServiceItemFirst(20008, 3, items.data());
    EXPECT_EQ(Codes(items, 3), (std::vector<uint32_t>{1101, 1703, 1925}));
    // Only 20009 has an effect, and only when the last item is 1925. That item goes to the front
    // and the others move down one place in their order.
    MoveBrandServiceItemFirst(20009, 3, items.data());
    EXPECT_EQ(Codes(items, 3), (std::vector<uint32_t>{1925, 1101, 1703}));
    MoveBrandServiceItemFirst(20009, 3, items.data()); // the last is no longer 1925
    EXPECT_EQ(Codes(items, 3), (std::vector<uint32_t>{1925, 1101, 1703}));

    // The code is compared as a 16-bit signed number.
    items = Items({1101, 1703, 2101, 1703});
    n = 4;
    // 1703 + 65536 = 67239 has 1703 in its low 16 bits, so it matches. Only the first of the two
    // 1703 items goes, the later ones close the gap, and n drops from 4 to 3.
    EXPECT_EQ(RemoveListItemByCode(items.data(), &n, 1703 + 65536), 1);
    EXPECT_EQ(Codes(items, n), (std::vector<uint32_t>{1101, 2101, 1703}));
    // A code that is not in the list returns 0 and leaves the count as it was.
    EXPECT_EQ(RemoveListItemByCode(items.data(), &n, 1401), 0);
    EXPECT_EQ(n, 3);
}

} // namespace test_poi_categories
