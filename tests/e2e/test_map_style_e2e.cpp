// The map view's start-up on the sample card, read from the program's debug log: it opens the
// map data, names both style files and counts every table; with a style file removed or
// damaged it says why and draws with the built-in defaults.
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/stylekit/stylekit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_map_style_e2e {

namespace fs = std::filesystem;

// Checks how the style tables load by way of the debug log alone. Each run lays a startable card
// in card_, may remove or rewrite one style file there, starts the program through StartUpLog and
// compares the logged lines in order. The card has to be complete, damage included, before
// StartUpLog is called. Expected counts for the sample card are worked out from SampleStyle(),
// while those of the built-in defaults are written out as text.
class MapStyleEndToEnd : public HarnessCardTest {
protected:
    // The map view's lines of the debug log of one start-up.
    std::vector<std::string> StartUpLog() { return StartUpLogLines("map "); }
    void Damage(const char* name, bool render, StyleDamage damage) {
        const std::string path = card_ + "/" + name;
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // A file that cannot be opened reads as zero bytes and stops here too. The assertion
        // returns from Damage only, so the calling test still goes on to its start-up.
        ASSERT_GT(bytes.size(), 200u);
        bytes = DamageStyleFile(bytes, render, damage);
        // Opening for output truncates, so a shortened file keeps no old tail. The temporary
        // stream closes at the end of this statement, which puts the bytes on the card before the
        // program starts.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

std::string Joined(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (const std::string& l : lines)
        out << l << "\n";
    return out.str();
}

// The whole line when the file loads. A file that is found but rejected logs the same text
// followed by a colon and the reason, so the cases below append to it.
const char* const kSymbolLine =
    "map style: symbol file \\Storage Card\\Navi\\peltrinonavisymbol.dll";
const char* const kRenderLine =
    "map style: render file \\Storage Card\\Navi\\peltrinonavirender.dll";
// The defaults replace the render tables; the shield counts stay as the symbol file left them.
const char* const kDefaultCounts = "2D bands 13, 3D bands 13, symbol styles 1, scale styles 7, "
                                   "area links 1, text links 1, class links 1";

// The start-up's count line of the symbol file's tables for the sample styles.
std::string SampleSymbolCounts() {
    const StyleSpec s = SampleStyle();
    // Ends in a comma and a space so that the first test can append the remaining counts and the
    // second can use it as a prefix.
    return "map style tables: palettes 2x" + std::to_string(s.dayPalette.size()) +
           ", line styles " + std::to_string(s.lineStyles.size()) + ", area styles " +
           std::to_string(s.areaStyles.size()) + ", text styles " +
           std::to_string(s.textStyles.size()) + ", ";
}

TEST_F(MapStyleEndToEnd, SampleCardNamesBothFilesAndCountsEveryTable) {
    LayStartableCard(card_);
    const std::vector<std::string> lines = StartUpLog();
    const StyleSpec s = SampleStyle();
    const std::string sample = SampleSymbolCounts() + "shield glyph blocks " +
                               std::to_string(s.shieldGlyphs.size() / GLYPH_COUNT) +
                               ", shield boxes " + std::to_string(s.shieldBoxes.size()) +
                               ", 2D bands " + std::to_string(s.scaleBands2d.size()) +
                               ", 3D bands " + std::to_string(s.scaleBands3d.size()) +
                               ", symbol styles " + std::to_string(s.symbolStyles.size()) +
                               ", scale styles " + std::to_string(s.scaleStyles.size()) +
                               ", area links " + std::to_string(s.areaStyleLinks.size()) +
                               ", text links " + std::to_string(s.textStyleLinks.size()) +
                               ", class links " + std::to_string(s.classLinks.size());
    // The whole list is compared, so a missing, extra or reordered line fails as well as a wrong
    // count.
    const std::vector<std::string> expected = {
        "map view: map data open, optional layer files no; record-size and traffic hooks "
        "installed",
        kSymbolLine, kRenderLine, sample};
    EXPECT_EQ(lines, expected) << Joined(lines);
}

TEST_F(MapStyleEndToEnd, RemovedOrDamagedFileFallsBackToTheDefaultsWithTheReason) {
    struct Case {
        const char* what;
        const char* file;
        bool render;
        int damage; // -1: removed
        // The lines expected between the map data line and the defaults line. After a failed
        // symbol file no render line is expected; a failed render file comes after a good symbol
        // line.
        std::vector<std::string> style;
    } cases[] = {
        {"symbol file removed",
         "peltrinonavisymbol.dll",
         false,
         -1,
         {"map style: symbol file peltrinonavisymbol.dll or symbol.dll: not found"}},
        {"render file removed",
         "peltrinonavirender.dll",
         true,
         -1,
         {kSymbolLine, "map style: render file peltrinonavirender.dll or render.dll: not found"}},
        {"symbol file with a wrong magic",
         "peltrinonavisymbol.dll",
         false,
         DAMAGE_WRONG_MAGIC,
         {std::string(kSymbolLine) + ": wrong magic"}},
        {"render file cut inside its directory",
         "peltrinonavirender.dll",
         true,
         DAMAGE_SHORT_DIRECTORY,
         {kSymbolLine, std::string(kRenderLine) + ": short directory"}},
        {"render file with more 3D than 2D bands",
         "peltrinonavirender.dll",
         true,
         DAMAGE_MORE_3D_BANDS,
         {kSymbolLine, std::string(kRenderLine) + ": more 3D than 2D scale bands"}},
    };
    for (const Case& c : cases) {
        // Starts from an empty folder so that one case's removed or damaged file cannot carry over
        // into the next.
        fs::remove_all(card_);
        fs::create_directories(card_);
        LayStartableCard(card_);
        if (c.damage < 0)
            fs::remove(card_ + "/" + c.file);
        else
            Damage(c.file, c.render, StyleDamage(c.damage));
        const std::vector<std::string> lines = StartUpLog();
        // Taken from the log itself, so this test leaves the map data line's wording to the one
        // above. The guard keeps an empty log from being indexed.
        std::vector<std::string> expected = {lines.empty() ? "" : lines[0]};
        expected.insert(expected.end(), c.style.begin(), c.style.end());
        expected.push_back("map style: built-in defaults in use");
        // One more for the count line: with the render file removed, 1 + 2 + 1 expected lines make
        // 5 logged. It must stop the test, since an empty log would make end() - 1 and back()
        // below invalid.
        ASSERT_EQ(lines.size(), expected.size() + 1) << c.what << "\n" << Joined(lines);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), expected)
            << c.what << "\n"
            << Joined(lines);
        // A failed symbol file leaves the defaults' colours and styles; a failed render file
        // leaves the symbol file's.
        const std::string symbolTables = c.render
                                             ? SampleSymbolCounts()
                                             : "map style tables: palettes 2x5, line styles 7, "
                                               "area styles 1, text styles 1, ";
        // rfind from position 0 tests for a prefix. The shield counts lie between this prefix and
        // kDefaultCounts, and neither check looks at them.
        EXPECT_EQ(lines.back().rfind(symbolTables, 0), 0u) << c.what << "\n" << lines.back();
        EXPECT_NE(lines.back().find(kDefaultCounts), std::string::npos) << c.what << "\n"
                                                                        << lines.back();
    }
}

} // namespace test_map_style_e2e
