#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "core/config.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_textlayout.h"
#include "core/engine_memory.h"
#include "hmi/bitmap_draw.h"
#include "hmi/screens/map/guidance_panel.h"
#include "hmi/screens/search/result_row.h"
#include "hmi/skin_constants.h"
#include "hmi/controls.h"
#include "hmi/list_control.h"
#include "hmi/resource_file.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "skin_fixture.h"
#include "tools/skinkit/skinkit.h"
#include "platform/scratch.h"
#include "tests/hmi/sample_skin_fixture.h"
#include "tests/build_paths.h"

namespace test_sample_skin {

std::string SampleDescription() {
    std::ifstream in(NaviSourceDir() + "/tools/skinkit/sample_skin.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sample skin as make_skin writes it (the sample card's, for a unit of either orientation):
// every element of the map exists in both orientations and every picture inflates to exactly
// its size; day and night schemes and the start-up pictures are there.
TEST_F(SampleSkinFixture, SampleSkinIsCompleteInBothOrientations) {
    struct Orientation {
        int32_t w, h;
    } orientations[] = {{800, 480}, {480, 800}};
    for (const Orientation& o : orientations) {
        SCOPED_TRACE(o.w);
        UseSampleSkin(o.w, o.h);
        EXPECT_EQ(g_ColourSchemeCount, 2);
        EXPECT_NE(g_UiColors[UI_COLOR_BACKGROUND], 0u);
        for (int32_t e = 0; e < SKIN_ELEMENT_COUNT; ++e) {
            if (g_SkinMap[e].kind != SKIN_IN_LAYOUT || e == SKIN_BUTTON_CACHE_SIZES) continue;
            for (int32_t i = 0; i < g_SkinMap[e].count; ++i) {
                // Controls left out by design (no picture hides them, or the screen draws the
                // place itself): the point options' 2, a user camera's 3 and 4, the frequent
                // places' six text areas (10..15), the location code's boxes (2, 3; 2..4), the
                // demonstration menus' control 2, the fourth place Guangzhou has not and the
                // sound page's unused 5 (with a picture it took taps).
                const struct {
                    int32_t element, first, end;
                } leftOut[] = {
                    {SKIN_POINT_OPTIONS, 8, 12},       {SKIN_USER_CAMERA, 12, 20},
                    {SKIN_FREQUENT_PLACES, 40, 64},    {SKIN_LOCATION_CODE_CHOICE, 8, 16},
                    {SKIN_LOCATION_CODE_ENTRY, 8, 20}, {SKIN_DEMO_MENU, 8, 12},
                    {SKIN_DEMO_3D_ROUTES, 8, 12},      {SKIN_ROTATION_CITIES, 8, 12},
                    {SKIN_ROTATION_PLACES_652, 8, 12}, {SKIN_ROTATION_PLACES_653, 8, 12},
                    {SKIN_ROTATION_PLACES_654, 8, 12}, {SKIN_ROTATION_PLACES_654, 24, 28},
                    {SKIN_ROTATION_PLACES_655, 8, 12}, {SKIN_DEMO_ENTRY, 8, 12},
                    {SKIN_SOUND_SETTINGS, 20, 24}};
                bool skipped = false;
                for (const auto& l : leftOut)
                    skipped = skipped || (e == l.element && i >= l.first && i < l.end);
                if (skipped) continue;
                SkinPicture p;
                GetSkinPicture(e, i, &p);
                if (g_SkinMap[e].placesOnly) {
                    EXPECT_GT(p.w, 0) << g_SkinMap[e].name << " " << i;
                    EXPECT_GT(p.h, 0) << g_SkinMap[e].name << " " << i;
                    EXPECT_LE(p.x + p.w, o.w) << g_SkinMap[e].name;
                    continue;
                }
                ASSERT_NE(p.picture, 0u) << g_SkinMap[e].name << " " << i;
                EXPECT_LE(p.x + p.w, o.w) << g_SkinMap[e].name;
                EXPECT_LE(p.y + p.h, o.h) << g_SkinMap[e].name;
                EXPECT_EQ(DrawSkinPicture(e, i, 2), BITMAP_READ_OK)
                    << g_SkinMap[e].name << " " << i;
            }
        }
        EXPECT_EQ(DrawStartupSplash(0), 0);
        EXPECT_EQ(DrawStartupSplash(1), 0);
        // The button background cache's rectangles: a size in the layout block, a corner in
        // the coordinate file, the whole inside the screen.
        if (o.w == 800) {
            for (int32_t i = 0; i < 24; ++i) {
                SkinPicture size;
                int16_t x = -1, y = -1;
                ASSERT_EQ(GetSkinPicture(SKIN_BUTTON_CACHE_SIZES, i, &size), 1);
                ASSERT_EQ(GetSkinPointAt(SKIN_BUTTON_CACHE_POINTS, i, &x, &y), 1);
                EXPECT_EQ(x, size.x) << i;
                EXPECT_EQ(y, size.y) << i;
                EXPECT_GT(size.w, 0) << i;
                EXPECT_GT(size.h, 0) << i;
                EXPECT_LE(x + size.w, o.w) << i;
                EXPECT_LE(y + size.h, o.h) << i;
            }
            int16_t x = 0, y = 0;
            EXPECT_EQ(GetSkinPoint(SKIN_TITLE_TEXT, &x, &y), 1);
            EXPECT_EQ(x, 20);
            EXPECT_EQ(g_ScreenWidth, 800);
        }
    }
}

// The kit's painter on a small input, so that the sanitizers see every shape it paints: the
// sample description with the first element of each kind in each orientation (the whole skin is
// painted once per test run, by make_skin for the sample card). Every picture it painted reads
// back at its size in both orientations.
TEST_F(SkinFixture, EveryKindOfElementOfTheSampleSkinPaints) {
    std::istringstream lines(SampleDescription());
    std::string reduced;
    std::set<std::string> kinds;
    int32_t elements = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string word, name, kind;
        int32_t x = 0, y = 0, w = 0, h = 0;
        if (!(in >> word)) continue;
        if (word == "skin") kinds.clear();
        if (word == "element" && in >> name >> x >> y >> w >> h >> kind) {
            if (!kinds.insert(kind.substr(0, kind.find(':'))).second) continue;
            ++elements;
        }
        reduced += line + "\n";
    }
    EXPECT_GT(elements, 150); // some hundred kinds, most in both orientations
    ASSERT_EQ(BuildSkinFromDescription(reduced, card, 1), SKINKIT_OK);
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{480, 800}}) {
        SCOPED_TRACE(w);
        CloseResourceFiles();
        g_ColourSchemeCount = 0;
        MakeScreen(w, h);
        LoadResourceFiles();
        ASSERT_NE(g_MainResourceFile, nullptr);
        int32_t drawn = 0;
        for (int32_t e = 0; e < SKIN_ELEMENT_COUNT; ++e) {
            if (g_SkinMap[e].kind != SKIN_IN_LAYOUT || g_SkinMap[e].placesOnly ||
                e == SKIN_BUTTON_CACHE_SIZES)
                continue;
            for (int32_t i = 0; i < g_SkinMap[e].count; ++i) {
                SkinPicture p{};
                GetSkinPicture(e, i, &p);
                if (p.picture == 0) continue;
                EXPECT_EQ(DrawSkinPicture(e, i, 2), BITMAP_READ_OK)
                    << g_SkinMap[e].name << " " << i;
                ++drawn;
            }
        }
        EXPECT_GT(drawn, 75);
        EXPECT_EQ(DrawStartupSplash(0), 0);
    }
}

// One painting serves several folders: each gets the skin a build of its own writes (only the
// coordinate file follows the orientation), and a request that stands at several places (the
// back button of many screens) is stored at each, the very picture the first place got.
TEST_F(SkinFixture, OnePaintingServesEveryFolderAndEveryRepeatOfARequest) {
    const std::string text = "skin landscape 800 480\n"
                             "element SKIN_ROUTE_ALTERNATIVES 8 8 84 52 button:back 0 4\n"
                             "element SKIN_ROUTE_OVERVIEW 8 8 84 52 button:back 0 4\n"
                             "element SKIN_MAP_VIEW_MODE 8 8 84 52 button:north 0 4\n"
                             "point SKIN_TITLE_TEXT 20 14\n"
                             "skin portrait 480 800\n"
                             "element SKIN_BACK_BUTTON 8 8 84 52 button:back\n"
                             "point SKIN_TITLE_TEXT 30 24\n";
    const std::string portrait = card + ".portrait", alone = card + ".alone";
    ASSERT_EQ(BuildSkinFromDescription(text, {{card, 1}, {portrait, 2}}), SKINKIT_OK);
    ASSERT_EQ(BuildSkinFromDescription(text, alone, 2), SKINKIT_OK);
    auto read = [](const std::string& folder, const char* name) {
        std::ifstream in(folder + "/NaviResFile/" + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    for (const char* name :
         {"PeltrinoNaviMain.dll", "NaviColor.dll", "StartUpRes.dll", "navicrood.dll"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(read(portrait, name).empty());
        EXPECT_EQ(read(portrait, name), read(alone, name));
        if (std::string(name) == "navicrood.dll")
            EXPECT_NE(read(card, name), read(portrait, name));
        else
            EXPECT_EQ(read(card, name), read(portrait, name));
    }
    MakeScreen(800, 480);
    LoadResourceFiles();
    ASSERT_NE(g_MainResourceFile, nullptr);
    const std::vector<uint8_t> main = read(card, "PeltrinoNaviMain.dll");
    // A picture's stored bytes: its packed size and the packed bytes at its reference.
    auto stored = [&](int32_t element, int32_t index) {
        SkinPicture p{};
        GetSkinPicture(element, index, &p);
        if (p.picture == 0 || p.picture + 4 > main.size()) return std::vector<uint8_t>();
        const uint32_t size = uint32_t(main[p.picture]) | uint32_t(main[p.picture + 1]) << 8 |
                              uint32_t(main[p.picture + 2]) << 16 |
                              uint32_t(main[p.picture + 3]) << 24;
        if (size > main.size() - p.picture - 4) return std::vector<uint8_t>();
        return std::vector<uint8_t>(main.begin() + p.picture + 4,
                                    main.begin() + p.picture + 4 + size);
    };
    for (int32_t state = 0; state < 4; ++state) {
        SCOPED_TRACE(state);
        SkinPicture first{}, again{};
        GetSkinPicture(SKIN_ROUTE_ALTERNATIVES, state, &first);
        GetSkinPicture(SKIN_ROUTE_OVERVIEW, state, &again);
        EXPECT_NE(first.picture, again.picture);
        ASSERT_FALSE(stored(SKIN_ROUTE_ALTERNATIVES, state).empty());
        EXPECT_EQ(stored(SKIN_ROUTE_ALTERNATIVES, state), stored(SKIN_ROUTE_OVERVIEW, state));
        EXPECT_NE(stored(SKIN_ROUTE_ALTERNATIVES, state), stored(SKIN_MAP_VIEW_MODE, state));
        EXPECT_NE(stored(SKIN_ROUTE_ALTERNATIVES, state),
                  stored(SKIN_ROUTE_ALTERNATIVES, (state + 1) % 4));
    }
    std::filesystem::remove_all(portrait);
    std::filesystem::remove_all(alone);
}

// Over the handwriting panel a screen keeps what it still shows (back, map and its own
// handwriting arrangement) clear of the writing area and the candidates: the panel is drawn
// over them and takes their taps. 628's text field and OK once lay under the writing area.
TEST_F(SampleSkinFixture, ControlsShownOverTheHandwritingPanelLieBesideIt) {
    const struct {
        int32_t element;
        std::vector<int32_t> items; // the skin items of the controls shown
    } hosts[] = {
        {SKIN_SEARCH_REGION, {4, 8, 24, 28}},
        {SKIN_DISTRICT_BROWSE, {0, 4, 16, 20}},
        {SKIN_DISTRICT_NAME_SEARCH, {0, 4, 16, 20, 24, 28}},
        {SKIN_REGION_POI_SEARCH, {4, 8, 16, 20, 28, 32}},
        {SKIN_NAME_EDIT, {16, 20, 24, 28}},
    };
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{480, 800}}) {
        SCOPED_TRACE(w);
        UseSampleSkin(w, h);
        std::vector<SkinPicture> panel(11);
        GetSkinPicture(SKIN_HANDWRITING_AREA, 0, &panel[0]);
        for (int32_t i = 0; i < 10; ++i)
            GetSkinPicture(SKIN_HANDWRITING_CANDIDATES, i * 4, &panel[size_t(i) + 1]);
        for (const auto& host : hosts)
            for (int32_t item : host.items) {
                SkinPicture c{};
                ASSERT_EQ(GetSkinPicture(host.element, item, &c), 1);
                for (const SkinPicture& p : panel) {
                    ASSERT_GT(p.w, 0);
                    const bool apart = c.x + c.w <= p.x || p.x + p.w <= c.x || c.y + c.h <= p.y ||
                                       p.y + p.h <= c.y;
                    EXPECT_TRUE(apart)
                        << g_SkinMap[host.element].name << " " << item << " at " << c.x << ","
                        << c.y << " over the panel's " << p.x << "," << p.y;
                }
            }
    }
}

// A screen's title picture is drawn in the title bar's size and the background starts below
// the bar: a title picture of another height is not drawn at all (the map showed through the
// portrait menus' titles) or leaves a band of the screen before unpainted. Every band across
// the top of a screen is the title bar's height; the 3D view's sky is not a title.
TEST_F(SampleSkinFixture, TitlePicturesAreAsHighAsTheTitleBar) {
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{480, 800}}) {
        SCOPED_TRACE(w);
        UseSampleSkin(w, h);
        SkinPicture bar{};
        ASSERT_EQ(GetSkinPicture(SKIN_TITLE_BAR, 0, &bar), 1);
        ASSERT_GT(bar.h, 0);
        int32_t bands = 0;
        for (int32_t e = 0; e < SKIN_ELEMENT_COUNT; ++e) {
            if (g_SkinMap[e].kind != SKIN_IN_LAYOUT || e == SKIN_HORIZON) continue;
            for (int32_t i = 0; i < g_SkinMap[e].count; ++i) {
                SkinPicture p{};
                GetSkinPicture(e, i, &p);
                if (p.picture == 0 || p.x != 0 || p.y != 0 || p.w != w || p.h >= h / 2) continue;
                ++bands;
                EXPECT_EQ(p.h, bar.h) << g_SkinMap[e].name << " " << i;
            }
        }
        EXPECT_GT(bands, 20); // the menus' titles were seen
    }
}

// A list screen with row controls of its own (their markers, the selection, the taps) pages by
// those rows: the list of its style lays exactly that many row boxes, each on the screen's row.
// The portrait track list once drew eleven boxes for its six rows.
TEST_F(SampleSkinFixture, ListRowsAreTheScreensOwnRows) {
    const struct {
        int32_t style, element, firstItem, rows;
    } screens[] = {
        {14, SKIN_TRACK_LIST, 32, 6},          {12, SKIN_USER_CAMERA_LIST, 36, 6},
        {12, SKIN_ADDRESS_GROUPS, 44, 6},      {13, SKIN_ADDRESS_ENTRIES, 28, 6},
        {19, SKIN_COMMON_PLACES, 8, 6},        {8, SKIN_ROUTE_PLANS, 24, 6},
        {2, SKIN_OLD_DESTINATION_PICK, 48, 6},
    };
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{480, 800}}) {
        SCOPED_TRACE(w);
        // The list areas are in the coordinate file, written for the skin's own orientation.
        UseSampleSkin(w, h);
        for (const auto& s : screens) {
            SCOPED_TRACE(g_SkinMap[s.element].name);
            ListReset();
            EXPECT_EQ(ListLayoutStyle(s.style), s.rows);
            for (int32_t i = 0; i < s.rows; ++i) {
                SkinPicture own{};
                ASSERT_EQ(GetSkinPicture(s.element, s.firstItem + i * 4, &own), 1);
                const ControlRecord& box = g_ListControl.controls[LIST_FIRST_ROW_CONTROL + i];
                EXPECT_EQ(box.left, own.x) << i;
                EXPECT_EQ(box.top, own.y) << i;
                EXPECT_EQ(box.right - box.left + 1, own.w) << i;
                EXPECT_EQ(box.bottom - box.top + 1, own.h) << i;
            }
        }
    }
    ListReset();
}

// A label's text may hold a space: the run's "FIRST COUNT" after it still bounds the slots the
// line fills (once the line filled every slot of the element with the text's first word).
TEST_F(SkinFixture, ALabelWithASpaceFillsOnlyItsSlots) {
    const char* text = "scheme 1 day\n"
                       "colour BACKGROUND 0xE9EEF3\n"
                       "skin landscape 800 480\n"
                       "element SKIN_TITLE_BAR 0 0 800 56 titlebar\n"
                       "element SKIN_SCREEN_BACKGROUND 0 0 800 480 rect\n"
                       "element SKIN_TOOLS_MENU 8 6 90 44 button:back 0 4\n"
                       "element SKIN_TOOLS_MENU 285 300 230 90 label:退出  系统 36 4\n";
    ASSERT_EQ(BuildSkinFromDescription(text, card, 1), SKINKIT_OK);
    CloseResourceFiles();
    MakeScreen(800, 480);
    LoadResourceFiles();
    ASSERT_NE(g_MainResourceFile, nullptr);
    for (int32_t i = 0; i < g_SkinMap[SKIN_TOOLS_MENU].count; ++i) {
        SCOPED_TRACE(i);
        SkinPicture p{};
        GetSkinPicture(SKIN_TOOLS_MENU, i, &p);
        const bool back = i < 4, label = i >= 36 && i < 40;
        EXPECT_EQ(p.picture != 0, back || label);
        EXPECT_EQ(p.x, back ? 8 : label ? 285 : p.x);
    }
}

// The kit sets a label's text smaller where the label is too narrow for it: no text reaches
// the picture's two outer columns on either side (the portrait track list's "开始记录" once ran
// over both edges of its button). The sample skin as make_skin paints it, with its font.
TEST_F(SampleSkinFixture, LabelTextsStayInsideTheirButtons) {
    const std::string text = SampleDescription();
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{480, 800}}) {
        SCOPED_TRACE(w);
        UseSampleSkin(w, h);
        const std::string orientation = w > h ? "skin landscape" : "skin portrait";
        std::istringstream lines(text);
        bool inside = false;
        int32_t labels = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("skin ", 0) == 0) inside = line.rfind(orientation, 0) == 0;
            std::istringstream in(line);
            std::string word, name, kind;
            int32_t x = 0, y = 0, pw = 0, ph = 0;
            if (!inside || !(in >> word >> name >> x >> y >> pw >> ph >> kind) ||
                word != "element" || kind.rfind("label:", 0) != 0)
                continue;
            const int32_t id = FindSkinElement(name.c_str());
            ASSERT_GE(id, 0) << name;
            int32_t first = 0, count = g_SkinMap[id].count;
            std::string rest;
            std::getline(in, rest);
            std::istringstream numbers(rest);
            std::vector<int32_t> tail;
            for (int32_t n = 0; numbers >> n;)
                tail.push_back(n);
            if (tail.size() >= 2) {
                first = tail[tail.size() - 2];
                count = tail.back();
            }
            for (int32_t i = first; i < first + count; i += 4) {
                SkinPicture p{};
                GetSkinPicture(id, i, &p);
                if (p.picture == 0 || p.x != x || p.y != y || p.w != pw || p.h != ph) continue;
                const uint64_t bytes = uint64_t(pw) * uint64_t(ph) * 3;
                ASSERT_EQ(LoadPackedPixels(p.picture, bytes, bytes), BITMAP_READ_OK);
                ++labels;
                for (int32_t row = 0; row < ph; ++row)
                    for (int32_t col : {0, 1, pw - 2, pw - 1}) {
                        const uint8_t* px = g_ScratchBuffer + (size_t(row) * pw + col) * 3;
                        EXPECT_NE(px[1] | px[2] << 8, 0xFFFF)
                            << name << " " << i << " (" << kind << ") at " << col << "," << row;
                    }
            }
        }
        EXPECT_GT(labels, 50);
    }
}

// The status screen writes a satellite's level inside its bar and the satellite's number under
// it, each in the bar's own width, with the small font: two digits must fit (at 800 x 480 that
// font is 24 px, 12 a digit, inside a 4 px margin), and twelve bars must fit beside each other.
TEST_F(SampleSkinFixture, TheStatusScreensBarsHoldTwoDigits) {
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{480, 800}}) {
        SCOPED_TRACE(w);
        UseSampleSkin(w, h);
        SkinPicture first{}, second{};
        ASSERT_EQ(GetSkinPicture(SKIN_GPS_STATUS_PLACES, 3, &first), 1);
        ASSERT_EQ(GetSkinPicture(SKIN_GPS_STATUS_PLACES, 4, &second), 1);
        // The box the screen writes in: from the bar's left to its last column.
        EXPECT_GE(TextCharsThatFit(first.w - 1, 1), 2) << "bar " << first.w << " px wide";
        EXPECT_GE(second.x - first.x, first.w) << "bars overlap";
        EXPECT_LE(first.x + 11 * (second.x - first.x) + first.w, w) << "twelve bars";
    }
}

// The description writes each scheme's colours as 0xRRGGBB: the sample card's day and night
// schemes draw them so (the highlight once came out blue instead of orange, the second line of
// a result brown instead of blue: red and blue changed places).
TEST_F(SampleSkinFixture, SchemeColoursAreTheDescriptionsRedGreenAndBlue) {
    UseSampleSkin(800, 480);
    std::istringstream lines(SampleDescription());
    int32_t scheme = 0, checked = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string word, name, value;
        if (!(in >> word)) continue;
        if (word == "scheme") {
            in >> scheme;
            SelectColourScheme(int16_t(scheme));
            continue;
        }
        if (word != "colour" || !(in >> name >> value)) continue;
        const uint32_t rgb = uint32_t(std::stoul(value, nullptr, 16));
        const int32_t index = KitColourIndex(name);
        ASSERT_GE(index, 0) << name;
        EXPECT_EQ(ColorToRgb565(g_UiColors[index]), RgbToRgb565(rgb >> 16, rgb >> 8, rgb))
            << "scheme " << scheme << " " << name << " " << value;
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

// The most frequent pixel of a picture that is not transparent: a badge's face.
uint16_t FaceOf(uint32_t picture, int32_t w, int32_t h) {
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * 3;
    EXPECT_EQ(LoadPackedPixels(picture, bytes, bytes), BITMAP_READ_OK);
    std::map<uint16_t, int32_t> counts;
    for (int32_t i = 0; i < w * h; ++i) {
        const uint8_t* px = g_ScratchBuffer + size_t(i) * 3; // alpha code, RGB565
        if (px[0] != 32) ++counts[uint16_t(px[1] | px[2] << 8)];
    }
    uint16_t face = 0;
    int32_t most = 0;
    for (const auto& [pixel, n] : counts)
        if (n > most) face = pixel, most = n;
    return face;
}

// The guidance panel's badge of the chosen alternative is that alternative's badge in the list
// of alternatives (578): choosing the third once showed the first's green "1".
TEST_F(SampleSkinFixture, TheGuidanceBadgeOfTheChosenAlternativeIsItsBadgeInTheList) {
    MultiRouteSet& set = routeSet;
    set.count = 4;
    g_MultiRouteSet = &set;
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{480, 800}}) {
        SCOPED_TRACE(w);
        UseSampleSkin(w, h);
        std::set<uint16_t> faces;
        for (int16_t k = 0; k < 4; ++k) {
            set.selected = k;
            SkinPicture badge{}, listed{};
            ASSERT_EQ(GetSkinPicture(SKIN_REMAINING_PANEL, 22 + k, &badge), 1);
            ASSERT_EQ(GetSkinPicture(SKIN_ROUTE_ALTERNATIVES, 33 + k, &listed), 1);
            ASSERT_EQ(GetRouteCriterionIcon(), badge.picture);
            const uint16_t face = FaceOf(badge.picture, badge.w, badge.h);
            EXPECT_EQ(face, FaceOf(listed.picture, listed.w, listed.h)) << "alternative " << k;
            faces.insert(face);
        }
        EXPECT_EQ(faces.size(), 4u);
    }
}

// The words the kit was asked to set while it painted (its text painter stands in for the font).
std::vector<std::string> g_WordsSet;
float KeepWords(KitBitmap* b, const char* utf8, float, float, float pixels, uint32_t) {
    if (b != nullptr) g_WordsSet.push_back(utf8);
    return pixels * float(std::strlen(utf8)) / 3;
}

// Controls that once showed a coloured dot and a grey bar, a bare bar or an icon to be guessed
// carry their words, in both orientations: the traffic screens' titles, choices and buttons,
// the FM panel's two switches, the check boxes under the alternatives and the route overview,
// the overview's three buttons, the nearby menus' pictures and the start-up notice's box. The
// description's line of each control's first picture, painted alone.
TEST_F(SkinFixture, ControlsOnceWithoutWordsCarryThem) {
    const struct {
        const char* element;
        int32_t first;
        const char* words;
    } cases[] = {
        {"SKIN_TRAFFIC_TITLES", 0, "实时路况"},
        {"SKIN_TRAFFIC_TITLES", 1, "路况设置"},
        {"SKIN_TRAFFIC_SCREEN", 8, "开启"},
        {"SKIN_TRAFFIC_SCREEN", 12, "关闭"},
        {"SKIN_TRAFFIC_SCREEN", 36, "立即更新"},
        {"SKIN_TRAFFIC_SCREEN", 40, "路况设置"},
        {"SKIN_TRAFFIC_OPTIONS", 8, "5分钟"},
        {"SKIN_TRAFFIC_OPTIONS", 12, "10分钟"},
        {"SKIN_TRAFFIC_OPTIONS", 16, "15分钟"},
        {"SKIN_TRAFFIC_OPTIONS", 36, "路线规划参考路况"},
        {"SKIN_FM_PANEL", 24, "自动调频"},
        {"SKIN_FM_PANEL", 36, "不再弹出"},
        {"SKIN_ROUTE_ALTERNATIVES", 32, "仅规划一条路线"},
        {"SKIN_ROUTE_OVERVIEW", 12, "开始导航"},
        {"SKIN_ROUTE_OVERVIEW", 16, "路线详情"},
        {"SKIN_ROUTE_OVERVIEW", 20, "模拟导航"},
        {"SKIN_ROUTE_OVERVIEW", 28, "规划后直接导航"},
        {"SKIN_NEARBY_MENU", 36, "在车辆附近查找"},
        {"SKIN_NEARBY_MENU", 37, "在光标附近查找"},
        {"SKIN_NEARBY_OPTIONS", 24, "在车辆附近查找"},
        {"SKIN_NEARBY_OPTIONS", 25, "在光标附近查找"},
        {"SKIN_STARTUP_NOTICE", 10, "启动时显示"},
    };
    const std::string text = SampleDescription();
    // The kit's painter again afterwards, also when an assertion ends the test.
    struct KeptWords {
        KeptWords() { SetKitTextPainter(KeepWords); }
        ~KeptWords() {
            SetKitTextPainter(nullptr);
            g_WordsSet.clear();
        }
    } keeping;
    for (const char* orientation : {"skin landscape", "skin portrait"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(orientation) + " " + c.element + " " +
                         std::to_string(c.first));
            std::istringstream lines(text);
            std::string header, found;
            bool inside = false;
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("skin ", 0) == 0) {
                    inside = line.rfind(orientation, 0) == 0;
                    if (inside) header = line;
                }
                std::istringstream in(line);
                std::string word, name;
                if (!inside || !(in >> word >> name) || word != "element" || name != c.element)
                    continue;
                std::vector<std::string> words;
                for (std::string w; in >> w;)
                    words.push_back(w);
                if (words.size() >= 2 && words[words.size() - 2] == std::to_string(c.first))
                    found = line;
            }
            ASSERT_FALSE(found.empty()) << "no line for the control";
            g_WordsSet.clear();
            ASSERT_EQ(BuildSkinFromDescription(header + "\n" + found + "\n", card, 1), SKINKIT_OK);
            EXPECT_NE(std::find(g_WordsSet.begin(), g_WordsSet.end(), c.words), g_WordsSet.end())
                << found;
        }
    }
}

// The nearby menus' pictures of where the search looks show a mark and words on a dark band;
// nothing in them is the light empty box of a field to type into (once half of each).
TEST_F(SampleSkinFixture, TheNearbyMenusPicturesHoldNoEmptyField) {
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{480, 800}}) {
        SCOPED_TRACE(w);
        UseSampleSkin(w, h);
        for (const auto& [element, index] :
             {std::pair{SKIN_NEARBY_MENU, 36}, std::pair{SKIN_NEARBY_MENU, 37},
              std::pair{SKIN_NEARBY_OPTIONS, 24}, std::pair{SKIN_NEARBY_OPTIONS, 25}}) {
            SkinPicture p{};
            ASSERT_EQ(GetSkinPicture(element, index, &p), 1);
            const uint64_t bytes = uint64_t(p.w) * uint64_t(p.h) * 3;
            ASSERT_EQ(LoadPackedPixels(p.picture, bytes, bytes), BITMAP_READ_OK);
            int32_t light = 0;
            for (int32_t i = 0; i < p.w * p.h; ++i) {
                const uint8_t* px = g_ScratchBuffer + size_t(i) * 3;
                const uint16_t c = uint16_t(px[1] | px[2] << 8);
                const int lum = ((c >> 11) << 3) + ((c >> 5 & 63) << 2) + ((c & 31) << 3);
                light += px[0] != 32 && lum > 3 * 225 ? 1 : 0;
            }
            EXPECT_LT(light, p.w * p.h / 5) << g_SkinMap[element].name << " " << index;
        }
    }
}

// The box of the pixels of one colour in a rectangle of surface 2; empty when there are none.
struct InkBox {
    int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
    bool Meets(const InkBox& o) const {
        return !Empty() && !o.Empty() && left <= o.right && o.left <= right && top <= o.bottom &&
               o.top <= bottom;
    }
};

// A result row of every search screen that draws one (the name search, the region and district
// POI searches, the around search) keeps the name and the line under or beside it apart at the
// fonts the screens draw them in: the name's 28 pixels once ran into the district's.
class ResultRows : public SampleSkinFixture {
protected:
    void ExpectNameAndSecondLineApart(int32_t w, int32_t h) {
        UseSampleSkin(w, h);
        UseSampleFonts();
        // Text sizes follow the unit's screen, as the start-up links them.
        g_TextLayoutLinks.screenWidth = &g_ScreenWidth;
        g_TextLayoutLinks.screenHeight = &g_ScreenHeight;
        for (int32_t element : {SKIN_NAME_SEARCH_ROW, SKIN_RESULT_ROW, SKIN_AROUND_RESULT_ROW}) {
            SCOPED_TRACE(g_SkinMap[element].name);
            SkinPicture rowPicture{};
            ASSERT_EQ(GetSkinPicture(SKIN_LIST_ROWS, 0, &rowPicture), 1);
            ControlRecord row{};
            row.left = rowPicture.x;
            row.top = rowPicture.y;
            row.right = int16_t(rowPicture.x + rowPicture.w - 1);
            row.bottom = int16_t(rowPicture.y + rowPicture.h - 1);
            SearchResultRecord result{};
            const std::u16string name = u"中油碧辟雅化加油站";
            std::copy(name.begin(), name.end(), result.name);
            char16_t district[RESULT_TEXT_CHARS] = u"南台区棋联大街";
            ResultRowContent content;
            content.element = element;
            content.nameFont = g_SkinResultFontStyle;
            content.distanceFont = 5;
            content.result = &result;
            content.secondLine = district;
            Fill(0xFFFF);
            PaintResultRow(content, &row);
            const uint16_t nameInk = ColorToRgb565(g_UiColors[UI_COLOR_TEXT]);
            const uint16_t lineInk = ColorToRgb565(g_UiColors[UI_COLOR_TEXT_KIND1]);
            ASSERT_NE(nameInk, lineInk);
            InkBox names, lines;
            for (int32_t y = row.top; y <= row.bottom + 4; ++y)
                for (int32_t x = row.left; x <= row.right; ++x) {
                    InkBox* box = Px(x, y) == nameInk   ? &names
                                  : Px(x, y) == lineInk ? &lines
                                                        : nullptr;
                    if (box == nullptr) continue;
                    box->left = std::min(box->left, x);
                    box->right = std::max(box->right, x);
                    box->top = std::min(box->top, y);
                    box->bottom = std::max(box->bottom, y);
                }
            ASSERT_FALSE(names.Empty());
            ASSERT_FALSE(lines.Empty());
            EXPECT_FALSE(names.Meets(lines))
                << "name " << names.left << ".." << names.right << " x " << names.top << ".."
                << names.bottom << ", second line " << lines.left << ".." << lines.right << " x "
                << lines.top << ".." << lines.bottom;
            EXPECT_LE(lines.bottom, row.bottom) << "the second line stays in its row";
        }
    }
};

TEST_F(ResultRows, TheNameAndItsSecondLineStayApartOnALandscapeUnit) {
    ExpectNameAndSecondLineApart(800, 480);
}

TEST_F(ResultRows, TheNameAndItsSecondLineStayApartOnAPortraitUnit) {
    ExpectNameAndSecondLineApart(480, 800);
}

// The point options (637) write the location code, "57y tap 3h6", in font 24 into the alert's
// box moved down, 8 pixels in from each side: the box holds all eleven units on either unit (the
// portrait box once held ten, and the code lost its last character).
TEST_F(SampleSkinFixture, ThePointOptionsHoldTheWholeLocationCode) {
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{480, 800}}) {
        SCOPED_TRACE(w);
        UseSampleSkin(w, h);
        g_TextLayoutLinks.screenWidth = &g_ScreenWidth;
        g_TextLayoutLinks.screenHeight = &g_ScreenHeight;
        SkinPicture alert{};
        ASSERT_EQ(GetSkinPicture(SKIN_POINT_OPTIONS, 20, &alert), 1);
        EXPECT_GE(TextCharsThatFit(alert.w - 16, 24), 11) << alert.w << " pixels";
    }
}

TEST_F(SkinFixture, DescriptionErrorsAreRefused) {
    const char* bad[] = {
        "element SKIN_TITLE_BAR 0 0 10 10 titlebar\n",                   // before any skin
        "skin landscape 800 480\nelement SKIN_NOTHING 0 0 10 10 x\n",    // unknown element
        "skin landscape 800 480\nelement SKIN_TITLE_TEXT 0 0 10 10 x\n", // a point, not a picture
        "skin landscape 800 480\nelement SKIN_TITLE_BAR 0 0 0 10 x\n",   // empty size
        "scheme 1 day\ncolour NO_SUCH 0x000000\n", "frobnicate\n",
        // a kind of one word followed by one number: not a run, not a text
        "skin landscape 800 480\nelement SKIN_TOOLS_MENU 0 0 10 10 rect 36\n",
        "skin landscape 800 480\nelement SKIN_TOOLS_MENU 0 0 10 10 label:A 40 8\n", // past the run
    };
    for (const char* text : bad)
        EXPECT_EQ(BuildSkinFromDescription(text, card, 1), SKINKIT_BAD_DESCRIPTION) << text;
}

// The scale bar of a level's button: the longest of 1, 2, 2.5 and 5 times a power of ten metres
// that keeps within the bar's pixels, at the program's 180 pixels an inch (a pixel of 1:10,000
// is 1.411 m). Worked out by hand for the sample card's levels 0, 1, 2, 3, 5, 6, 7 and 8.
TEST(KitScaleBar, TheLongestRoundDistanceThatFitsTheBar) {
    const struct {
        int32_t scale, metres, pixels;
        const char* text;
    } cases[] = {
        {5000, 25, 35, "25m"},       // 0.706 m a pixel: 50 m would take 71
        {10000, 50, 35, "50m"},      // 1.411 m: 100 m would take 71
        {40000, 200, 35, "200m"},    // 5.644 m: 250 m would take 44
        {80000, 250, 22, "250m"},    // 11.29 m: 500 m would take 44
        {200000, 1000, 35, "1km"},   // 28.22 m: 2 km would take 71
        {500000, 2500, 35, "2.5km"}, // 70.56 m: 5 km would take 71
        {2500, 10, 28, "10m"},       // 0.353 m: 20 m would take 57
        {1250, 5, 28, "5m"},         // 0.176 m: 10 m would take 57 (no 2.5 m bar)
        {0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const KitScaleBar bar = KitScaleBarOf(c.scale, KIT_SCALE_BAR_PIXELS);
        EXPECT_EQ(bar.metres, c.metres);
        EXPECT_EQ(bar.pixels, c.pixels);
        EXPECT_EQ(KitScaleBarText(bar.metres), c.text);
    }
}

// A frame control moved to another arrangement's place is drawn there with its own pictures, so
// the place has the pictures' size (a picture of another size is not drawn at all): Space and
// Delete in the handwriting arrangement, Delete of the name editor, the field and its drop-down
// in the handwriting arrangement.
TEST_F(SampleSkinFixture, TheFramesOtherPlacesFitTheirControlsPictures) {
    const struct { int32_t place, control; } moves[] = {{0, 2}, {1, 4}, {2, 4}, {3, 11}, {4, 12}};
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{480, 800}}) {
        SCOPED_TRACE(w);
        UseSampleSkin(w, h);
        for (const auto& m : moves) {
            SkinPicture place{}, picture{};
            ASSERT_EQ(GetSkinPicture(SKIN_INPUT_FRAME_PLACES, m.place, &place), 1);
            ASSERT_EQ(GetSkinPicture(SKIN_INPUT_FRAME, m.control * 4, &picture), 1);
            EXPECT_EQ(place.w, picture.w) << "place " << m.place;
            EXPECT_EQ(place.h, picture.h) << "place " << m.place;
        }
    }
}

} // namespace test_sample_skin
