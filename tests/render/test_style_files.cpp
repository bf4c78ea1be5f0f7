// The style files as the card kit writes them: read back into the same tables; each damaged
// variant gives its code and leaves the built-in defaults; cut and scrambled files load without
// reading outside a table; and the lookups over a small style of known entries.
#include "render/render_result.h"
#include "render/view/style_tables.h"
#include "tests/render/render_fixture.h"
#include "render/raster/pen_state.h"
#include "tools/mapkit/background_classes.h"
#include "tools/stylekit/stylekit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>

namespace test_style_files {

// Shared steps for the tests below: bytes are put in the test's folder, the map view is started so
// that it loads them, and the tables in ctx_->styles are then compared with the spec the bytes
// came from. Writing has to come before Init or Restart, since loading happens during the start.
class StyleFileTest : public MapViewTest {
protected:
    // The flag picks which of the pair is meant: true for the render file, false for the symbol
    // file. The names must match the loader's first choice, or the start-up would miss what Write
    // put there.
    std::string PathOf(bool render) const {
        return folder_ + (render ? "/peltrinonavirender.dll" : "/peltrinonavisymbol.dll");
    }
    // Binary mode keeps the bytes as given on platforms that translate line ends. Opening the
    // stream truncates an earlier file, and the temporary stream closes at the end of the
    // statement, so the file is complete before a following Restart reads it.
    void Write(bool render, const std::vector<uint8_t>& bytes) {
        std::ofstream(PathOf(render), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A fresh map view block, then the start-up's MapViewInit (which loads the files).
    void Restart() {
        // Zeroing comes first because it would also wipe the dpi values set below. It removes
        // tables and counts left by an earlier load, so whatever is found after Init was put there
        // by this start.
        std::fill(block_.begin(), block_.end(), 0);
        ctx_->drawParams.dpiX = ctx_->drawParams.dpiY = 180;
        Init();
    }
    // Samples entries from the tables of both files, whichever of the two was damaged: one bad
    // file must bring back the defaults of the pair, not just its own. The argument is only a
    // label for the failure message.
    void ExpectDefaults(const std::string& why) {
        const StyleTables& t = ctx_->styles;
        // Thirteen bands make index 12 the last one, so the 102400000 checked below also shows
        // that the list is filled to its end.
        EXPECT_EQ(ctx_->drawParams.scaleBandCount2d, 13) << why;
        EXPECT_EQ(ctx_->drawParams.scaleBandCount3d, 13) << why;
        EXPECT_EQ(t.scaleBands2d[12], 102400000) << why;
        EXPECT_EQ(t.scaleBands3d[0], 450) << why;
        EXPECT_EQ(ctx_->scaleStyleCount, 7) << why;
        EXPECT_EQ(t.scaleStyles[4].styleId, 20006u) << why;
        EXPECT_EQ(ctx_->symbolStyleCount, 1) << why;
        EXPECT_EQ(ctx_->areaStyleLinkCount, 1) << why;
        EXPECT_EQ(ctx_->textStyleLinkCount, 1) << why;
        EXPECT_EQ(t.textStyleLinks[0].styleId, 20007u) << why;
        EXPECT_EQ(ctx_->classLinkCount, 1) << why;
        EXPECT_EQ(t.dayPalette[1], 0xC28770u) << why;
        EXPECT_EQ(t.nightPalette[4], 0xFFFFFFu) << why;
        EXPECT_EQ(t.lineStyles[6].styleWord, 1) << why;
        EXPECT_EQ(t.lineStyles[4].width, 15) << why;
        EXPECT_EQ(t.shieldBoxes[0].maxWidth, 16) << why;
    }
};

// Compares raw bytes, padding included, so T has to be a plain record without pointers or owned
// memory. Only the first spec.size() entries are looked at: an empty spec passes, and extra
// entries in the table go unnoticed, which is why callers compare the counts separately.
template <class T>
void ExpectSameEntries(const std::vector<T>& spec, const T* table, const char* what) {
    for (size_t i = 0; i < spec.size(); ++i)
        EXPECT_EQ(std::memcmp(&spec[i], &table[i], sizeof(T)), 0) << what << " entry " << i;
}

TEST_F(StyleFileTest, KitFilesReadBackToTheSameTables) {
    // The same spec is both the source of the files and the expected result. The two assertions
    // stop the test early, so a spec that the kit refuses is not reported as a long list of
    // differing tables.
    const StyleSpec spec = SampleStyle();
    ASSERT_EQ(CheckStyleSpec(spec), "");
    ASSERT_EQ(WriteStyleFiles(folder_, spec), "");
    Init();
    const StyleTables& t = ctx_->styles;
    ExpectSameEntries(spec.dayPalette, t.dayPalette, "day palette");
    ExpectSameEntries(spec.nightPalette, t.nightPalette, "night palette");
    ExpectSameEntries(spec.lineStyles, t.lineStyles, "line styles");
    ExpectSameEntries(spec.areaStyles, t.areaStyles, "area styles");
    ExpectSameEntries(spec.textStyles, t.textStyles, "text styles");
    ExpectSameEntries(spec.shieldGlyphs, t.shieldGlyphs, "shield glyphs");
    ExpectSameEntries(spec.shieldBoxes, t.shieldBoxes, "shield boxes");
    ExpectSameEntries(spec.scaleBands2d, t.scaleBands2d, "2D bands");
    ExpectSameEntries(spec.scaleBands3d, t.scaleBands3d, "3D bands");
    ExpectSameEntries(spec.symbolStyles, t.symbolStyles, "symbol styles");
    ExpectSameEntries(spec.scaleStyles, t.scaleStyles, "scale styles");
    ExpectSameEntries(spec.areaStyleLinks, t.areaStyleLinks, "area links");
    ExpectSameEntries(spec.textStyleLinks, t.textStyleLinks, "text links");
    ExpectSameEntries(spec.classLinks, t.classLinks, "class links");
    // The entry comparison above covers only as many entries as the spec has, so a loader that set
    // too high or too low a count would pass it. These lines close that gap for the tables that
    // carry a count.
    EXPECT_EQ(size_t(ctx_->drawParams.scaleBandCount2d), spec.scaleBands2d.size());
    EXPECT_EQ(size_t(ctx_->drawParams.scaleBandCount3d), spec.scaleBands3d.size());
    EXPECT_EQ(size_t(ctx_->symbolStyleCount), spec.symbolStyles.size());
    EXPECT_EQ(size_t(ctx_->scaleStyleCount), spec.scaleStyles.size());
    EXPECT_EQ(size_t(ctx_->areaStyleLinkCount), spec.areaStyleLinks.size());
    EXPECT_EQ(size_t(ctx_->textStyleLinkCount), spec.textStyleLinks.size());
    EXPECT_EQ(size_t(ctx_->classLinkCount), spec.classLinks.size());
    EXPECT_EQ(size_t(ctx_->shieldBoxCount), spec.shieldBoxes.size());
    // The sample style keeps the rules the passes rely on: its 2D bands hold the defaults' 13.
    EXPECT_EQ(spec.scaleBands2d.size(), 16u);
    for (int32_t band : {2500, 5000, 10000, 20000, 40000, 80000, 200000, 500000, 1000000, 5000000,
                         15000000, 50000000, 102400000})
        EXPECT_NE(std::find(spec.scaleBands2d.begin(), spec.scaleBands2d.end(), band),
                  spec.scaleBands2d.end())
            << band;
    // Land by day, as a pixel.
    EXPECT_EQ(PaletteToRgb565(GetPaletteColor(0)), 0xF77D);
}

// The classes the card's background layer is written with, at every level it is written for,
// each find a look of their own through the passes' lookups (not the fallback first entry), by
// day and by night; none is drawn in the land colour or in a colour the roads are drawn in.
TEST_F(StyleFileTest, EveryBackgroundClassHasItsOwnLookApartFromTheRoads) {
    ASSERT_EQ(WriteStyleFiles(folder_, SampleStyle()), "");
    Init();
    const StyleTables& t = ctx_->styles;
    // GetPaletteColor answers for the scheme in force, so the road colours and the land colour are
    // collected again for each scheme. The tables themselves need no second load.
    for (uint8_t scheme : {0, 1}) {
        ctx_->colourScheme = scheme;
        // Colours are compared as RGB565 pixels, not as palette indices or 24-bit values: two
        // different palette entries can end up as the same pixel and would then look alike on the
        // map.
        std::set<uint16_t> roads;
        for (int32_t i = 0; i < ctx_->scaleStyleCount; ++i) {
            const ScaleStyle& e = t.scaleStyles[i];
            if (e.bandId == 0) continue; // the band blocks hold the roads
            // Casings count as road colours too, so a background class may match neither the line
            // nor the outline of a road.
            for (int16_t index : {e.lineIndex, e.outlineIndex})
                roads.insert(PaletteToRgb565(GetPaletteColor(t.lineStyles[index].colourIndex)));
        }
        const uint16_t land = PaletteToRgb565(GetPaletteColor(0));
        // Takes a palette index, not a colour. It uses EXPECT, so one clash does not hide the
        // others; the label tells which class, level and scheme is at fault.
        auto apart = [&](int32_t colourIndex, const std::string& what) {
            const uint16_t c = PaletteToRgb565(GetPaletteColor(colourIndex));
            EXPECT_EQ(roads.count(c), 0u) << what << " in a road colour";
            EXPECT_NE(c, land) << what << " in the land colour";
        };
        for (int32_t level = BG_FIRST_LEVEL; level <= BG_LAST_LEVEL; ++level) {
            for (BackgroundClass cls : BG_AREA_CLASSES) {
                // The id joins level and class in decimal: level 2 and class 49 would give 2 * 100
                // + 49 = 249. The same class therefore needs an entry of its own at each level.
                const uint32_t id = uint32_t(level * 100 + cls);
                const std::string what =
                    "area " + std::to_string(id) + " scheme " + std::to_string(scheme);
                // The link is searched for by hand first, because FindAreaStyleByFeature answers
                // an unknown id with the first entry instead of null. Going through the lookup
                // alone, a missing class would seem to have a style. The search ends at the loaded
                // count, past which entries have no meaning.
                const AreaStyleLink* link =
                    std::find_if(t.areaStyleLinks, t.areaStyleLinks + ctx_->areaStyleLinkCount,
                                 [&](const AreaStyleLink& l) { return l.featureId == id; });
                // Has to stop the test here: the next check reads through the link, and the end
                // pointer is not an entry.
                ASSERT_NE(link, t.areaStyleLinks + ctx_->areaStyleLinkCount) << what;
                const AreaStyle* style = FindAreaStyleByFeature(&nav_, id, 0);
                // Addresses are compared, not contents, so a different entry that happens to hold
                // equal values does not pass.
                ASSERT_EQ(style, &t.areaStyles[link->areaStyleIndex]) << what;
                apart(style->fillIndex, what);
                // The edge colour is held to the rule only where the style has an edge width above
                // 0.
                if (style->width > 0) apart(style->lineIndex, what + " edge");
            }
            for (BackgroundClass cls : BG_LINE_CLASSES) {
                const uint32_t id = uint32_t(level * 100 + cls);
                const std::string what =
                    "line " + std::to_string(id) + " scheme " + std::to_string(scheme);
                // Style class 1 with band 0 searches the block of entries whose band is 0 for the
                // exact id, and falls back to that block's first entry. A non-null result alone
                // thus proves nothing; the styleId comparison below is what rules out the
                // fallback.
                const ScaleStyle* e = GetStyleForScale(&nav_, 0, int32_t(id), 0, 1);
                ASSERT_NE(e, nullptr) << what;
                ASSERT_EQ(e->styleId, id) << what;
                const LineStyle& line = t.lineStyles[e->lineIndex];
                const LineStyle& outline = t.lineStyles[e->outlineIndex];
                EXPECT_GE(line.width, 1) << what;
                apart(line.colourIndex, what);
                apart(outline.colourIndex, what + " outline");
                // Railways through the railway pattern, boundaries dashed, waterways solid.
                const int16_t word = cls == BG_RAILWAY                                         ? 20
                                     : cls == BG_NATIONAL_BORDER || cls == BG_MUNICIPAL_BORDER ? 1
                                                                                               : 0;
                EXPECT_EQ(line.styleWord, word) << what;
            }
        }
    }
}

// WCAG's contrast ratio of two RGB565 colours.
double ContrastRatio(uint16_t a, uint16_t b) {
    // Each field is scaled to 0..1 by its own maximum, 31 for the five-bit red and blue and 63 for
    // the six-bit green, then made linear before weighting. Red needs no mask, as nothing lies
    // above it in 16 bits.
    auto luminance = [](uint16_t c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel((c >> 11) / 31.0) + 0.7152 * channel(((c >> 5) & 63) / 63.0) +
               0.0722 * channel((c & 31) / 31.0);
    };
    // Taking the larger over the smaller makes the order of the arguments irrelevant. The result
    // runs from 1 for equal colours to 21 for white and black: (1 + 0.05) / (0 + 0.05).
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The road pass draws one-way arrows with its pen's fill and edge: by day and by night both stand
// out (WCAG contrast 3 or more) from the line of every road class that carries arrows (all but
// motorways and trunks), so that the arrows show on white streets as on coloured ones.
TEST_F(StyleFileTest, OneWayArrowsStandOutOnEveryRoadThatCarriesThem) {
    ASSERT_EQ(WriteStyleFiles(folder_, SampleStyle()), "");
    Init();
    const StyleTables& t = ctx_->styles;
    // The pen is one entry for both schemes. It holds palette indices, so it can be fetched once,
    // while its two colours are resolved inside the loop after the scheme is set.
    const AreaStyle* pen = FindAreaStyleByFeature(&nav_, 20003, 0);
    ASSERT_NE(pen, nullptr);
    for (uint8_t scheme : {0, 1}) {
        ctx_->colourScheme = scheme;
        const uint16_t fill = PaletteToRgb565(GetPaletteColor(pen->fillIndex));
        const uint16_t edge = PaletteToRgb565(GetPaletteColor(pen->lineIndex));
        int32_t checked = 0;
        for (int32_t i = 0; i < ctx_->scaleStyleCount; ++i) {
            const ScaleStyle& e = t.scaleStyles[i];
            // Band-0 entries are not roads, and ids 59 and 60 are the trunks and motorways left
            // out above. What remains is one entry for a class in a band, so an arrow is tested at
            // each scale its road is drawn at.
            if (e.bandId == 0 || e.styleId < 51 || e.styleId > 58) continue;
            const uint16_t road =
                PaletteToRgb565(GetPaletteColor(t.lineStyles[e.lineIndex].colourIndex));
            SCOPED_TRACE("class " + std::to_string(e.styleId) + " band " +
                         std::to_string(e.bandId) + " scheme " + std::to_string(scheme));
            // On a white road, whose luminance is 1, a ratio of 3 asks for an arrow luminance of
            // at most 0.30, since 1.05 / 0.35 = 3. Fill and edge must each reach it alone.
            EXPECT_GE(ContrastRatio(fill, road), 3.0);
            EXPECT_GE(ContrastRatio(edge, road), 3.0);
            ++checked;
        }
        // Without this the test would pass when the filter matches nothing. Ids 51 to 58 are eight
        // classes, so a single entry for each would still be too few.
        EXPECT_GT(checked, 8);
    }
}

// The road classes in the usual OpenStreetMap colours, by day: each class its own colour where
// that look has one, and the casings of the major roads darker shades of their own colour.
TEST_F(StyleFileTest, RoadClassesLookAsOnTheUsualOpenStreetMap) {
    ASSERT_EQ(WriteStyleFiles(folder_, SampleStyle()), "");
    Init();
    const StyleTables& t = ctx_->styles;
    // Set after Init, because the colours below are the day ones and GetPaletteColor reads the
    // scheme at each call.
    ctx_->colourScheme = 0;
    // The class number is what the band blocks hold as styleId. Colours are written as red, green,
    // blue from the high byte down, and are turned into pixels by the lambda below before they are
    // compared.
    const struct {
        int32_t cls;
        uint32_t line, casing; // #RRGGBB
    } classes[] = {
        {60, 0xE892A2, 0xDC2A67}, // motorway
        {59, 0xF9B29C, 0xC84E2F}, // trunk
        {58, 0xFCD6A4, 0xA06B00}, // primary
        {57, 0xF7FABF, 0x707D05}, // secondary
        {56, 0xFFFFFF, 0x8F8F8F}, // tertiary
        {55, 0xFFFFFF, 0x8F8F8F}, // unclassified
        {54, 0xFFFFFF, 0x8F8F8F}, // residential
        {53, 0xEDEDED, 0x8F8F8F}, // living street
        {52, 0xFFFFFF, 0x8F8F8F}, // service
    };
    // Keeps the top 5, 6 and 5 bits of the three bytes. For 0xE892A2 that is 29, 36 and 20, which
    // pack to 0xE800 + 0x0480 + 0x0014 = 0xEC94. Differences in the dropped low bits do not count.
    auto rgb565 = [](uint32_t rgb) {
        return uint16_t(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x7E0) | ((rgb & 0xFF) >> 3));
    };
    for (const auto& c : classes) {
        int32_t bands = 0;
        for (int32_t i = 0; i < ctx_->scaleStyleCount; ++i) {
            const ScaleStyle& e = t.scaleStyles[i];
            // The search does not stop at the first match: a class has to keep the same line and
            // casing colours in each band that has an entry for it.
            if (e.bandId == 0 || e.styleId != uint32_t(c.cls)) continue;
            SCOPED_TRACE("class " + std::to_string(c.cls) + " band " + std::to_string(e.bandId));
            EXPECT_EQ(PaletteToRgb565(GetPaletteColor(t.lineStyles[e.lineIndex].colourIndex)),
                      rgb565(c.line));
            EXPECT_EQ(PaletteToRgb565(GetPaletteColor(t.lineStyles[e.outlineIndex].colourIndex)),
                      rgb565(c.casing));
            ++bands;
        }
        // A class missing from the band blocks would otherwise pass with no comparison made.
        EXPECT_GT(bands, 0) << c.cls;
    }
}

TEST_F(StyleFileTest, KitRefusesStylesThatBreakThePassesRules) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so a case can carry its own
        // change to the spec.
        void (*spoil)(StyleSpec&);
    } cases[] = {
        {"a road of class 22",
         [](StyleSpec& s) {
             // The last two digits of an id are the class: 322 is 3 * 100 + 22.
             s.scaleStyles.push_back({322, 0, 0, 0, 0, 0});
         }},
        {"an area of class 49",
         [](StyleSpec& s) {
             s.areaStyleLinks.push_back({249, 0, 0});
         }},
        {"a band without road text",
         [](StyleSpec& s) {
             s.scaleBands2d.push_back(409600000);
             // Keeps the 3D count at one less than the 2D count, so that the new band is not
             // refused for the rule on 3D bands, which has its own case below.
             s.scaleBands3d.resize(s.scaleBands2d.size() - 1, 1);
         }},
        {"more 3D than 2D bands", [](StyleSpec& s) { s.scaleBands3d.resize(20, 1); }},
        {"a colour outside the palette",
         [](StyleSpec& s) {
             // Indices count from 0, so the size of the palette is the first index outside it.
             s.lineStyles.push_back({int16_t(s.dayPalette.size()), 1, 0, 0});
         }},
        {"class links out of order",
         [](StyleSpec& s) { std::swap(s.classLinks[0], s.classLinks[1]); }},
    };
    for (const Case& c : cases) {
        // A fresh sample for each case keeps the faults from adding up; otherwise a later case
        // could be refused because of an earlier one. The writer is asked as well as the checker,
        // since it must not write a style that the checker rejects.
        StyleSpec spec = SampleStyle();
        c.spoil(spec);
        EXPECT_NE(CheckStyleSpec(spec), "") << c.what;
        EXPECT_NE(WriteStyleFiles(folder_, spec), "") << c.what;
    }
}

TEST_F(StyleFileTest, EachDamagedFileGivesItsCodeAndTheDefaults) {
    const StyleSpec spec = SampleStyle();
    // Both files are built once in memory; damage is applied to a separate result, so these stay
    // whole for the later cases.
    const std::vector<uint8_t> symbol = BuildSymbolFile(spec), render = BuildRenderFile(spec);
    struct Case {
        const char* what;
        bool render;
        int32_t damage; // -1: the file is removed
        int32_t code;
    } cases[] = {
        {"symbol removed", false, -1, STYLE_OPEN_FAILED},
        {"render removed", true, -1, STYLE_OPEN_FAILED},
        {"symbol wrong magic", false, DAMAGE_WRONG_MAGIC, STYLE_BAD_MAGIC},
        {"render wrong magic", true, DAMAGE_WRONG_MAGIC, STYLE_BAD_MAGIC},
        {"symbol short directory", false, DAMAGE_SHORT_DIRECTORY, STYLE_BAD_DIRECTORY},
        {"render short directory", true, DAMAGE_SHORT_DIRECTORY, STYLE_BAD_DIRECTORY},
        {"render 17 3D bands to 16 2D", true, DAMAGE_MORE_3D_BANDS, STYLE_MORE_3D_THAN_2D_BANDS},
    };
    for (const Case& c : cases) {
        // Both files are put back whole before one is damaged. The expected code can then come
        // only from the file the case names, and a file removed by the case before exists again.
        Write(false, symbol);
        Write(true, render);
        if (c.damage < 0)
            std::remove(PathOf(c.render).c_str());
        else
            Write(c.render,
                  DamageStyleFile(c.render ? render : symbol, c.render, StyleDamage(c.damage)));
        // The start-up is run on a zeroed block, so the defaults must be written by it and cannot
        // be left over from an earlier case.
        Restart();
        ExpectDefaults(c.what);
        // The start-up does not hand the code to the test, so the damaged file is loaded once more
        // on its own. This follows ExpectDefaults, which should see only what the start-up left.
        EXPECT_EQ(c.render ? LoadRenderFile(nullptr) : LoadSymbolFile(nullptr), c.code) << c.what;
    }
    // The plain name is the second choice.
    std::rename(PathOf(false).c_str(), (folder_ + "/symbol.dll").c_str());
    // The last case damaged the render file and left the symbol file whole. The rename therefore
    // moves a good symbol file, and only the render file has to be written again.
    Write(true, render);
    EXPECT_EQ(LoadSymbolFile(nullptr), 0);
    EXPECT_EQ(LoadRenderFile(nullptr), 0);
}

TEST_F(StyleFileTest, FilesThatLoadDespiteDamageStayInsideTheirTables) {
    const StyleSpec spec = SampleStyle();
    const std::vector<uint8_t> symbol = BuildSymbolFile(spec), render = BuildRenderFile(spec);

    // A palette of 600 entries: 256 colours into each palette, the night ones from entry 256.
    Write(false, DamageStyleFile(symbol, false, DAMAGE_PALETTE_COUNT_600));
    Write(true, render);
    Restart();
    EXPECT_EQ(LoadSymbolFile(nullptr), 0);
    // Entry 255 is the last that fits the day palette; file entry 256 is then night entry 0.
    EXPECT_EQ(ctx_->styles.dayPalette[255], 0x010203u * 255);
    // 0x010203 * 256 is 0x01020300, so the value is kept in 32 bits and not trimmed to 24.
    EXPECT_EQ(ctx_->styles.nightPalette[0], 0x010203u * 256);
    // Night entry 44 is file entry 256 + 44 = 300, hence the 300 in the expected value.
    EXPECT_EQ(ctx_->styles.nightPalette[44], 0xFFFFFFu - 300);

    // Render tables cut short keep count 0; those before the cut are whole.
    Write(false, symbol);
    Write(true, DamageStyleFile(render, true, DAMAGE_TRUNCATED_TABLES));
    Restart();
    EXPECT_EQ(ctx_->classLinkCount, 0);
    // The text links are complete while the class links are empty, which places the cut after the
    // former.
    EXPECT_EQ(size_t(ctx_->textStyleLinkCount), spec.textStyleLinks.size());
    EXPECT_EQ(FindClassLink(&nav_, 10, 0), nullptr); // an empty table has no first entry
    // Symbol tables keep what was read.
    Write(false, DamageStyleFile(symbol, false, DAMAGE_TRUNCATED_TABLES));
    Write(true, render);
    Restart();
    EXPECT_EQ(size_t(ctx_->shieldBoxCount), spec.shieldBoxes.size());

    // Counts far above the capacities and every index wild.
    Write(false, DamageStyleFile(symbol, false, DAMAGE_WILD_INDICES));
    Write(true, DamageStyleFile(render, true, DAMAGE_WILD_INDICES));
    Restart();
    // Counts are limited to what the arrays can hold, so a loop up to a count stays inside its
    // table even when the file asks for more.
    EXPECT_LE(ctx_->scaleStyleCount, STYLE_SCALE_CAPACITY);
    EXPECT_LE(ctx_->shieldBoxCount, STYLE_SHIELD_BOX_CAPACITY);
    // 0x7FFF is the largest value a 16-bit signed index can hold. A palette index out of range
    // gives a colour, 0 by day, whereas a record index out of range gives null, which callers have
    // to check.
    EXPECT_EQ(GetPaletteColor(0x7FFF), 0u);
    EXPECT_EQ(GetStyleRecord(&nav_, 1, 0x7FFF), nullptr);
}

// Every lookup over whatever a cut or scrambled pair of files left: the sanitizer build
// reports any read outside a table.
TEST_F(StyleFileTest, CutAndScrambledFilesLoadAndAnswerEveryLookup) {
    const StyleSpec spec = SampleStyle();
    const std::vector<uint8_t> symbol = BuildSymbolFile(spec), render = BuildRenderFile(spec);
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(16);
    // Results are mostly thrown away: what matters is that the calls return. The indices include
    // -1 and values around 1024. The masks bring them into range for a band or kind: for i = -1
    // the band is 31 and the kind 3, for i = 200 they are 8 and 0.
    auto lookups = [&] {
        for (int32_t i : {-1, 0, 1, 7, 200, 1023, 1024, 0x7FFF}) {
            GetPaletteColor(i);
            for (uint32_t cls = 0; cls <= 6; ++cls) {
                GetStyleRecord(&nav_, cls, i);
                GetStyleForScale(&nav_, i, 351, i & 31, cls);
            }
            FindTextStyleLink(&nav_, i, 1000005, i & 31, 0);
            FindTextStyleLink(&nav_, i, 2240, 3, 1);
            ScaleBandLimit2d(&nav_, i);
            FindShieldBox(&nav_, i & 3, 20, 12);
        }
        for (uint32_t id : {0u, 151u, 251u, 20001u, 20006u, 0xFFFFFFFFu}) {
            // The style found may itself hold wild colour indices, so these are passed on as a
            // drawing pass would do.
            if (const AreaStyle* a = FindAreaStyleByFeature(&nav_, id, 0)) {
                GetPaletteColor(a->fillIndex);
                GetPaletteColor(a->lineIndex);
            }
            FindSymbolStyle(&nav_, id);
            FindClassLink(&nav_, id, 0);
        }
    };
    // Starts with an empty file and moves the cut on by 37 bytes. The bound comes from the render
    // file; the 16 extra bytes let the last rounds run near or past its end.
    for (size_t cut = 0; cut < render.size() + 16; cut += 37) {
        for (bool damageRender : {false, true}) {
            std::vector<uint8_t> bytes = damageRender ? render : symbol;
            // A cut at or beyond the end leaves the file at full length, and only the scrambling
            // below damages it. That step needs more than 48 bytes, as the remainder is taken by
            // the size less 48 and must not be by zero.
            if (cut < bytes.size()) bytes.resize(cut);
            // Scramble a few bytes after the header too.
            for (int k = 0; k < 4 && bytes.size() > 48; ++k)
                bytes[48 + random() % (bytes.size() - 48)] = uint8_t(random());
            Write(damageRender, bytes);
            // The other file is written whole, so the damage of the round before does not carry
            // over.
            Write(!damageRender, damageRender ? symbol : render);
            Restart();
            lookups();
        }
    }
}

// A small style whose entries the lookups below name by index.
StyleSpec LookupStyle() {
    // Tests refer to these entries by position, so inserting or moving one shifts the expected
    // indices. The values are chosen to tell entries apart; day colour 3, for instance, is
    // 0x333333 and night colour 3 is 0x030303.
    StyleSpec s;
    for (uint32_t i = 0; i < 8; ++i) {
        s.dayPalette.push_back(0x111111u * i);
        s.nightPalette.push_back(0x010101u * i);
    }
    for (int16_t i = 0; i < 6; ++i)
        s.lineStyles.push_back({i, int16_t(i + 1), 0, 0});
    s.areaStyles = {{1, 2, 0, 0, 0}, {3, 4, 0, 0, 0}, {5, 6, 0, 0, 0}};
    s.textStyles = {{3, 1, 0, 0}, {5, 2, 0, 0}, {10, 3, 0, 0}, {20, 4, 0, 0}};
    for (uint16_t i = 0; i < 40; ++i)
        s.shieldGlyphs.push_back({uint16_t(8 + i), 12, 100u + i});
    // Kind 0, 1, 2: two boxes each, small then large.
    s.shieldBoxes = {{0, 0, 2, 0, 30, 16, 1}, {0, 0, 2, 0, 60, 20, 2}, {0, 0, 2, 0, 30, 16, 3},
                     {0, 0, 2, 0, 60, 20, 4}, {0, 0, 4, 0, 40, 18, 5}, {0, 0, 4, 0, 80, 24, 6}};
    // Band arguments in the lookups are indices into this list: 0 means 5000 and 1 means 20000.
    // The scale styles and text links below name their band by its value, not by its index.
    s.scaleBands2d = {5000, 20000};
    s.scaleBands3d = {800};
    s.symbolStyles = {{0, {1, 2, 3}, {16, 20, 24}, 0}, {2202, {4, 5, 6}, {12, 14, 16}, 0}};
    // Three blocks in band order: entries 0 to 2 for band 0, 3 to 5 for 5000, 6 and 7 for 20000.
    // The first entry of a block is what a failed search in it returns.
    s.scaleStyles = {
        {10001, 0, 1, 1, 0, 0}, {151, 0, 2, 2, 0, 0},     {5, 0, 3, 3, 0, 0},
        {0, 5000, 1, 1, 0, 0},  {252, 5000, 2, 2, 0, 0},  {351, 5000, 3, 3, 0, 0},
        {0, 20000, 1, 1, 0, 0}, {351, 20000, 4, 4, 0, 0},
    };
    s.areaStyleLinks = {{0, 0, 0}, {240, 1, 0}, {341, 2, 0}};
    // Band 5000 holds a road default (1000000), a point default (0) and one exact road entry
    // (1000003). Entry 0, in band 0, is the answer when the start or the band is out of range.
    s.textStyleLinks = {{0, 20007, 3, 3},
                        {5000, 1000000, 0, 0},
                        {5000, 0, 1, 1},
                        {5000, 1000003, 2, 2},
                        {20000, 1000000, 0, 0}};
    // Ids have to ascend, since the kit refuses class links that are out of order.
    s.classLinks = {{10, 1, 0}, {15, 2, 0}, {30, 3, 0}, {40, 4, 0}};
    return s;
}

TEST_F(StyleFileTest, LookupsFindTheirEntryOrTheirFallback) {
    const StyleSpec spec = LookupStyle();
    ASSERT_EQ(WriteStyleFiles(folder_, spec), "");
    Init();
    const StyleTables& t = ctx_->styles;

    EXPECT_EQ(GetPaletteColor(3), 0x333333u);
    EXPECT_EQ(GetPaletteColor(256), 0u);
    EXPECT_EQ(GetPaletteColor(-1), 0u);
    // The change takes effect at the next call without a reload. The fallback changes with it:
    // black by day, white by night.
    ctx_->colourScheme = 1;
    EXPECT_EQ(GetPaletteColor(3), 0x030303u);
    EXPECT_EQ(GetPaletteColor(256), 0xFFFFFFu);
    EXPECT_EQ(GetPaletteColor(-1), 0xFFFFFFu);
    ctx_->colourScheme = 0;

    // The limit is the size of the array, not the number of entries loaded: only six line styles
    // were written, yet 639 gives an address and 640 is the first refused. Class 5 shares the line
    // styles with class 1, and classes 0 and 6 name no table.
    EXPECT_EQ(GetStyleRecord(&nav_, 1, 639), &t.lineStyles[639]);
    EXPECT_EQ(GetStyleRecord(&nav_, 1, 640), nullptr);
    EXPECT_EQ(GetStyleRecord(&nav_, 5, 2), &t.lineStyles[2]);
    EXPECT_EQ(GetStyleRecord(&nav_, 2, 127), &t.areaStyles[127]);
    EXPECT_EQ(GetStyleRecord(&nav_, 3, 128), nullptr);
    EXPECT_EQ(GetStyleRecord(&nav_, 0, 1), nullptr);
    EXPECT_EQ(GetStyleRecord(&nav_, 6, 1), nullptr);

    struct ScaleCase {
        // The search begins at entry start. With start 3, id 451 and band 0, class 51 is wanted
        // among entries 3 to 5, and entry 5 with id 351 matches because the level digit is
        // ignored.
        int32_t start, styleId, band;
        uint32_t styleClass;
        int32_t entry; // -1: null
    } scales[] = {
        {3, 451, 0, 4, 5},  // the same feature class within the band
        {3, 999, 0, 5, 3},  // no entry: the band's first
        {6, 151, 1, 4, 7},  // class 51 in band 20000
        {5, 151, 1, 1, 1},  // class 1 looks in the band-0 block for the exact id
        {5, 251, 1, 1, 0},  // ... and falls back to its first entry
        {3, 351, 2, 4, 3},  // band beyond the bands: the start entry
        {3, 351, 0, 2, -1}, // not a line class
        {8, 351, 0, 4, -1}, // start past the table
    };
    for (const ScaleCase& c : scales) {
        const ScaleStyle* got = GetStyleForScale(&nav_, c.start, c.styleId, c.band, c.styleClass);
        EXPECT_EQ(got, c.entry < 0 ? nullptr : &t.scaleStyles[c.entry])
            << c.start << " " << c.styleId << " " << c.band << " " << c.styleClass;
    }

    struct TextCase {
        // An exact id wins, as 1000003 does at entry 3. Otherwise the default depends on the kind
        // of id: 1000005 goes to the road entry 1000000, 2240 to the point entry 0.
        int32_t start, styleId, band;
        uint16_t anyBand;
        int32_t entry;
    } texts[] = {
        {1, 1000003, 0, 0, 3}, {1, 1000005, 0, 0, 1}, // the road default of the band
        {1, 2240, 0, 0, 2},                           // the point default
        {4, 1000003, 1, 0, 4}, {0, 20007, 3, 1, 0},   // band 0
        {9, 17, 0, 0, 0},      {1, 17, 5, 0, 0},      // start or band out of range
    };
    for (const TextCase& c : texts)
        EXPECT_EQ(FindTextStyleLink(&nav_, c.start, c.styleId, c.band, c.anyBand),
                  &t.textStyleLinks[c.entry])
            << c.start << " " << c.styleId;

    EXPECT_EQ(FindAreaStyleByFeature(&nav_, 341, 0), &t.areaStyles[2]);
    // An unknown id takes the first link, which leads to area style 0; the result is not null.
    EXPECT_EQ(FindAreaStyleByFeature(&nav_, 999, 0), &t.areaStyles[0]);
    EXPECT_EQ(FindSymbolStyle(&nav_, 2202), &t.symbolStyles[1]);
    EXPECT_EQ(FindSymbolStyle(&nav_, 2203), &t.symbolStyles[0]);
    EXPECT_EQ(FindClassLink(&nav_, 30, 0), &t.classLinks[2]);
    EXPECT_EQ(FindClassLink(&nav_, 40, 0), &t.classLinks[3]);
    // 35 lies in the gap between 30 and 40, and 40 above is the last entry. A miss gives the first
    // entry, not the nearest.
    EXPECT_EQ(FindClassLink(&nav_, 35, 0), &t.classLinks[0]);
    EXPECT_EQ(ScaleBandLimit2d(&nav_, 1), 20000);
    // Index 2 is one past the two bands. It gives 0, as a negative index does, so 0 means that
    // there is no such band.
    EXPECT_EQ(ScaleBandLimit2d(&nav_, 2), 0);
    EXPECT_EQ(ScaleBandLimit2d(&nav_, -1), 0);

    // Shield boxes: n = 6 / 3 = 2 per kind; the first that holds the text.
    EXPECT_EQ(FindShieldBox(&nav_, 0, 20, 10), &t.shieldBoxes[0]);
    // For the box of width 30, a text width of 20 still fits and 21 moves on to the box of 60.
    EXPECT_EQ(FindShieldBox(&nav_, 0, 21, 10), &t.shieldBoxes[1]);
    EXPECT_EQ(FindShieldBox(&nav_, 1, 20, 14), &t.shieldBoxes[3]); // 14 + 2 is not below 16
    // The larger box of kind 2 is 80 wide, and a text of 80 does not fit in it. There is no
    // fallback here: the result is null.
    EXPECT_EQ(FindShieldBox(&nav_, 2, 80, 10), nullptr);

    struct FontCase {
        uint32_t code;
        int32_t pixels;
    } fonts[] = {{1, 12},  {2, 14},  {3, 16},  {4, 16}, {5, 20},
                 {10, 24}, {20, 28}, {30, 32}, {0, 16}};
    for (const FontCase& c : fonts)
        EXPECT_EQ(FontPixelSize(c.code), c.pixels) << c.code;

    for (uint32_t code : {2201u, 2405u, 2406u, 2280u})
        EXPECT_EQ(HasPoiSymbol(code), 0) << code;
    EXPECT_EQ(HasPoiSymbol(2202), 1);
}

TEST_F(StyleFileTest, ShieldGlyphsPerPosition) {
    ASSERT_EQ(WriteStyleFiles(folder_, LookupStyle()), "");
    Init();
    const ShieldGlyph* g = ctx_->styles.shieldGlyphs;
    // The glyph depends on the length, a leading S in either case, the position and the character.
    // A digit is added to the base of its group, so the 4 in a five-character text is
    // GLYPH_DIGITS_LONG + 4 but in a four-character one GLYPH_DIGITS + 4. A last letter E, N, S or
    // W takes the four entries from GLYPH_LETTER_E in that order.
    struct Case {
        const char16_t* text;
        int32_t length, index;
        int32_t entry; // -1: null
    } cases[] = {
        {u"123", 3, 0, GLYPH_FIRST},
        {u"123", 3, 1, GLYPH_DIGITS + 2},
        {u"123", 3, 2, GLYPH_DIGITS + 3},
        {u"S12", 3, 0, GLYPH_FIRST_S},
        {u"s12", 3, 2, GLYPH_DIGITS_S + 2},
        {u"12345", 5, 3, GLYPH_DIGITS_LONG + 4},
        {u"12345", 5, 4, GLYPH_DIGITS_LONG + 5},
        {u"1234", 4, 3, GLYPH_DIGITS + 4},
        {u"12E", 3, 2, GLYPH_LETTER_E},
        {u"12n", 3, 2, GLYPH_LETTER_E + 1},
        {u"12S", 3, 2, GLYPH_LETTER_E + 2},
        {u"12w", 3, 2, GLYPH_LETTER_E + 3},
        {u"1234567", 7, 1, -1},
        {u"123", 3, 3, -1},
        {u"123", 3, -1, -1},
        // Route numbers come from map data: a non-digit at a digit position has no glyph.
        {u"1X3", 3, 1, -1},
        {u"S1/", 3, 2, -1},
        {u"12#", 3, 2, -1},
        {u"1234~", 5, 4, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetShieldGlyph(&nav_, c.text, c.length, c.index),
                  c.entry < 0 ? nullptr : &g[c.entry])
            << std::string(c.text, c.text + c.length) << " at " << c.index;
}

TEST_F(StyleFileTest, PoiCategoryOrder) {
    Init();
    uint32_t priorities[2] = {1605, 2001};
    // A result of -1 puts a first, 1 puts b first and 0 is a tie. Category -1 sorts behind a real
    // one. A listed category goes before an unlisted one: 2201 beats 1601 with no list, but loses
    // to the listed 2001. In mode 1 with no list, that same first pair ties.
    struct Case {
        int16_t listed;
        uint32_t orderMode;
        int32_t a, b, result;
    } cases[] = {
        {0, 0, 2001, -1, -1},  {0, 0, -1, 2001, 1},   {0, 0, 2201, 1601, -1},
        {0, 0, 1605, 1611, 1}, {0, 0, 9999, 9998, 0}, {2, 0, 1605, 2001, -1},
        {2, 0, 2201, 2001, 1}, {0, 1, 2201, 1601, 0}, {2, 1, 1605, 2201, -1},
    };
    for (const Case& c : cases) {
        // The count and the pointer are set together, so that a count above 0 comes with a list to
        // read.
        nav_.poiPriorityCount = c.listed;
        ctx_->drawParams.poiPriorityList = c.listed > 0 ? priorities : nullptr;
        // The mode sits in the flags from bit 28 up; the assignment clears the other display
        // flags.
        ctx_->renderOptions.displayFlags = c.orderMode << 28;
        EXPECT_EQ(ComparePoiCategories(c.a, c.b), c.result) << c.a << " " << c.b;
    }
    // The list is a local array. Count and pointer are cleared before it goes out of scope, so
    // that nothing run afterwards follows a dangling pointer.
    nav_.poiPriorityCount = 0;
    ctx_->drawParams.poiPriorityList = nullptr;
}

} // namespace test_style_files
