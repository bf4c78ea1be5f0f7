#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "core/config.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/bitmap_draw.h"
#include "hmi/resource_file.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "skin_fixture.h"
#include "tests/build_paths.h"

namespace test_sample_skin {

std::string SampleDescription() {
    std::ifstream in(NaviSourceDir() + "/tools/skinkit/sample_skin.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sample skin as make_skin writes it: every element of the map exists in both orientations
// and every picture inflates to exactly its size; day and night schemes and the start-up
// pictures are there.
TEST_F(SkinFixture, SampleSkinIsCompleteInBothOrientations) {
    std::string text = SampleDescription();
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(BuildSkinFromDescription(text, card, 1), SKINKIT_OK);
    struct Orientation {
        int32_t w, h;
    } orientations[] = {{800, 480}, {480, 800}};
    for (const Orientation& o : orientations) {
        SCOPED_TRACE(o.w);
        CloseResourceFiles();
        g_ColourSchemeCount = 0;
        MakeScreen(o.w, o.h);
        LoadResourceFiles();
        ASSERT_NE(g_MainResourceFile, nullptr);
        EXPECT_EQ(g_ColourSchemeCount, 2);
        EXPECT_NE(g_UiColors[UI_COLOR_BACKGROUND], 0u);
        for (int32_t e = 0; e < SKIN_ELEMENT_COUNT; ++e) {
            if (g_SkinMap[e].kind != SKIN_IN_LAYOUT || e == SKIN_BUTTON_CACHE_SIZES) continue;
            for (int32_t i = 0; i < g_SkinMap[e].count; ++i) {
                // Controls left out by design (no picture hides them, or the screen draws the
                // place itself): the point options' 2, a user camera's 3 and 4, the frequent
                // places' six text areas (10..15), the location code's boxes (2, 3; 2..4), the
                // demonstration menus' control 2 and the fourth place Guangzhou has not.
                const struct {
                    int32_t element, first, end;
                } leftOut[] = {
                    {SKIN_POINT_OPTIONS, 8, 12},       {SKIN_USER_CAMERA, 12, 20},
                    {SKIN_FREQUENT_PLACES, 40, 64},    {SKIN_LOCATION_CODE_CHOICE, 8, 16},
                    {SKIN_LOCATION_CODE_ENTRY, 8, 20}, {SKIN_DEMO_MENU, 8, 12},
                    {SKIN_DEMO_3D_ROUTES, 8, 12},      {SKIN_ROTATION_CITIES, 8, 12},
                    {SKIN_ROTATION_PLACES_652, 8, 12}, {SKIN_ROTATION_PLACES_653, 8, 12},
                    {SKIN_ROTATION_PLACES_654, 8, 12}, {SKIN_ROTATION_PLACES_654, 24, 28},
                    {SKIN_ROTATION_PLACES_655, 8, 12}, {SKIN_DEMO_ENTRY, 8, 12}};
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
        }
    }
    int16_t x = 0, y = 0;
    EXPECT_EQ(GetSkinPoint(SKIN_TITLE_TEXT, &x, &y), 1);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(g_ScreenWidth, 800);
}

// Over the handwriting panel a screen keeps what it still shows (back, map and its own
// handwriting arrangement) clear of the writing area and the candidates: the panel is drawn
// over them and takes their taps. 628's text field and OK once lay under the writing area.
TEST_F(SkinFixture, ControlsShownOverTheHandwritingPanelLieBesideIt) {
    ASSERT_EQ(BuildSkinFromDescription(SampleDescription(), card, 1), SKINKIT_OK);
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
        CloseResourceFiles();
        MakeScreen(w, h);
        LoadResourceFiles();
        ASSERT_NE(g_MainResourceFile, nullptr);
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

// The status screen writes a satellite's level inside its bar and the satellite's number under
// it, each in the bar's own width, with the small font: two digits must fit (at 800 x 480 that
// font is 24 px, 12 a digit, inside a 4 px margin), and twelve bars must fit beside each other.
TEST_F(SkinFixture, TheStatusScreensBarsHoldTwoDigits) {
    ASSERT_EQ(BuildSkinFromDescription(SampleDescription(), card, 1), SKINKIT_OK);
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{480, 800}}) {
        SCOPED_TRACE(w);
        CloseResourceFiles();
        MakeScreen(w, h);
        LoadResourceFiles();
        ASSERT_NE(g_MainResourceFile, nullptr);
        SkinPicture first{}, second{};
        ASSERT_EQ(GetSkinPicture(SKIN_GPS_STATUS_PLACES, 3, &first), 1);
        ASSERT_EQ(GetSkinPicture(SKIN_GPS_STATUS_PLACES, 4, &second), 1);
        // The box the screen writes in: from the bar's left to its last column.
        EXPECT_GE(TextCharsThatFit(first.w - 1, 1), 2) << "bar " << first.w << " px wide";
        EXPECT_GE(second.x - first.x, first.w) << "bars overlap";
        EXPECT_LE(first.x + 11 * (second.x - first.x) + first.w, w) << "twelve bars";
    }
}

TEST_F(SkinFixture, DescriptionErrorsAreRefused) {
    const char* bad[] = {
        "element SKIN_TITLE_BAR 0 0 10 10 titlebar\n",                   // before any skin
        "skin landscape 800 480\nelement SKIN_NOTHING 0 0 10 10 x\n",    // unknown element
        "skin landscape 800 480\nelement SKIN_TITLE_TEXT 0 0 10 10 x\n", // a point, not a picture
        "skin landscape 800 480\nelement SKIN_TITLE_BAR 0 0 0 10 x\n",   // empty size
        "scheme 1 day\ncolour NO_SUCH 0x000000\n",
        "frobnicate\n",
    };
    for (const char* text : bad)
        EXPECT_EQ(BuildSkinFromDescription(text, card, 1), SKINKIT_BAD_DESCRIPTION) << text;
}

} // namespace test_sample_skin
