// A card the whole start-up runs through: a copy of the kit's sample card.
#pragma once

#include "tests/build_paths.h"
#include "tools/cfgkit/cfgkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <unistd.h>

// The kit draws its fonts and skin for a while: the card is built once per test run, by the
// CTest fixture sample_card (tests/harness/sample_card.sh), which names it in NAVI_SAMPLE_CARD.
// A test program started by hand builds one of its own (NAVI_SAMPLE_CARD=build/test-cards/sample
// takes the last run's instead).
inline const std::string& SampleCardTemplate() {
    static const std::string folder = [] {
        const char* shared = std::getenv("NAVI_SAMPLE_CARD");
        if (shared != nullptr && *shared != '\0') {
            EXPECT_TRUE(std::filesystem::exists(std::string(shared) + ".shared"))
                << "the sample card fixture did not build " << shared;
            return std::string(shared);
        }
        std::string dir = "/tmp/navi-sample-card-" + std::to_string(::getpid());
        std::string make = "bash '" + NaviSourceDir() + "/tests/harness/sample_card.sh' build '" +
                           dir + "' '" + NaviBinaryDir() + "/tools/make_sample_card' '" +
                           NaviBinaryDir() + "/host/standins' > /dev/null";
        EXPECT_EQ(std::system(make.c_str()), 0);
        std::atexit([] {
            // The card and what the kit leaves beside it (manifest, moved extract, views, ...).
            std::string base = "/tmp/navi-sample-card-" + std::to_string(::getpid());
            std::string rm = "rm -rf '" + base + "' '" + base + "'.*";
            if (std::system(rm.c_str()) != 0) return;
        });
        return dir;
    }();
    return folder;
}

// The folder of the kit's programs that made the sample card (under the sanitizers the Release
// tree's: the same files in a fraction of the time). A test runs from here the kit programs that
// only make its inputs; the program under test stays this build's.
inline std::string SampleCardKit() {
    std::ifstream in(SampleCardTemplate() + ".kit");
    std::string dir;
    if (std::getline(in, dir) && !dir.empty()) return dir;
    return NaviBinaryDir() + "/tools";
}

// The sample skin alone, drawn for a landscape (variant 1) or portrait (variant 2) unit: a folder
// whose NaviResFile holds the skin's files. Beside the sample card.
inline std::string SampleSkinFolder(int variant) {
    return SampleCardTemplate() + (variant == 2 ? ".skins/portrait" : ".skins/landscape");
}

// The kit's fonts alone: a folder holding their files (links to the sample card's).
inline std::string SampleFontFolder() {
    return SampleCardTemplate() + ".fonts";
}

// The strip card of the large-map tests (tests/e2e/strip): the kit's 2 x 6 tiled map with the
// sample card's other files, built once per test run by the CTest fixture strip_card, which names
// it in NAVI_STRIP_CARD. Empty when there is none (no OpenStreetMap extract, or a test program
// started by hand without NAVI_STRIP_CARD naming one): the tests skip.
inline std::string StripCardTemplate() {
    const char* shared = std::getenv("NAVI_STRIP_CARD");
    if (shared == nullptr || !std::filesystem::exists(std::string(shared) + ".shared")) return "";
    return shared;
}

// Lays a copy of the card `from` (a card sample_card.sh built) into card. The files
// sample_card.sh lists in FROM.shared (the fonts, the skin, the voice, the speech resource and
// the input tables) are hard links to the one card: a test that must write one of them replaces
// it with a copy first, else it writes into every test's card (the fixture's check fails the run
// then). Everything else is copied.
// Without the sample user's settings unless userSettings: a first start makes them from the
// configuration, which tests change (a test that wants the user's writes them with the card kit).
inline void LayCardCopy(const std::string& source, const std::string& card,
                        bool userSettings = false) {
    namespace fs = std::filesystem;
    const fs::path from = source;
    std::set<fs::path> shared;
    {
        std::ifstream list(from.string() + ".shared");
        for (std::string sum, name; list >> sum >> name;)
            shared.insert(name);
    }
    std::error_code error;
    fs::create_directories(card, error);
    ASSERT_FALSE(error) << card << ": " << error.message();
    for (auto it = fs::recursive_directory_iterator(from, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path rel = it->path().lexically_relative(from);
        const fs::path to = fs::path(card) / rel;
        if (it->is_symlink()) {
            fs::remove(to, error);
            fs::copy_symlink(it->path(), to, error);
        } else if (it->is_directory()) {
            fs::create_directories(to, error);
        } else {
            fs::remove(to, error);
            bool linked = false;
            if (shared.count(rel)) {
                fs::create_hard_link(it->path(), to, error);
                linked = !error;
            }
            error.clear();
            if (!linked) fs::copy_file(it->path(), to, error); // or on another file system
        }
        ASSERT_FALSE(error) << to << ": " << error.message();
    }
    ASSERT_FALSE(error) << from << ": " << error.message();
    if (!userSettings) fs::remove(fs::path(card) / "NaviParamsFile/NaviParams.pxd", error);
}

// A copy of the sample card (above).
inline void LayStartableCard(const std::string& card) {
    LayCardCopy(SampleCardTemplate(), card);
}

// The card of a unit without the 3D set-up (no Navi3DCfg.dll): a first start takes the 2D view
// and screens change at once. The tests of the 2D map and of the screens' ways lay it.
inline void Without3DSetUp(const std::string& card) {
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(card) / "Navi3DCfg.dll", error);
}

// The same card starting on the main map: its configuration without the start-up notice (and
// with the covered-window mode repaintOption, when not 0).
inline void LayStartableCardOnTheMap(const std::string& card, int32_t repaintOption = 0) {
    LayStartableCard(card);
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
    if (repaintOption != 0) ConfigSetNumber(config.get(), "RepaintOption", repaintOption);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
}
