// The picture-symbol file through the real start-up on the sample card: the kit's symbols of
// every kind are indexed; without the file, or with a damaged one, the program says why in its
// log and runs on without symbols.
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace test_picture_symbols_e2e {

namespace fs = std::filesystem;

class PictureSymbolsEndToEnd : public HarnessCardTest {
protected:
    // The log's picture-symbol lines of one start-up; the program must run and stop cleanly.
    std::vector<std::string> StartUpLines() { return StartUpLogLines("picture symbols: "); }
};

TEST_F(PictureSymbolsEndToEnd, SampleCardSymbolsAreIndexedAndDamageIsReported) {
    LayStartableCard(card_);
    const std::string file = card_ + "/peltrinopicsymbol.dll";
    const std::string name = "\\Storage Card\\Navi\\peltrinopicsymbol.dll";
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> whole((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(whole.size(), 1000u);
    struct Case {
        const char* what;
        long keep; // bytes of the file kept; -1 the whole, 0 none (removed)
        std::string line;
    } cases[] = {
        // Place icons, route markers, the compass rose, signs (with the six of bird's-eye road
        // names), shields (with the map's 40 route-number pieces), map symbols; the named
        // places and the 27 POI kinds in kinds 0..2.
        {"the sample file", -1,
         "picture symbols: " + name + ", symbols of kinds 0..5: 33 32 30 9 43 5"},
        {"removed", 0, "picture symbols: " + name + " not found"},
        {"cut inside its directories", 100, "picture symbols: " + name + ": short directory"},
        {"cut inside its rows", 150,
         "picture symbols: " + name + ", symbols of kinds 0..5: 0 0 0 0 0 0"},
    };
    for (const Case& c : cases) {
        fs::remove(file);
        if (c.keep != 0) {
            size_t n = c.keep < 0 ? whole.size() : size_t(c.keep);
            std::ofstream(file, std::ios::binary).write(whole.data(), std::streamsize(n));
        }
        EXPECT_EQ(StartUpLines(), std::vector<std::string>{c.line}) << c.what;
    }
}

} // namespace test_picture_symbols_e2e
