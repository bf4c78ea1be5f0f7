// The sample card's points of interest on the main map through the real start-up: the saved
// category choice, the category map file, the card's POI layer and its picture symbols meet in
// the running program. A symbol counts as drawn when every opaque pixel of the kit's own picture
// is found in the frame.
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/paramkit/sample_params.h"
#include "tools/symkit/symkit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace test_map_symbols_e2e {

// The categories the sample user chose, 1925 standing for the category map's kinds.
const std::set<uint32_t> kChosen = {1101, 1106, 1201, 1506, 1605, 1701,
                                    1703, 1920, 1921, 1925, 2101};

constexpr int kCentreX = 399, kCentreY = 239; // where the map centre is drawn

struct Opaque {
    int dx, dy;
    uint16_t colour;
};

// The opaque pixels of a symbol relative to its top-left corner.
std::vector<Opaque> OpaquePixels(const KitSymbol& s) {
    std::vector<Opaque> out;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const size_t i = size_t(y) * size_t(s.width) + size_t(x);
            if (s.pixels[3 * i] == 0)
                out.push_back({x, y, uint16_t(s.pixels[3 * i + 1] | s.pixels[3 * i + 2] << 8)});
        }
    return out;
}

// Places in the frame where the whole symbol is found.
int CountPlaced(const std::vector<uint16_t>& frame, int w, int h, const KitSymbol& s) {
    const std::vector<Opaque> px = OpaquePixels(s);
    if (px.size() < 20) return 0;
    int found = 0;
    for (int y = 0; y + s.height <= h; ++y)
        for (int x = 0; x + s.width <= w; ++x) {
            bool all = true;
            for (const Opaque& p : px)
                if (frame[size_t(y + p.dy) * size_t(w) + size_t(x + p.dx)] != p.colour) {
                    all = false;
                    break;
                }
            found += all ? 1 : 0;
        }
    return found;
}

class MapSymbolsEndToEnd : public HarnessCardTest {
protected:
    // Symbol id -> places found on the main map at the start-up scale.
    std::map<uint32_t, int> SymbolsOnTheMainMap() {
        EXPECT_TRUE(StartThroughStartUp());
        // The saved settings keep the start-up notice on: a tap returns to the map (on the map
        // itself a tap at the centre leaves it where it is).
        HarnessTap(kCentreX, kCentreY);
        HarnessAdvance(500);
        EXPECT_TRUE(HarnessRunning());
        int w = 0, h = 0;
        const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
        std::map<uint32_t, int> placed;
        for (const KitSymbol& s : SampleSymbols())
            if (s.kind <= 2 && s.id >= 1000)
                if (int n = CountPlaced(frame, w, h, s); n > 0) placed[s.id] += n;
        int32_t result = -99;
        EXPECT_TRUE(HarnessStop(&result));
        return placed;
    }
};

TEST_F(MapSymbolsEndToEnd, ChosenCategoriesShowTheirSymbolsAndNoOthers) {
    LayStartableCard(card_);
    // Without districts: a road-name bar that names the district hides symbols the test counts.
    std::ofstream(card_ + "/NAVIDIST.PXD", std::ios::trunc);
    // The sample user's saved settings hold the choice; the 2D view (the 3D view draws the
    // place kinds' own pictures), as the kit writes them for a card without the 3D set-up.
    Without3DSetUp(card_);
    ASSERT_TRUE(paramkit::WriteSampleNaviParams(card_, 0, 0));
    const std::map<uint32_t, int> placed = SymbolsOnTheMainMap();
    int symbols = 0;
    for (const auto& [id, n] : placed) {
        EXPECT_TRUE(kChosen.count(id) != 0) << "kind " << id << " is not chosen but drawn " << n;
        symbols += n;
    }
    EXPECT_GE(placed.size(), 3u) << "several chosen kinds around the start position";
    EXPECT_GE(symbols, 5);
    // Car dealers and repair shops are in the category map: they show its common symbol only.
    EXPECT_EQ(placed.count(1922), 0u);
    EXPECT_EQ(placed.count(1923), 0u);
}

// Without the saved choice the map shows no POI category, as on a new unit.
TEST_F(MapSymbolsEndToEnd, WithoutSavedSettingsNoSymbolShows) {
    LayStartableCard(card_);
    Without3DSetUp(card_); // the 3D view draws the place kinds' own pictures
    EXPECT_TRUE(SymbolsOnTheMainMap().empty());
}

} // namespace test_map_symbols_e2e
