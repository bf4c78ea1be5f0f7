// A laid sample card turned into a portrait unit's: the portrait skin's files and a 480 x 800
// configuration without the start-up notice.
#pragma once

#include "tests/harness/harness.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/sample_params.h"

#include <filesystem>
#include <memory>
#include <string>

inline bool TurnCardPortrait(const std::string& card) {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(SampleSkinFolder(2) + "/NaviResFile")) {
        if (e.path().filename() == "NaviConfig.dll") continue;
        const std::string to = card + "/NaviResFile/" + e.path().filename().string();
        fs::remove(to); // the copy's files are links to the template's
        fs::copy_file(e.path(), to);
    }
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
    ConfigSetNumber(config.get(), "ScreenWidth", 480);
    ConfigSetNumber(config.get(), "ScreenHeight", 800);
    return ConfigWriteFile(config.get(), (card + "/NaviResFile/NaviConfig.dll").c_str()) ==
           CFGKIT_OK;
}

// A card as it is laid, started as a 480 x 800 unit and run through the start-up's pauses: true
// when the program runs then.
inline bool StartPortraitHarness(const std::string& card) {
    HarnessOptions options;
    options.card = card;
    options.width = 480;
    options.height = 800;
    if (HarnessStart(options) != kHostOk) return false;
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    return HarnessRunning();
}

// The laid card turned portrait with the sample user's settings, started as a 480 x 800 unit.
inline bool StartPortraitUnit(const std::string& card) {
    if (!TurnCardPortrait(card) || !paramkit::WriteSampleNaviParams(card, 0, 0)) return false;
    return StartPortraitHarness(card);
}
