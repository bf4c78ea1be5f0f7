// A card the whole start-up runs through: a copy of the kit's sample card.
#pragma once

#include "tests/build_paths.h"
#include "tools/cfgkit/cfgkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

// The kit draws its fonts and skin for a while: one sample card per test program, copied.
inline const std::string& SampleCardTemplate() {
    static const std::string folder = [] {
        std::string dir = "/tmp/navi-sample-card-" + std::to_string(::getpid());
        std::string make = "rm -rf '" + dir + "' && " + NaviBinaryDir() +
                           "/tools/make_sample_card '" + dir + "' > /dev/null 2>&1";
        EXPECT_EQ(std::system(make.c_str()), 0);
        std::atexit([] {
            // The map compiler leaves its manifest and moved extract beside the card.
            std::string base = "/tmp/navi-sample-card-" + std::to_string(::getpid());
            std::string rm = "rm -rf '" + base + "' '" + base + ".manifest.jsonl' '" + base +
                             ".moved.osm.pbf' '" + base + ".junctions.json' '" + base +
                             ".pictures' '" + base + ".views.txt' '" + base + ".names.tsv' '" +
                             base + ".pois.tsv'";
            if (std::system(rm.c_str()) != 0) return;
        });
        return dir;
    }();
    return folder;
}

// Without the sample user's settings: a first start makes them from the configuration, which
// tests change (a test that wants the user's writes them with the card kit).
inline void LayStartableCard(const std::string& card) {
    std::string copy = "cp -a '" + SampleCardTemplate() + "/.' '" + card + "/' && rm -f '" + card +
                       "/NaviParamsFile/NaviParams.pxd'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
}

// The same card starting on the main map: its configuration without the start-up notice.
inline void LayStartableCardOnTheMap(const std::string& card) {
    LayStartableCard(card);
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
}
