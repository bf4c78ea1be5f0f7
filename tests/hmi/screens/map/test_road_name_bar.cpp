// The road-name bar's texts and the district notice: full-width characters against Python's own
// Unicode tables, the district suffix and the shortening of long names, the district label and
// its cache, the city of a district, the notice on entering a county, a city or a province with
// the FM station, and the ticker's pages. The district look-ups are scripted.
#include <gtest/gtest.h>
#include <algorithm>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/mainsettings.h"
#include "gfx/gfx_surface.h"
#include "hmi/controls.h"
#include "hmi/map_geometry.h"
#include "hmi/skin_files.h"
#include "hmi/screens/map/main_map_screen.h"
#include "mapdb/geom_int.h"
#include "search/district_directory.h"
#include "services/traffic_snapshot.h"
#include "tests/hmi/sample_skin_fixture.h"
#include "core/frame_state.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/road_name_bar.h"
#include "params/updateinfo.h"
#include "tools/paramkit/paramkit.h"

namespace test_road_name_bar {

std::u16string U(const char16_t* s) {
    return s == nullptr ? std::u16string(u"<null>") : std::u16string(s);
}

// ---- Full-width characters ----

TEST(HalfWidth, TableIsSortedAndHoldsTheListedSources) {
    for (int i = 1; i < HALF_WIDTH_PAIRS; ++i)
        EXPECT_LT(g_HalfWidthTable[i - 1].from, g_HalfWidthTable[i].from) << i;
    struct Case {
        char16_t from, to;
    };
    const Case cases[] = {{0x00B7, '.'}, {0x00D7, '*'},  {0x00F7, '\\'}, {0x2014, '-'},
                          {0x201D, '"'}, {0x3001, '\\'}, {0x3002, '.'},  {0xFE31, '|'},
                          {0xFE5D, '('}, {0xFE6B, '@'},  {0xFF10, '0'},  {0xFF40, '\''},
                          {0xFF5E, '~'}};
    for (const Case& c : cases) {
        char16_t text[2] = {c.from, 0};
        ToHalfWidth(text);
        EXPECT_EQ(text[0], c.to) << std::hex << int(c.from);
    }
    // Neighbours of the table's runs stay as they are.
    for (char16_t c : {char16_t(0xFE53), char16_t(0xFE58), char16_t(0xFE67), char16_t(0xFF00),
                       char16_t(0xFF5F), char16_t(u'路'), char16_t(u'A')}) {
        EXPECT_EQ(FindHalfWidthIndex(c), -1) << std::hex << int(c);
        char16_t text[2] = {c, 0};
        ToHalfWidth(text);
        EXPECT_EQ(text[0], c);
    }
    char16_t name[] = u"Ｇ２０５国道（北段）";
    ToHalfWidth(name);
    EXPECT_EQ(std::u16string(name), u"G205国道(北段)");
}

// The full-width forms are their ASCII characters under compatibility normalisation, as
// Python's unicodedata has it, except the grave accent, which the table turns into a quote.
TEST(HalfWidth, FullWidthFormsEqualPythonsNormalisation) {
    FILE* p = popen("/usr/bin/python3 -c \"import unicodedata as u\n"
                    "print(' '.join('%x' % ord(u.normalize('NFKC', chr(c))) "
                    "for c in range(0xFF01, 0xFF5F)))\" 2>/dev/null",
                    "r");
    ASSERT_NE(p, nullptr);
    std::vector<int> expected;
    unsigned v = 0;
    while (std::fscanf(p, "%x", &v) == 1)
        expected.push_back(int(v));
    pclose(p);
    if (expected.empty()) GTEST_SKIP() << "no python3 here";
    ASSERT_EQ(expected.size(), 0xFF5Fu - 0xFF01u);
    for (char16_t c = 0xFF01; c <= 0xFF5E; ++c) {
        if (c == 0xFF40) continue;
        char16_t text[2] = {c, 0};
        ToHalfWidth(text);
        EXPECT_EQ(int(text[0]), expected[c - 0xFF01]) << std::hex << int(c);
    }
}

// ---- Scripted districts ----

struct Place {
    int32_t code;
    std::u16string province, city, county;
    int32_t levels;
};
// Districts by the map unit square they cover (x / 100000, y / 100000).
std::map<std::pair<int32_t, int32_t>, Place> g_Places;
int g_PathCalls = 0;
int32_t g_GpsDistrict = -1;
std::map<int32_t, int32_t> g_Parents; // code -> parent (0 for a province)

const Place* PlaceAt(int32_t x, int32_t y) {
    auto it = g_Places.find({x / 100000, y / 100000});
    return it == g_Places.end() ? nullptr : &it->second;
}
void Put(char16_t* out, const std::u16string& s) {
    for (size_t i = 0; i <= s.size(); ++i)
        out[i] = i < s.size() ? s[i] : 0;
}
int32_t Path(int32_t x, int32_t y, char16_t* province, char16_t* city, char16_t* county,
             int32_t* levels) {
    ++g_PathCalls;
    const Place* p = PlaceAt(x, y);
    Put(province, p != nullptr ? p->province : u"");
    Put(city, p != nullptr ? p->city : u"");
    Put(county, p != nullptr ? p->county : u"");
    *levels = p != nullptr ? p->levels : 0;
    return p != nullptr ? p->code : -1;
}
int32_t FindAt(int32_t x, int32_t y, int32_t* code) {
    const Place* p = PlaceAt(x, y);
    *code = p != nullptr ? p->code : -1;
    return 0;
}
int32_t Record(int32_t code, SearchListItem* item) {
    *item = SearchListItem{};
    auto it = g_Parents.find(code);
    if (it == g_Parents.end()) return 1;
    item->code = uint32_t(code);
    item->parentCode = uint32_t(it->second);
    return 0;
}
int32_t Gps() {
    return g_GpsDistrict;
}
std::vector<uint8_t> g_Stations;
uint32_t g_Selection = 0;
const uint8_t* Stations(uint32_t) {
    return g_Stations.empty() ? nullptr : g_Stations.data();
}
uint32_t Selection(uint32_t) {
    return g_Selection;
}
int g_FmPanelClosed = 0;
void CloseFm() {
    ++g_FmPanelClosed;
}

class DistrictTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRoadNameBar();
        g_Places.clear();
        g_Parents.clear();
        g_PathCalls = 0;
        g_GpsDistrict = -1;
        g_Stations.clear();
        g_Selection = 0;
        g_FmPanelClosed = 0;
        g_RoadNameBarLinks.DistrictPathAtPoint = Path;
        g_RoadNameBarLinks.FindDistrictAtPoint = FindAt;
        g_RoadNameBarLinks.GetDistrictRecord = Record;
        g_RoadNameBarLinks.DescribeGpsPosition = Gps;
        g_RoadNameBarLinks.GetFmFrequency = Stations;
        g_RoadNameBarLinks.GetFmSelection = Selection;
        g_RoadNameBarLinks.CloseFmPanel = CloseFm;
        // Beijing: two counties of one city; Guangdong: Guangzhou's Tianhe.
        g_Places[{1, 1}] = {110105, u"北京", u"北京市", u"朝阳区", 3};
        g_Places[{1, 2}] = {110108, u"北京", u"北京市", u"海淀区", 3};
        g_Places[{2, 1}] = {440106, u"广东省", u"广州市", u"天河区", 3};
        g_Places[{3, 1}] = {440100, u"广东省", u"广州市", u"", 2};
        g_Parents = {{110105, 110100}, {110108, 110100}, {110100, 110000},
                     {110000, 0},      {440106, 440100}, {440100, 440000},
                     {440000, 0},      {10101, 10000},   {10000, 0}};
    }
    void TearDown() override {
        g_RoadNameBarLinks = g_DefaultRoadNameBarLinks;
        g_NaviConfig.FmEnabled = 0;
        g_NaviConfig.FmAutoByDistrict = 0;
        SetCurrentScreen(0);
        ResetRoadNameBar();
    }
};

TEST_F(DistrictTest, NameGetsTheDistrictInBracketsOrIsShortened) {
    g_Places[{5, 5}] = {440101, u"广东省", u"广州市", u"越秀", 3}; // label 广州市越秀 (5)
    g_Places[{6, 6}] = {440103, u"广东省", u"荔湾", u"荔湾", 3};   // county = city: 荔湾
    struct Case {
        int32_t x, y;
        std::u16string name, shown;
    };
    const std::u16string thirteen = u"一二三四五六七八九十甲乙丙";
    const Case cases[] = {
        {650000, 650000, u"人民路", u"人民路(荔湾)"},
        // 13 + 5 + 1 > 16: room for the last 14 - 13 characters of the label.
        {550000, 550000, thirteen, thirteen + u"(...秀)"},
        {550000, 550000, u"一二三四五六七八九十", u"一二三四五六七八九十(广州市越秀)"},
        {550000, 550000, u"一二三四五六七八九十甲", u"一二三四五六七八九十甲(...市越秀)"},
        {550000, 550000, u"一二三四五六七八九十甲乙丙丁戊己庚", u"一二三四五六七八九十甲乙丙丁..."},
        {550000, 550000, u"一二三四五六七八九十甲乙丙丁", u"一二三四五六七八九十甲乙丙丁"},
        {650000, 650000, u"", u"(荔湾)"},
        {950000, 950000, u"人民路", u"人民路"}, // no district: unchanged
    };
    for (const Case& c : cases) {
        char16_t name[ROAD_NAME_BAR_CHARS] = {};
        Put(name, c.name);
        ShortenNameForDisplay(c.x, c.y, name, 1);
        EXPECT_EQ(std::u16string(name), c.shown) << c.name.size() << " at " << c.x;
    }
}

TEST_F(DistrictTest, LabelJoinsCityAndCountyAndIsKeptNearby) {
    struct Case {
        Place place;
        std::u16string label;
    };
    const Case cases[] = {
        {{440106, u"广东省", u"广州市", u"天河区", 3}, u"广州市天河区"},
        {{440103, u"广东省", u"荔湾", u"荔湾", 3}, u"荔湾"},
        {{440100, u"广东省", u"广州市", u"", 2}, u"广东省广州市"},
        {{110000, u"北京", u"北京", u"", 1}, u"北京"},
    };
    int32_t x = 10000000;
    for (const Case& c : cases) {
        x += 10000000;
        g_Places[{x / 100000, 1}] = c.place;
        uint32_t valid = 0;
        EXPECT_EQ(U(GetDistrictLabelAt(x, 150000, &valid)), c.label);
        EXPECT_EQ(valid, 1u);
    }
    // Within 3000 units of the last query nothing is looked up again.
    const int calls = g_PathCalls;
    uint32_t valid = 0;
    EXPECT_EQ(U(GetDistrictLabelAt(x + 3000, 150000 - 3000, &valid)), u"北京");
    EXPECT_EQ(g_PathCalls, calls);
    GetDistrictLabelAt(x + 3001, 150000, &valid);
    EXPECT_EQ(g_PathCalls, calls + 1);
    // Outside any district the label is not valid.
    GetDistrictLabelAt(95000000, 95000000, &valid);
    EXPECT_EQ(valid, 0u);
}

TEST_F(DistrictTest, CityOfADistrictIsTheLevelBelowTheTop) {
    const std::pair<int32_t, int32_t> cases[] = {
        {110105, 110100}, // county -> city
        {110100, 110100}, // city -> itself
        {110000, 110000}, // a province alone
        {10101, 10000},   // a municipality's district -> the municipality
        {999999, 999999}, // no record
        {-1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CityOfDistrict(c.first), c.second) << c.first;
    EXPECT_EQ(SameCityDistrict(110105, 110108), 1);
    EXPECT_EQ(SameCityDistrict(440106, 440305), 0);
    EXPECT_EQ(SameCityDistrict(10101, 10902), 1);
    EXPECT_EQ(SameCityDistrict(-1, -1), 0);
}

// A drive: the first position says nothing; short moves say nothing; another county of the
// same city names the county; another province names all three; outside any district nothing.
TEST_F(DistrictTest, NoticeNamesWhatChangedOnTheDrive) {
    struct Step {
        int32_t x, y;
        int32_t changed;
        std::u16string text;
    };
    const Step steps[] = {
        {150000, 150000, 0, u""},                           // first position: 朝阳区
        {157000, 157000, 0, u"<null>"},                     // under 8000 units away
        {150000, 250000, 1, u"您已进入海淀区"},             // same city
        {150000, 150000, 1, u"您已进入朝阳区"},             // back again
        {250000, 150000, 1, u"您已进入广东省广州市天河区"}, // another province
        {350000, 150000, 1, u"您已进入广州市"},             // the city itself: no county
        {950000, 950000, 0, u"您已进入广州市"},             // no district: not spoken
    };
    for (const Step& s : steps) {
        int32_t changed = -1;
        EXPECT_EQ(U(UpdateDistrictFmText(s.x, s.y, 1, &changed)), s.text) << s.x << "," << s.y;
        EXPECT_EQ(changed, s.changed) << s.x << "," << s.y;
    }
    // The label of the last district is kept for the bar (announce 0) nearby.
    int32_t changed = 0;
    EXPECT_EQ(U(UpdateDistrictFmText(953000, 953000, 0, &changed)), u"广州市");
    EXPECT_EQ(g_CurrentCity, -1);
}

// Entering a city with FM stations on the main map: the chosen station is named, read within
// its 172-byte record even when the text fills it, and a choice beyond the records takes the
// first; the FM panel is closed once for the city.
TEST_F(DistrictTest, EnteringACityWithStationsNamesTheChosenStation) {
    g_NaviConfig.FmEnabled = 1;
    g_NaviConfig.FmAutoByDistrict = 1;
    SetCurrentScreen(568);
    g_GpsDistrict = 440106;
    std::vector<uint8_t> records(FM_STATION_BUFFER_SIZE, 0);
    const std::u16string first = u"一二三四五六七八九十一二三四五六七八九十"; // fills 40 bytes
    const std::u16string second = u"羊城交通台";
    for (size_t i = 0; i < first.size(); ++i) {
        records[FM_STATION_TEXT_AT + 2 * i] = uint8_t(first[i]);
        records[FM_STATION_TEXT_AT + 2 * i + 1] = uint8_t(first[i] >> 8);
    }
    // The second as the card kit writes a station of RARUDI.PXD.
    const std::vector<uint8_t> kit = paramkit::FmStation(440100, 1035, second);
    ASSERT_EQ(kit.size(), size_t(FM_STATION_RECORD_SIZE));
    std::copy(kit.begin(), kit.end(), records.begin() + FM_STATION_RECORD_SIZE);
    g_Stations = records;
    struct Case {
        uint32_t selection;
        std::u16string station;
    };
    const Case cases[] = {{1, second}, {7, first}};
    for (const Case& c : cases) {
        ResetRoadNameBar();
        g_FmPanelClosed = 0;
        g_Selection = c.selection;
        int32_t changed = 0;
        UpdateDistrictFmText(150000, 150000, 1, &changed); // first position, Beijing
        EXPECT_EQ(U(UpdateDistrictFmText(250000, 150000, 1, &changed)),
                  u"您已进入广东省广州市天河区。欢迎收听" + c.station);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(g_CurrentCity, 440100);
        EXPECT_EQ(g_FmPanelCity, 440100);
        EXPECT_EQ(g_FmPanelClosed, 1);
    }
    // The GPS position in another city: no station.
    ResetRoadNameBar();
    g_GpsDistrict = 110105;
    int32_t changed = 0;
    UpdateDistrictFmText(150000, 150000, 1, &changed);
    EXPECT_EQ(U(UpdateDistrictFmText(250000, 150000, 1, &changed)), u"您已进入广东省广州市天河区");
}

// ---- The ticker ----

std::vector<std::string> g_Events;
int32_t EventCount() {
    return int32_t(g_Events.size());
}
int32_t Event(int32_t i, TrafficEvent* e) {
    if (i < 0 || size_t(i) >= g_Events.size()) return -1;
    *e = TrafficEvent{};
    for (size_t k = 0; k < g_Events[size_t(i)].size() && k < sizeof e->text; ++k)
        e->text[k] = g_Events[size_t(i)][k];
    return 0;
}

// ---- The bar on the sample skin ----

struct ScriptedRoad {
    bool exists = true;
    std::u16string name;
    std::string number;
    std::vector<GeoPoint> shape;
};
ScriptedRoad g_Road;
int32_t RoadNear(int32_t, int32_t, int32_t, int32_t* cell, int32_t* link, char16_t*) {
    *cell = 7;
    *link = 3;
    return g_Road.exists ? 0 : -1;
}
int32_t LinkName(int32_t, int32_t, char16_t* dest, int32_t bytes) {
    int32_t n = 0;
    for (; n < int32_t(g_Road.name.size()) && n < bytes / 2 - 1; ++n)
        dest[n] = g_Road.name[size_t(n)];
    dest[n] = 0;
    return n;
}
// Map text: UTF-16 on the kit's cards.
int32_t RoadNumber(int32_t, int32_t, char* dest, int32_t* size) {
    int32_t n = 0;
    for (; n < int32_t(g_Road.number.size()) && 2 * n + 2 < *size - 2; ++n) {
        dest[2 * n] = g_Road.number[size_t(n)];
        dest[2 * n + 1] = 0;
    }
    dest[2 * n] = dest[2 * n + 1] = 0;
    *size = 2 * n;
    return 0;
}
int32_t Shape(int32_t, int32_t, int32_t* count, GeoPoint* out) {
    int32_t n = 0;
    for (; n < int32_t(g_Road.shape.size()) && n < *count; ++n)
        out[n] = g_Road.shape[size_t(n)];
    *count = n;
    return n;
}

class RoadNameBarFrames : public SampleSkinFixture, public ::testing::WithParamInterface<bool> {
protected:
    MainSettings settings_{};
    void SetUp() override {
        SampleSkinFixture::SetUp();
        UseSampleSkin(GetParam() ? 800 : 480, GetParam() ? 480 : 800);
        UseSampleFonts();
        settings_.ScaleLevel = 5;
        settings_.GpsFixState = 1;
        g_MainSettings = &settings_;
        ResetRoadNameBar();
        g_Road = ScriptedRoad{};
        g_Places.clear();
        g_Places[{1, 1}] = {110105, u"北京", u"北京市", u"朝阳区", 3};
        g_Events.clear();
        g_RoadNameBarLinks.FindRoadNear = RoadNear;
        g_RoadNameBarLinks.GetLinkName = LinkName;
        g_RoadNameBarLinks.GetRoadNumber = RoadNumber;
        g_RoadNameBarLinks.GetLinkShapePoints = Shape;
        g_RoadNameBarLinks.DistrictPathAtPoint = Path;
        g_RoadNameBarLinks.FindDistrictAtPoint = FindAt;
        g_RoadNameBarLinks.GetTrafficEventCount = EventCount;
        g_RoadNameBarLinks.GetTrafficEvent = Event;
        g_SidePanelWidth = 0;
        SetCurrentScreen(MAIN_MAP_SCREEN);
    }
    void TearDown() override {
        g_RoadNameBarLinks = g_DefaultRoadNameBarLinks;
        g_NaviConfig.FmEnabled = 0;
        g_MainSettings = nullptr;
        ResetRoadNameBar();
        SampleSkinFixture::TearDown();
    }
    void Paint(int16_t collapsed = 0) {
        GfxFillSurface(0xF2, 0xEF, 0xE9, GetDisplaySurface());
        SetRedrawMode(1);
        DrawMapInfoPanel(150000, 150000, collapsed, 0, GetDisplaySurface());
        PresentFrame(GetDisplaySurface(), 0);
    }
    std::string Name(const char* what) const {
        return std::string("road_name_bar_") + what + (GetParam() ? "_landscape" : "_portrait");
    }
};

// A road within one county: its number, its half-width name and the district in brackets, on
// the narrowest bar that holds them, centred; an FM icon where the city has stations.
TEST_P(RoadNameBarFrames, NamesTheRoadWithNumberAndDistrict) {
    g_Road.name = u"京港澳高速（北段）";
    g_Road.number = "G4";
    g_Road.shape = {{110000, 120000}, {190000, 180000}};
    Paint();
    EXPECT_EQ(std::u16string(g_RoadNameBarCache.name), u"G4京港澳高速(北段)(...朝阳区)");
    const BarRect r = g_RoadNameBarRect;
    EXPECT_EQ(r.x, (g_ScreenWidth - r.w) / 2);
    ExpectFrameMatches(Name("district").c_str(), 0, r.y - 4, g_ScreenWidth, r.h + 8);
    EXPECT_EQ(IsInRoadNameBar(r.x + 1, r.y + 1), 0); // no FM features
    g_NaviConfig.FmEnabled = 1;
    g_Stations.assign(FM_STATION_BUFFER_SIZE, 0);
    g_RoadNameBarLinks.GetFmFrequency = Stations;
    Paint();
    EXPECT_EQ(g_FmIconState, 1);
    ExpectFrameMatches(Name("fm").c_str(), 0, r.y - 4, g_ScreenWidth, r.h + 8);
    const BarRect f = g_RoadNameBarRect;
    EXPECT_EQ(IsInRoadNameBar(f.x + f.w - 20, f.y + 5), 1);
    EXPECT_EQ(IsInRoadNameBar(f.x - 1, f.y + 5), 0);
    EXPECT_EQ(IsInRoadNameBar(f.x + 5, f.y + f.h), 0);
    g_Stations.clear();
    ResetRoadNameBar();
    Paint();
    EXPECT_EQ(g_FmIconState, 2);
    EXPECT_EQ(IsInRoadNameBar(f.x + f.w - 20, f.y + 5), 0);
}

// An unnamed road in one county shows the district alone; a road that crosses into another
// city shows nothing and no bar is drawn; a name and number longer than the cache are cut to it.
TEST_P(RoadNameBarFrames, UnnamedAndLongNames) {
    g_Road.shape = {{110000, 120000}, {190000, 180000}};
    Paint();
    EXPECT_EQ(std::u16string(g_RoadNameBarCache.name), u"(北京市朝阳区)");
    ResetRoadNameBar();
    g_Road.shape = {{110000, 120000}, {990000, 180000}};
    g_RoadNameBarRect = BarRect{-1, -1, -1, -1};
    Paint();
    EXPECT_EQ(std::u16string(g_RoadNameBarCache.name), u"");
    EXPECT_EQ(g_RoadNameBarRect.w, -1);
    ResetRoadNameBar();
    g_Road.number = "G" + std::string(30, '1');
    g_Road.name = std::u16string(127, u'路');
    Paint();
    EXPECT_EQ(std::u16string(g_RoadNameBarCache.name).size(), size_t(ROAD_NAME_BAR_CHARS - 1));
    EXPECT_EQ(g_RoadNameBarCache.x, 150000);
}

// With the panel folded the ticker takes the bar: an event of one page stays for ten
// refreshes; a longer event shows each of its pages for three refreshes, the pages together
// being the whole event.
TEST_P(RoadNameBarFrames, TickerPagesThroughTheEvents) {
    g_Road.exists = false;
    std::string longEvent;
    for (int i = 0; i < 55; ++i)
        longEvent += char('a' + i % 26);
    g_Events = {"Jam ahead", longEvent};
    for (int i = 0; i < 10; ++i) {
        Paint(1);
        EXPECT_EQ(std::u16string(g_TickerText), u"Jam ahead 1/2") << i;
    }
    std::vector<std::u16string> runs;
    std::vector<int> lengths;
    for (int i = 0; i < 30; ++i) {
        Paint(1);
        const std::u16string shown = g_TickerText;
        if (runs.empty() || shown != runs.back()) {
            if (!runs.empty() && shown == runs.front()) break; // the event's second round
            runs.push_back(shown);
            lengths.push_back(0);
        }
        ++lengths.back();
    }
    ASSERT_GE(runs.size(), 2u);
    std::u16string whole;
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(lengths[i], 3) << i;
        ASSERT_EQ(runs[i].substr(runs[i].size() - 4), u" 2/2");
        whole += runs[i].substr(0, runs[i].size() - 4);
    }
    EXPECT_EQ(whole, std::u16string(longEvent.begin(), longEvent.end()));
}

INSTANTIATE_TEST_SUITE_P(Orientations, RoadNameBarFrames, ::testing::Bool());

} // namespace test_road_name_bar
