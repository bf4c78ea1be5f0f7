// The large POI card: 20,000 synthetic POIs in a province of districts, with their index and
// pair index (make_poi_card --synthetic-pois 20000 --seed 3) and their lists beside it
// (CARD.pois.tsv, CARD.districts.tsv). A test run makes it once beside the sample card (fixture
// large_poi_card, tests/harness/kit_cards.sh); a program started without that makes it once for
// itself. Read only: a test that changes a file copies it first.
#pragma once

#include "tests/build_paths.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace large_poi_card {

// The made card's folder, removed when the program ends.
struct OwnCard {
    std::string folder;
    ~OwnCard() {
        if (folder.empty()) return;
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        for (const char* beside : {".pois.tsv", ".districts.tsv"})
            std::filesystem::remove(folder + beside, error);
    }
};

} // namespace large_poi_card

// The card's folder; empty when it could not be made.
inline const std::string& LargePoiCard() {
    static large_poi_card::OwnCard own;
    static const std::string card = [] {
        const char* sample = std::getenv("NAVI_SAMPLE_CARD");
        const std::string made = std::string(sample != nullptr ? sample : "") + ".large-pois";
        if (sample != nullptr && *sample != 0 &&
            std::filesystem::exists(made + "/POI_DATA/POI99.PXD"))
            return made;
        own.folder = std::filesystem::temp_directory_path().string() + "/navi_poi_large_" +
                     std::to_string(::getpid());
        std::filesystem::remove_all(own.folder);
        const std::string make = NaviBinaryDir() + "/tools/searchkit/make_poi_card '" + own.folder +
                                 "' --synthetic-pois 20000 --seed 3 >/dev/null 2>&1";
        return std::system(make.c_str()) == 0 ? own.folder : std::string();
    }();
    return card;
}
