// The search region (616), the district browse (620), the district name search (621) and the
// region POI search (622) through the real start-up on the sample card, every tap and key as the
// port delivers it: 616 from the name search's district button lists the search district's
// siblings under the right all row, filters within the parent, drills down and up, and its
// choice scopes the name search; 620 walks the tree to a district's centre; 622 lists the hits
// of two letters and keeps them for the return; the card kit's fixture districts (a province of
// the special code, a municipality of 200 districts, chains deeper than the level stacks) show
// the full-stack rules and the self row's limit.
#include "hmi/input_frame.h"
#include "port/win_text.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/e2e/sample_pois.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/mapkit/district_writer.h"
#include "tools/mapkit/map_writer.h"
#include "tools/paramkit/sample_params.h"
#include "tools/searchkit/category_map_writer.h"
#include "tools/searchkit/poi_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test_region_screens_e2e {

constexpr unsigned kSearchKey = 123, kEnter = 13, kEsc = 27, kMenuKey = 113;
// The levels the district browse's path and the district name search's stack hold.
constexpr int32_t DISTRICT_BROWSE_LEVELS = 8, DISTRICT_SEARCH_LEVELS = 8;

using Probe = NaviRegionScreensProbe;

struct District {
    uint32_t code, parent;
    int level;
    std::u16string name;
};

// The sample card's districts as the kit lists them beside it.
std::vector<District> ReadDistricts() {
    std::vector<District> out;
    std::ifstream in(SampleCardTemplate() + ".districts.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() < 4) continue;
        out.push_back({uint32_t(std::stoul(c[0])), uint32_t(std::stoul(c[1])), std::stoi(c[2]),
                       port::Utf8ToUtf16(c[3])});
    }
    return out;
}

std::vector<const District*> ChildrenOf(const std::vector<District>& all, uint32_t parent) {
    std::vector<const District*> out;
    for (const District& d : all)
        if (d.parent == parent) out.push_back(&d);
    return out;
}

std::u16string Text(const char16_t* t) {
    return std::u16string(t);
}

Probe Read() {
    Probe p{};
    auto fn = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbeRegionScreens");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
    EXPECT_EQ(ok, 1);
    return p;
}

int32_t Act(int32_t action, int32_t value) {
    auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                         "NaviProbeRegionAction");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(action, value)); }, &ok);
    return int32_t(ok);
}

// The row of the list whose text is `text` among the first 16 shown, -1 when none.
int32_t RowShowing(const Probe& p, const std::u16string& text) {
    for (int32_t i = 0; i < 16; ++i)
        if (Text(p.rowText[i]) == text) return i;
    return -1;
}

class RegionScreensEndToEnd : public HarnessCardTest {
protected:
    // The sample card on the map; with fixtures, the kit's fixture districts added to its own.
    bool Start(bool fixtures = false, int width = 800, int height = 480,
               const std::function<void(ConfigWriter*)>& configure = nullptr) {
        namespace fs = std::filesystem;
        LayStartableCardOnTheMap(card_);
        Without3DSetUp(card_); // screens change at once, without animated transitions
        if (width != 800 || configure) {
            for (const auto& e : fs::directory_iterator(SampleSkinFolder(2) + "/NaviResFile")) {
                const std::string to = card_ + "/NaviResFile/" + e.path().filename().string();
                if (e.path().filename() == "NaviConfig.dll" || width == 800) continue;
                fs::remove(to);
                fs::copy_file(e.path(), to);
            }
            auto config = std::make_unique<ConfigWriter>();
            ConfigWriterSample800x480(config.get());
            ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
            ConfigSetNumber(config.get(), "ScreenWidth", width);
            ConfigSetNumber(config.get(), "ScreenHeight", height);
            if (configure) configure(config.get());
            if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
                CFGKIT_OK)
                return false;
        }
        if (fixtures && !LayFixtureDistricts()) return false;
        if (!paramkit::WriteSampleNaviParams(card_, 0, 0)) return false;
        HarnessOptions options;
        options.card = card_;
        options.width = width;
        options.height = height;
        if (HarnessStart(options) != kHostOk) return false;
        for (int i = 0; i < 70; ++i)
            HarnessAdvance(100);
        if (Read().screen == 632) {
            HarnessTap(width / 2, height / 2);
            HarnessAdvance(200);
        }
        return Read().screen == 568;
    }
    // The card's district file and table with the fixture districts, and the POI indexes their
    // provinces need to be listed (copies of the card's own).
    bool LayFixtureDistricts() {
        std::ifstream in(card_ + "/NAVIDIST.PXD", std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<KitDistrict> districts;
        std::map<uint32_t, KitSearchName> names;
        if (!ReadKitDistrictFile(file, &districts, &names) || districts.empty()) return false;
        AddSearchScreenFixtureDistricts(&districts, &names, districts[0].centre.x,
                                        districts[0].centre.y);
        if (ReplaceCardMapFile(card_, "NAVIDIST.PXD", KitDistrictFile(districts, names)) != 0 ||
            ReplaceCardMapFile(card_, "NAVIDTAB.PXD", KitDistrictTable(districts, names)) != 0)
            return false;
        namespace fs = std::filesystem;
        const std::string poi = card_ + "/POI_DATA/POI99.PXD";
        for (const char* copy : {"POI85.PXD", "POI98.PXD", "POI01.PXD"}) {
            std::error_code e;
            fs::copy_file(poi, card_ + "/POI_DATA/" + copy, fs::copy_options::overwrite_existing,
                          e);
            if (e) return false;
        }
        return true;
    }
    static void TapRect(const int32_t r[4]) {
        HarnessTap((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
        HarnessAdvance(100);
    }
    static void TapSkin(const char* element, int32_t index) {
        int32_t r[4] = {};
        ASSERT_TRUE(ProbeSkinPicture(element, index, r));
        HarnessTap(r[0] + r[2] / 2, r[1] + r[3] / 2);
        HarnessAdvance(100);
    }
    static void TapLetters(const std::string& letters) {
        for (char c : letters)
            TapSkin("SKIN_LETTER_KEYS", (c - 'A') * 4);
    }
    static void ChooseLetters() {
        TapSkin("SKIN_INPUT_FRAME", 6 * 4);        // the method key: 629
        TapSkin("SKIN_INPUT_METHOD_POPUP", 1 * 4); // letters
    }
    // Off the map and the name search: a tap in the middle of the screen.
    static void ToTheMap() {
        const int32_t screen = Read().screen;
        if (screen == 568 || screen == 615) return;
        HarnessTap(400, 240);
        HarnessAdvance(500);
    }
    // The search key opens 615 (whose opening sets the search district from the GPS position;
    // `district` then replaces it); its district button (control 5) opens 616.
    static void OpenRegionFromNameSearch(int32_t district = 0) {
        ToTheMap();
        if (Read().screen != 615) {
            HarnessKey(kSearchKey);
            HarnessAdvance(100);
        }
        ASSERT_EQ(Read().screen, 615);
        if (district > 0) {
            ASSERT_EQ(Act(2, district), 1);
        }
        auto fn = LoadedEntry<int32_t (*)(NaviSearchScreensProbe*)>(NaviProbedLibraryPath(),
                                                                    "NaviProbeSearchScreens");
        ASSERT_NE(fn, nullptr);
        NaviSearchScreensProbe s{};
        intptr_t ok = 0;
        HarnessOnMain([&] { return intptr_t(fn(&s)); }, &ok);
        TapRect(s.control[5]);
    }
    static void OpenFromMenu(int32_t control) {
        ToTheMap();
        if (Read().screen != 615) {
            HarnessKey(kSearchKey);
            HarnessAdvance(100);
        }
        TapSkin("SKIN_NAME_SEARCH", 4 * 4); // more methods: 614
        ASSERT_EQ(Read().screen, 614);
        TapSkin("SKIN_SEARCH_MENU", control * 4);
        HarnessAdvance(500);
    }
    // Taps the list row showing `text` (the grid's first page).
    static bool TapRow(const std::u16string& text) {
        const Probe p = Read();
        const int32_t i = RowShowing(p, text);
        if (i < 0) return false;
        TapRect(p.listRow[i]);
        return true;
    }
};

TEST_F(RegionScreensEndToEnd, OpenedFromACountyItListsItsSiblingsUnderTheCitysAllRow) {
    const std::vector<District> all = ReadDistricts();
    const District* county = nullptr;
    for (const District& d : all)
        if (d.level == 3 && ChildrenOf(all, d.parent).size() >= 2 && county == nullptr) county = &d;
    if (county == nullptr) GTEST_SKIP() << "the sample card has no city of two counties";
    ASSERT_TRUE(Start());
    OpenRegionFromNameSearch(int32_t(county->code));
    Probe p = Read();
    ASSERT_EQ(p.screen, 616);
    EXPECT_EQ(p.regionCaller, 615);
    EXPECT_EQ(p.regionParent, int32_t(county->parent));
    EXPECT_EQ(p.regionAllRow, 1);
    EXPECT_EQ(p.listCount, int32_t(ChildrenOf(all, county->parent).size()) + 1);
    const District* city = nullptr;
    for (const District& d : all)
        if (d.code == county->parent) city = &d;
    ASSERT_NE(city, nullptr);
    // 全 and the last character of the city's name.
    EXPECT_EQ(Text(p.rowText[0] + 0), std::u16string(u"全") + city->name.back());
    ASSERT_GE(p.listSelected, 1);
    EXPECT_EQ(Text(p.rowText[p.listSelected - p.listFirst * 4]), county->name)
        << "the county is selected";
    EXPECT_EQ(p.controlState[4], 0) << "Up is on below the top";

    // Up: the cities of the province, the city selected, the province's all row 全省.
    TapRect(p.control[4]);
    p = Read();
    EXPECT_EQ(p.regionParent, int32_t(city->parent));
    EXPECT_EQ(Text(p.rowText[0]), u"全省");
    EXPECT_EQ(Text(p.rowText[p.listSelected - p.listFirst * 4]), city->name);
    // Up again: the provinces, no all row, Up greyed.
    TapRect(p.control[4]);
    p = Read();
    EXPECT_EQ(p.regionParent, 0);
    EXPECT_EQ(p.regionAllRow, 0);
    EXPECT_EQ(p.controlState[4], 3) << "Up is greyed at the top";
    // The province drills down into its cities; Up comes back with it selected.
    const District* province = nullptr;
    for (const District& d : all)
        if (d.code == city->parent) province = &d;
    ASSERT_NE(province, nullptr);
    ASSERT_TRUE(TapRow(province->name.substr(0, 2)) || TapRow(province->name));
    p = Read();
    EXPECT_EQ(p.screen, 616);
    EXPECT_EQ(p.regionParent, int32_t(province->code));
    EXPECT_EQ(p.regionDepth, 1);
    TapRect(p.control[4]);
    p = Read();
    EXPECT_EQ(p.regionParent, 0);
    EXPECT_EQ(p.regionDepth, 0);
    EXPECT_GE(p.listSelected, 0);
}

TEST_F(RegionScreensEndToEnd, TypedInitialsFilterWithinTheParentAndNothingFoundKeepsTheText) {
    const std::vector<District> all = ReadDistricts();
    const District* county = nullptr;
    for (const District& d : all)
        if (d.level == 3 && county == nullptr) county = &d;
    if (county == nullptr) GTEST_SKIP() << "the sample card has no county";
    const std::string key = KitLetterKey(county->name).substr(0, 2);
    ASSERT_EQ(key.size(), 2u);
    size_t within = 0;
    for (const District* d : ChildrenOf(all, county->parent))
        within += KitLetterKey(d->name).find(key) != std::string::npos ? 1 : 0;
    ASSERT_TRUE(Start());
    OpenRegionFromNameSearch(int32_t(county->code));
    ASSERT_EQ(Read().screen, 616);
    const int32_t before = Read().listCount;
    TapSkin("SKIN_INPUT_FRAME", 10 * 4); // the list toggle: the keyboard
    ChooseLetters();
    TapLetters(key.substr(0, 1));
    Probe p = Read();
    EXPECT_EQ(Text(p.text), port::Utf8ToUtf16(key.substr(0, 1)));
    EXPECT_EQ(p.listCount, before) << "one character keeps the list";
    TapLetters(key.substr(1, 1));
    p = Read();
    EXPECT_EQ(p.regionAllRow, 0);
    EXPECT_EQ(p.listCount, int32_t(within)) << "the parent's districts whose initials hold " << key;
    EXPECT_EQ(RowShowing(p, county->name), 0);
    // Cleared: the parent's children and the all row again.
    for (int i = 0; i < 2; ++i)
        TapSkin("SKIN_INPUT_FRAME", 4 * 4);
    p = Read();
    EXPECT_EQ(p.listCount, before);
    EXPECT_EQ(p.regionAllRow, 1);
    // Letters no district of the parent holds: the notice, once, and the text stays.
    TapLetters("QX");
    HarnessAdvance(200);
    p = Read();
    EXPECT_EQ(p.screen, 613);
    EXPECT_EQ(p.regionBoxes, 1);
    HarnessKey(kEnter);
    HarnessAdvance(200);
    p = Read();
    EXPECT_EQ(p.screen, 616);
    EXPECT_EQ(Text(p.text), u"QX");
    EXPECT_EQ(p.regionBoxes, 1);
}

TEST_F(RegionScreensEndToEnd, AChosenCountyIsSavedAndScopesTheNameSearch) {
    const std::vector<District> all = ReadDistricts();
    const District* county = nullptr;
    for (const District& d : all)
        if (d.level == 3 && county == nullptr) county = &d;
    if (county == nullptr) GTEST_SKIP() << "the sample card has no county";
    ASSERT_TRUE(Start());
    OpenRegionFromNameSearch(int32_t(county->code));
    ASSERT_TRUE(TapRow(county->name));
    Probe p = Read();
    EXPECT_EQ(p.screen, 615) << "back to the caller";
    EXPECT_EQ(p.searchDistrict, int32_t(county->code));
    EXPECT_EQ(p.requestRegion, int32_t(county->code)) << "the name search's index of the county";
    // The all row takes the whole city.
    OpenRegionFromNameSearch();
    ASSERT_EQ(Read().screen, 616);
    TapRect(Read().listRow[0]);
    p = Read();
    EXPECT_EQ(p.screen, 615);
    EXPECT_EQ(p.searchDistrict, int32_t(county->parent));
}

TEST_F(RegionScreensEndToEnd, TheSpecialProvincesAllRowAndAFullStackTakesTheDistrict) {
    ASSERT_TRUE(Start(true));
    OpenRegionFromNameSearch(853001);
    Probe p = Read();
    ASSERT_EQ(p.screen, 616);
    EXPECT_EQ(p.regionParent, int32_t(FIXTURE_SPECIAL_PROVINCE));
    EXPECT_EQ(Text(p.rowText[0]), u"全区");
    EXPECT_EQ(p.listCount, 4);
    // The deep province: its cities hold cities. Two drill-downs stack; the third would need a
    // fourth entry and takes the district.
    TapRect(p.control[4]);
    ASSERT_EQ(Read().regionParent, 0);
    ASSERT_TRUE(TapRow(u"深层"));
    const std::vector<uint32_t> chain = FixtureDeepChain();
    p = Read();
    ASSERT_EQ(p.regionParent, int32_t(FIXTURE_DEEP_PROVINCE));
    ASSERT_TRUE(TapRow(u"层1市"));
    p = Read();
    EXPECT_EQ(p.regionDepth, 2);
    EXPECT_EQ(p.regionParent, int32_t(chain[0]));
    ASSERT_TRUE(TapRow(u"层2市"));
    p = Read();
    EXPECT_EQ(p.screen, 615) << "the full stack takes the district";
    EXPECT_EQ(p.searchDistrict, int32_t(chain[1]));
}

TEST_F(RegionScreensEndToEnd, TheDistrictBrowseWalksTheTreeToADistrictsCentre) {
    const std::vector<District> all = ReadDistricts();
    const District* county = nullptr;
    for (const District& d : all)
        if (d.level == 3 && county == nullptr) county = &d;
    if (county == nullptr) GTEST_SKIP() << "the sample card has no county";
    ASSERT_TRUE(Start(true));
    OpenFromMenu(9);
    Probe p = Read();
    ASSERT_EQ(p.screen, 620);
    EXPECT_EQ(p.browseLevel, 0);
    EXPECT_EQ(p.controlState[2], 3) << "up is greyed at the top";
    // The municipality: itself as row 0, then 199 of its 200 districts (the point table's 200).
    ASSERT_TRUE(TapRow(u"北京"));
    p = Read();
    EXPECT_EQ(p.browseLevel, 1);
    EXPECT_EQ(p.browseSelfRow, 1);
    EXPECT_EQ(p.browseRows, FIXTURE_MUNICIPALITY_CHILDREN);
    EXPECT_EQ(Text(p.rowText[0]), u"北京");
    EXPECT_EQ(Text(p.rowText[1]), u"测试1区");
    // Row 0 goes to the municipality's centre.
    TapRect(p.listRow[0]);
    p = Read();
    EXPECT_EQ(p.screen, 573);
    EXPECT_EQ(Text(p.selectedName), u"北京市");
    EXPECT_EQ(p.browsePointCount, FIXTURE_MUNICIPALITY_CHILDREN);
    EXPECT_EQ(p.browseChosen, 0);

    // The sample province to a county of it: the county without children goes to the map.
    OpenFromMenu(9);
    const District* city = nullptr;
    for (const District& d : all)
        if (d.code == county->parent) city = &d;
    const District* province = nullptr;
    for (const District& d : all)
        if (d.code == city->parent) province = &d;
    ASSERT_TRUE(TapRow(province->name.substr(0, 2)));
    ASSERT_TRUE(TapRow(city->name));
    p = Read();
    EXPECT_EQ(p.browseLevel, 2);
    EXPECT_EQ(p.browseSelfRow, 1) << "level 2 has the self row";
    ASSERT_TRUE(TapRow(county->name));
    p = Read();
    EXPECT_EQ(p.screen, 573);
    EXPECT_EQ(Text(p.selectedName), county->name);
}

TEST_F(RegionScreensEndToEnd, TheDistrictBrowseShowsADistrictBeyondItsLevelsOnTheMap) {
    ASSERT_TRUE(Start(true));
    OpenFromMenu(9);
    ASSERT_EQ(Read().screen, 620);
    ASSERT_TRUE(TapRow(u"深层"));
    const std::vector<uint32_t> chain = FixtureDeepChain();
    for (size_t i = 0; i < chain.size(); ++i) {
        std::u16string name = u"层" + port::Utf8ToUtf16(std::to_string(i + 1)) + u"市";
        ASSERT_TRUE(TapRow(name)) << i;
        const Probe p = Read();
        if (i + 1 < size_t(DISTRICT_BROWSE_LEVELS)) {
            ASSERT_EQ(p.screen, 620) << i;
            EXPECT_EQ(p.browseLevel, int32_t(i) + 2);
        } else {
            EXPECT_EQ(p.screen, 573) << "the full path shows the district instead";
            EXPECT_EQ(Text(p.selectedName), name);
            break;
        }
    }
}

TEST_F(RegionScreensEndToEnd, TheRegionPoiSearchListsHitsAndKeepsThemForTheReturn) {
    std::ifstream in(SampleCardTemplate() + ".pois.tsv");
    std::map<std::string, int> counts;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() < 6 || c[0] == "2407") continue;
        std::stringstream keys(c[5]);
        std::set<std::string> seen;
        for (std::string k; std::getline(keys, k, '|');)
            for (size_t at = 0; at + 2 <= k.size(); ++at)
                seen.insert(k.substr(at, 2));
        for (const std::string& s : seen)
            ++counts[s];
    }
    std::string letters;
    for (const auto& [s, n] : counts)
        if (n >= 3 && n <= 30 && letters.empty()) letters = s;
    if (letters.empty()) GTEST_SKIP() << "the sample card has no POIs";
    ASSERT_TRUE(Start());
    OpenFromMenu(10);
    Probe p = Read();
    ASSERT_EQ(p.screen, 622);
    EXPECT_EQ(p.poiIndexOpen, 1);
    EXPECT_EQ(p.poiOpens, 1);
    ChooseLetters();
    TapLetters(letters.substr(0, 1));
    p = Read();
    EXPECT_EQ(p.listCount, 0) << "one letter lists nothing";
    EXPECT_EQ(p.poiBoxes, 0) << "and shows no notice";
    TapLetters(letters.substr(1, 1));
    p = Read();
    ASSERT_EQ(p.listCount, counts[letters]) << letters;
    EXPECT_EQ(p.poiOpens, 1) << "the index opened once";
    const int32_t searches = p.poiSearches;
    const std::u16string first = Text(p.rowText[0]);
    TapRect(p.listRow[1]);
    p = Read();
    EXPECT_EQ(p.screen, 573);
    EXPECT_EQ(p.poiIndexOpen, 0) << "leaving closes the index";
    // The point screen's return: the list, its selection and the text without a search.
    ASSERT_EQ(Act(1, 573 * 1000 + 622), 1);
    p = Read();
    EXPECT_EQ(p.screen, 622);
    EXPECT_EQ(p.listCount, counts[letters]);
    EXPECT_EQ(p.listSelected, 1);
    EXPECT_EQ(Text(p.text), port::Utf8ToUtf16(letters));
    EXPECT_EQ(p.poiSearches, searches) << "not searched again";
    EXPECT_EQ(Text(p.rowText[0]), first);
    // The region screen's return searches again.
    TapRect(p.control[6]);
    ASSERT_EQ(Read().screen, 616);
    // Row 0: the all row below a parent; a province at the top drills down to its all row.
    for (int i = 0; i < 3 && Read().screen == 616; ++i)
        TapRect(Read().listRow[0]);
    p = Read();
    EXPECT_EQ(p.screen, 622);
    EXPECT_EQ(p.poiSearches, searches + 1);
    EXPECT_EQ(p.listCount, counts[letters]) << "region -1's index: the same hits";
    // The menu key jumps away: the screen's leave runs and the index closes.
    HarnessKey(kMenuKey);
    HarnessAdvance(100);
    p = Read();
    EXPECT_EQ(p.screen, 584);
    EXPECT_EQ(p.poiIndexOpen, 0);
}

TEST_F(RegionScreensEndToEnd, TheDistrictNameSearchListsAKindsPoisAndStaysOnAFullStack) {
    ASSERT_TRUE(Start(true));
    // 665 with the fixture's kind: the districts under its code as category rows, its POIs after
    // them.
    ASSERT_EQ(Act(0, int32_t(FIXTURE_KIND_CODE)), 1);
    Probe p = Read();
    ASSERT_EQ(p.screen, 621);
    EXPECT_EQ(p.nameOwner, 665);
    EXPECT_EQ(p.nameLevel, 2);
    EXPECT_EQ(p.nameParent, int32_t(FIXTURE_KIND_CODE));
    EXPECT_EQ(p.nameCategoryRows, 1);
    EXPECT_EQ(Text(p.rowText[0]), u"分类1");
    // Down the chain: each level one row under the last; the stack holds eight levels with one
    // kept for the way to a POI, so at level 7 a further row stays.
    for (int32_t level = 2; level < DISTRICT_SEARCH_LEVELS + 2; ++level) {
        p = Read();
        if (p.nameCategoryRows < 1) break;
        const int32_t before = p.nameLevel;
        TapRect(p.listRow[0]);
        p = Read();
        EXPECT_EQ(p.screen, 621);
        if (before + 1 >= DISTRICT_SEARCH_LEVELS)
            EXPECT_EQ(p.nameLevel, before) << "a full stack stays";
        else
            EXPECT_EQ(p.nameLevel, before + 1);
    }
    EXPECT_EQ(Read().nameLevel, DISTRICT_SEARCH_LEVELS - 1);
    // Back pops level by level to 2, then returns to 665.
    for (int32_t i = 0; i < DISTRICT_SEARCH_LEVELS; ++i)
        if (Read().screen == 621) TapRect(Read().control[0]);
    EXPECT_EQ(Read().screen, 665);
}

// Two typed letters list the districts of the whole tree whose initials hold them, without the
// provinces but with the municipalities; one letter changes nothing; letters no district holds
// say so once.
TEST_F(RegionScreensEndToEnd, TheDistrictBrowseListsTypedHitsWithoutProvinces) {
    ASSERT_TRUE(Start(true));
    OpenFromMenu(9);
    Probe p = Read();
    ASSERT_EQ(p.screen, 620);
    const int32_t provinces = p.listCount;
    TapSkin("SKIN_INPUT_FRAME", 10 * 4); // the list toggle: the keyboard
    ChooseLetters();
    TapLetters("S");
    p = Read();
    EXPECT_EQ(p.browseTextMode, 0);
    EXPECT_EQ(p.listCount, provinces) << "one letter keeps the provinces";
    TapLetters("C");
    p = Read();
    EXPECT_EQ(p.browseTextMode, 1);
    const std::vector<uint32_t> chain = FixtureDeepChain();
    // The card's own cities and counties whose initials hold SC too (渑池市 read SHENG CHI).
    int32_t own = 0;
    for (const District& d : ReadDistricts())
        own += d.level > 1 && KitLetterKey(d.name).find("SC") != std::string::npos ? 1 : 0;
    EXPECT_EQ(p.listCount, int32_t(chain.size()) + own) << "the deep province's cities, not itself";
    for (int32_t i = 0; i < 16 && i < p.listCount; ++i)
        EXPECT_NE(Text(p.rowText[i]), u"深层") << "no province";
    EXPECT_GE(RowShowing(p, u"层1市"), 0);
    // The municipality stays among the hits of its initials.
    for (int i = 0; i < 2; ++i)
        TapSkin("SKIN_INPUT_FRAME", 4 * 4);
    EXPECT_EQ(Read().listCount, provinces) << "cleared: the provinces again";
    TapLetters("BJ");
    p = Read();
    EXPECT_EQ(p.browseTextMode, 1);
    EXPECT_EQ(Text(p.rowText[0]), u"北京") << "the municipality";
    EXPECT_GT(p.listCount, 1) << "and its districts";
    // At the top a typed hit is gone to at once: the municipality's centre on the map.
    TapRect(p.listRow[0]);
    p = Read();
    EXPECT_EQ(p.screen, 573);
    EXPECT_EQ(Text(p.selectedName), u"北京市");
}

// With a special kind and the category filter mode, the district name search's categories
// start with the special kind; choosing it lists its POIs at once, and back returns to the
// categories. On the sample card the category map gives the dealers (1922) the car repairers
// (1923): the listing is the POIs of both kinds in the search district, nearest first.
TEST_F(RegionScreensEndToEnd, TheSpecialKindListsItsPoisAtOnceAndBackReturnsToTheCategories) {
    std::set<uint32_t> kinds{1922};
    for (const KitCategoryMapping& m : SampleCategoryMap())
        if (m.kind == 1922 && m.mapped != 0) kinds.insert(m.mapped);
    struct Named {
        uint32_t district;
        std::u16string name;
    };
    std::vector<Named> ofKinds;
    {
        std::ifstream in(SampleCardTemplate() + ".pois.tsv");
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> c;
            std::stringstream row(line);
            for (std::string cell; std::getline(row, cell, '\t');)
                c.push_back(cell);
            if (c.size() >= 9 && kinds.count(uint32_t(std::stoul(c[0]))) != 0)
                ofKinds.push_back({uint32_t(std::stoul(c.back())), port::Utf8ToUtf16(c[4])});
        }
    }
    if (ofKinds.empty()) GTEST_SKIP() << "the sample card has no dealers";
    const std::vector<District> all = ReadDistricts();
    // Whether district d lies in (or is) district within.
    auto inside = [&all](uint32_t d, uint32_t within) {
        for (int steps = 0; steps < 8 && d != 0; ++steps) {
            if (d == within) return true;
            uint32_t parent = 0;
            for (const District& x : all)
                if (x.code == d) parent = x.parent;
            d = parent;
        }
        return false;
    };
    ASSERT_TRUE(Start(false, 800, 480, [](ConfigWriter* c) {
        ConfigSetNumber(c, "SpecialPoiKind", 1922);
        ConfigSetNumber(c, "CategoryFilterMode", 1);
        ConfigSetText(c, "SpecialPoiKindName", "\xCC\xD8\xD4\xBC\xBE\xAD\xCF\xFA"); // 特约经销
    }));
    // A caller other than the category screen and the route menu opens it at its categories.
    auto open = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                                    "NaviProbeOpenScreenRow");
    ASSERT_NE(open, nullptr);
    intptr_t ok = 0;
    HarnessOnMain([&] { return intptr_t(open(621, 614, 0)); }, &ok);
    ASSERT_EQ(ok, 1);
    HarnessAdvance(200);
    Probe p = Read();
    ASSERT_EQ(p.screen, 621);
    EXPECT_EQ(p.nameLevel, 0);
    const int32_t categories = p.listCount;
    ASSERT_GT(categories, 1);
    EXPECT_EQ(Text(p.rowText[0]), u"特约经销") << "the special kind first";
    TapRect(p.listRow[0]);
    p = Read();
    ASSERT_EQ(p.screen, 621);
    EXPECT_EQ(p.nameLevel, 2) << "its kinds skipped";
    EXPECT_EQ(p.nameSkipped, 1);
    EXPECT_EQ(p.nameParent, 1922);
    EXPECT_EQ(p.nameCategoryRows, 0);
    std::vector<std::u16string> expected, listed;
    for (const Named& n : ofKinds)
        if (inside(n.district, uint32_t(p.searchDistrict))) expected.push_back(n.name);
    ASSERT_GT(p.nameResultRows, 0);
    ASSERT_EQ(p.nameResultRows, int32_t(expected.size()));
    for (int32_t i = 0; i < p.nameResultRows && i < 16; ++i)
        listed.emplace_back(p.rowText[i]);
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(p.nameBoxes, 0);
    TapRect(p.control[0]);
    p = Read();
    EXPECT_EQ(p.screen, 621);
    EXPECT_EQ(p.nameLevel, 0) << "back to the categories";
    EXPECT_EQ(p.nameSkipped, 0);
    EXPECT_EQ(p.listCount, categories);
    EXPECT_EQ(Text(p.rowText[0]), u"特约经销");

    // From the category search the special kind is entered at its POIs the same way, and back
    // returns there.
    OpenFromMenu(6);
    ASSERT_EQ(Read().screen, 665);
    NaviAroundScreensProbe a{};
    auto around = LoadedEntry<int32_t (*)(NaviAroundScreensProbe*)>(NaviProbedLibraryPath(),
                                                                    "NaviProbeAroundScreens");
    ASSERT_NE(around, nullptr);
    HarnessOnMain([&] { return intptr_t(around(&a)); }, &ok);
    ASSERT_EQ(a.browserCodes[0], 1922u);
    HarnessTap((a.listRow[0][0] + a.listRow[0][2]) / 2, (a.listRow[0][1] + a.listRow[0][3]) / 2);
    HarnessAdvance(200);
    p = Read();
    ASSERT_EQ(p.screen, 621);
    EXPECT_EQ(p.nameOwner, 665);
    EXPECT_EQ(p.nameLevel, 2);
    EXPECT_EQ(p.nameParent, 1922);
    EXPECT_GT(p.nameResultRows, 0);
    EXPECT_EQ(p.searchDistrict % 100, 0) << "the search district climbed to its city";
    TapRect(p.control[0]);
    EXPECT_EQ(Read().screen, 665);
}

// Keys on the four screens: Esc clears the focus and Enter then focuses control 0 only; Enter on
// the focused Back leaves for the caller.
TEST_F(RegionScreensEndToEnd, KeysOnTheScreens) {
    ASSERT_TRUE(Start());
    struct Case {
        int32_t menuControl; // of 614; 0: 616 from 615's district button
        int32_t screen;
        int32_t back;   // its Back control
        int32_t caller; // where Back leads
    } cases[] = {{0, 616, 1, 615}, {9, 620, 0, 614}, {10, 622, 1, 614}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        if (c.menuControl == 0)
            OpenRegionFromNameSearch();
        else
            OpenFromMenu(c.menuControl);
        ASSERT_EQ(Read().screen, c.screen);
        HarnessKey(kEsc);
        HarnessKey(kEnter);
        HarnessAdvance(100);
        EXPECT_EQ(Read().screen, c.screen) << "Enter without a focus focuses control 0";
        // The pen on Back focuses it; Enter runs it.
        HarnessPen(port::kPenDown, (Read().control[c.back][0] + Read().control[c.back][2]) / 2,
                   (Read().control[c.back][1] + Read().control[c.back][3]) / 2);
        HarnessPen(port::kPenUp, 4, 470);
        HarnessAdvance(100);
        EXPECT_EQ(Read().screen, c.screen);
        HarnessKey(kEnter);
        HarnessAdvance(300);
        EXPECT_EQ(Read().screen, c.caller);
        HarnessKey(kMenuKey);
        HarnessAdvance(100);
        ASSERT_TRUE(HarnessStop(nullptr));
        ASSERT_TRUE(Start());
    }
}

std::vector<uint16_t> Frame(int32_t* w = nullptr, int32_t* h = nullptr) {
    int fw = 0, fh = 0;
    std::vector<uint16_t> pixels = HarnessFrame(&fw, &fh);
    if (w != nullptr) *w = fw;
    if (h != nullptr) *h = fh;
    return pixels;
}

// Reference frames on the sample skin (NAVI_UPDATE_FRAMES=1 writes them again; look at each one
// that changed).
TEST_F(RegionScreensEndToEnd, FramesOfTheScreens) {
    ASSERT_TRUE(Start(true));
    OpenRegionFromNameSearch();
    HarnessAdvance(300);
    ASSERT_EQ(Read().screen, 616);
    ExpectReferenceFrame("search-616", Frame());
    TapRect(Read().control[2]); // map
    OpenFromMenu(9);
    ASSERT_TRUE(TapRow(u"北京"));
    HarnessAdvance(300);
    ExpectReferenceFrame("search-620-municipality", Frame());
    TapRect(Read().control[1]); // map
    ASSERT_EQ(Act(0, int32_t(FIXTURE_KIND_CODE)), 1);
    HarnessAdvance(300);
    ExpectReferenceFrame("search-621", Frame());
    TapRect(Read().control[1]);
    OpenFromMenu(10);
    HarnessAdvance(300);
    ASSERT_EQ(Read().screen, 622);
    ExpectReferenceFrame("search-622", Frame());
}

TEST_F(RegionScreensEndToEnd, FramesOnAPortraitUnit) {
    ASSERT_TRUE(Start(true, 480, 800));
    OpenRegionFromNameSearch();
    HarnessAdvance(300);
    ASSERT_EQ(Read().screen, 616);
    int32_t w = 0, h = 0;
    std::vector<uint16_t> pixels = Frame(&w, &h);
    ASSERT_EQ(w, 480);
    ExpectReferenceFrame("search-616-portrait", pixels, 480, 800);
    TapRect(Read().control[2]);
    ASSERT_EQ(Act(0, int32_t(FIXTURE_KIND_CODE)), 1);
    HarnessAdvance(300);
    ASSERT_EQ(Read().screen, 621);
    ExpectReferenceFrame("search-621-portrait", Frame(), 480, 800);
}

// Two rectangles (left, top, right, bottom, inclusive) that share a pixel.
bool Meet(const int32_t a[4], const int32_t b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// Nothing the input frame paints in its state lies over the list's controls, and the list's
// controls keep off each other: the rows, the paging buttons, the track and its thumb.
void ExpectFrameOffTheList(const NaviInputFrameProbe& f) {
    std::vector<int32_t> frame = {FRAME_DELETE,         FRAME_SORT,         FRAME_METHOD,
                                  FRAME_METHOD_CAPTION, FRAME_SORT_CAPTION, FRAME_LIST_TOGGLE,
                                  FRAME_TEXT_FIELD,     FRAME_HISTORY};
    if (f.state == 0) frame.insert(frame.end(), {FRAME_SPACE, FRAME_KEYBOARD_PLATE});
    if (f.state == 1) frame.insert(frame.end(), {FRAME_LIST_PLATE, FRAME_LIST_STATE_PLATE});
    std::vector<int32_t> list;
    for (int32_t i = 0; i < 20; ++i) {
        const bool row = i >= 4;
        if (f.listEnabled[i] == 0 || (row && i - 4 >= 4 * f.listRowsPerPage)) continue;
        list.push_back(i);
    }
    ASSERT_GE(list.size(), 2u + 4u);
    for (int32_t c : frame)
        for (int32_t l : list)
            EXPECT_FALSE(Meet(f.control[c], f.list[l]))
                << "frame control " << c << " over list control " << l << " in state " << f.state;
    for (size_t a = 0; a < list.size(); ++a)
        for (size_t b = a + 1; b < list.size(); ++b) {
            // The thumb runs inside the track.
            if (list[a] == 2 && list[b] == 3) continue;
            EXPECT_FALSE(Meet(f.list[list[a]], f.list[list[b]]))
                << "list controls " << list[a] << " and " << list[b] << " in state " << f.state;
        }
}

// 616 over its grid, as the driver meets it from the name search with the letter keyboard: it
// opens with the list, the sort key alone greyed and the list toggle on; the field and the keys
// keep off the grid; the toggle opens the letter keyboard over a two-row grid, still clear of
// the field, and two typed initials then list the parent's districts that hold them.
class RegionFrameOverTheGrid : public RegionScreensEndToEnd {
protected:
    void Check(int32_t width, int32_t height);
};

void RegionFrameOverTheGrid::Check(int32_t width, int32_t height) {
    const std::vector<District> all = ReadDistricts();
    const District* county = nullptr;
    for (const District& d : all)
        if (d.level == 3 && ChildrenOf(all, d.parent).size() >= 2 && county == nullptr) county = &d;
    ASSERT_NE(county, nullptr) << "the sample card has a city of two counties";
    const std::string key = KitLetterKey(county->name).substr(0, 2);
    ASSERT_EQ(key.size(), 2u);
    int32_t within = 0;
    for (const District* d : ChildrenOf(all, county->parent))
        within += KitLetterKey(d->name).find(key) != std::string::npos ? 1 : 0;

    HarnessKey(kSearchKey);
    HarnessAdvance(200);
    ASSERT_EQ(Read().screen, 615);
    TapSkin("SKIN_INPUT_FRAME", 6 * 4);        // the method key: 629
    TapSkin("SKIN_INPUT_METHOD_POPUP", 1 * 4); // letters
    ASSERT_EQ(ProbeInputFrame().method, 0);
    OpenRegionFromNameSearch(int32_t(county->code));
    HarnessAdvance(200);
    ASSERT_EQ(Read().screen, 616);
    NaviInputFrameProbe f = ProbeInputFrame();
    EXPECT_EQ(f.host, 616);
    EXPECT_EQ(f.state, 1) << "616 opens with the list shown";
    EXPECT_EQ(f.letters, 0);
    EXPECT_EQ(f.controlState[FRAME_SORT], 3) << "the sort key is greyed";
    for (int32_t c : {FRAME_DELETE, FRAME_METHOD, FRAME_LIST_TOGGLE, FRAME_TEXT_FIELD})
        EXPECT_NE(f.controlState[c], 3) << "frame control " << c << " stays on";
    for (int32_t i = 0; i < 13; ++i) {
        if (f.enabled[i] != 0) {
            EXPECT_LE(f.control[i][2], width - 1) << i;
        }
    }
    ExpectFrameOffTheList(f);
    int w = 0, h = 0;
    std::vector<uint16_t> frame = HarnessFrame(&w, &h);
    ASSERT_EQ(w, width);
    // The captions under the method and sort keys are set as large as the keys' labels: their
    // text (white, or grey when greyed, on the dark plate) stands at least 11 pixels high.
    for (int32_t caption : {FRAME_METHOD_CAPTION, FRAME_SORT_CAPTION}) {
        const int32_t* r = f.control[caption];
        int32_t run = 0, tallest = 0;
        for (int32_t y = r[1]; y <= r[3]; ++y) {
            bool ink = false;
            for (int32_t x = r[0]; x <= r[2] && !ink; ++x) {
                const uint16_t p = frame[size_t(y) * size_t(w) + size_t(x)];
                ink = ((p >> 11) << 3) + ((p >> 5 & 63) << 2) + ((p & 31) << 3) >= 300;
            }
            run = ink ? run + 1 : 0;
            tallest = std::max(tallest, run);
        }
        EXPECT_GE(tallest, 11) << "frame control " << caption;
    }
    ExpectReferenceFrame(width == 800 ? "search-616-letters" : "search-616-letters-portrait", frame,
                         w, h);

    // The list toggle: the letter keyboard over two rows of the grid.
    TapRect(f.control[FRAME_LIST_TOGGLE]);
    HarnessAdvance(200);
    f = ProbeInputFrame();
    EXPECT_EQ(Read().screen, 616);
    EXPECT_EQ(f.state, 0);
    EXPECT_EQ(f.letters, 1) << "the toggle opens the letter keyboard";
    EXPECT_EQ(f.listRowsPerPage, 2);
    ExpectFrameOffTheList(f);
    frame = HarnessFrame(&w, &h);
    ExpectReferenceFrame(width == 800 ? "search-616-keyboard" : "search-616-keyboard-portrait",
                         frame, w, h);
    const int32_t before = Read().listCount;
    // A hardware letter key types nothing: the text comes from the keyboard on the screen.
    HarnessKey(unsigned(key[0]));
    HarnessAdvance(100);
    EXPECT_EQ(Text(Read().text), u"");
    TapLetters(key.substr(0, 1));
    EXPECT_EQ(Read().listCount, before) << "one character keeps the list";
    TapLetters(key.substr(1, 1));
    const Probe p = Read();
    EXPECT_EQ(Text(p.text), port::Utf8ToUtf16(key));
    EXPECT_EQ(p.regionAllRow, 0);
    EXPECT_EQ(p.listCount, within) << "the parent's districts whose initials hold " << key;
    EXPECT_GE(RowShowing(p, county->name), 0);
    EXPECT_EQ(height, h);
}

TEST_F(RegionFrameOverTheGrid, TheListToggleOpensTheLetterKeyboardAndTheFieldKeepsOffTheGrid) {
    ASSERT_TRUE(Start());
    Check(800, 480);
}

TEST_F(RegionFrameOverTheGrid, OnAPortraitUnit) {
    ASSERT_TRUE(Start(false, 480, 800));
    Check(480, 800);
}

} // namespace test_region_screens_e2e
