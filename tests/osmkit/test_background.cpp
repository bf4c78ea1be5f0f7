// The sample card's background layer as make_osm_map writes it: checked against osmium's
// assembled areas by the card decoder (bgcheck.py, shapely), and served by the unit cache to
// every level the map draws at.
#include "tests/mapdb/map_card_fixture.h"

#include "mapdb/unit_store.h"
#include "tests/build_paths.h"
#include "tools/osmkit/background.h"
#include "tools/osmkit/road_compiler.h"
#include "tests/harness/sample_map.h"
#include "tests/osmkit/sample_extract.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace test_background {

// The shared fixture under this program's own suite name: ctest knows a suite by its name
// alone.
using BackgroundLayerCard = MapCardTest;

TEST_F(BackgroundLayerCard, SampleCardBackgroundAgreesWithOsmium) {
    std::string extract = CachedSampleExtract();
    if (extract.empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    const std::string card = dir_.string();
    ASSERT_EQ(LaySampleMap(card), "");
    bool passed = false;
    const std::string text = RunCardCheck("bgcheck", card, "'" + extract + "'", &passed);
    EXPECT_TRUE(passed) << text;

    // The same layer compiled in this process, loaded through the cache: level-1 cells take
    // their level-2 parent's units, upper levels their own.
    BackgroundLayer layer;
    std::string error;
    std::vector<std::u16string> words;
    ASSERT_TRUE(LoadPlaceWords(JIEBA_DICTIONARY, &words, &error)) << error;
    ASSERT_TRUE(CompileBackground(extract, &words, &layer, &error)) << error;
    EXPECT_EQ(layer.places, 20);
    Open(16u << 20);
    int32_t checked[8] = {};
    for (const KitCell& c : layer.cells) {
        int32_t level = CellLevel(c.id);
        int32_t cell = level == 2 ? CellIdAtPoint(1, kVaduzX, kVaduzY) : c.id;
        if (level == 2 && ParentCellOf(cell) != c.id) cell = c.id;
        for (int32_t kind : {0, 1}) {
            CellUnitView v;
            int32_t rc = LoadCellUnit(cell, kind, &v);
            if (c.units[size_t(kind)].empty()) {
                EXPECT_EQ(rc, 205);
                continue;
            }
            ASSERT_EQ(rc, 0) << c.id << " kind " << kind;
            EXPECT_EQ(v.cell, c.id);
            EXPECT_TRUE(v.size == c.units[size_t(kind)].size() &&
                        std::memcmp(v.data, c.units[size_t(kind)].data(), v.size) == 0);
            ReleaseCellUnit(&v);
            ++checked[level];
        }
    }
    for (int32_t level = 2; level <= 7; ++level)
        EXPECT_GT(checked[level], 0) << "level " << level;
    // Buildings are drawn at level 2 only.
    for (const auto& [feature, items] : layer.items) {
        if (feature % 100 == BG_BUILDING) {
            EXPECT_EQ(feature / 100, 2) << feature;
        }
        EXPECT_GT(items, 0);
    }
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

} // namespace test_background
