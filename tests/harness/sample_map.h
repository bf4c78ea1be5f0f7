// The sample card's map alone, as the kit's compiler wrote it from the extract: make_sample_card
// keeps it beside the card (CARD.map/, and what the compiler writes beside a card as
// CARD.map.*), so the tests of the compiled map take the one compile of the test run; likewise
// the map moved across the meridian (CARD.shifted/).
#pragma once

#include "tests/build_paths.h"
#include "tests/harness/startable_card.h"
#include "tests/osmkit/sample_extract.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// Lays the map's files of the card folder `map` into `card` and the compiler's files beside
// `map` (`map`.names.tsv, ...) beside `card` (`card`.names.tsv, ...), as `make_osm_map EXTRACT
// card` leaves them. Empty, or why not.
inline std::string LayMap(const std::filesystem::path& map, const std::string& card) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(card, error);
    fs::copy(map, card, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) return card + ": " + error.message();
    const std::string stem = map.filename().string() + ".";
    for (const auto& side : fs::directory_iterator(map.parent_path(), error)) {
        const std::string name = side.path().filename().string();
        if (name.rfind(stem, 0) != 0) continue;
        const std::string to = card + "." + name.substr(stem.size());
        fs::remove_all(to, error);
        fs::copy(side.path(), to, fs::copy_options::recursive, error);
        if (error) return to + ": " + error.message();
    }
    if (error) return map.parent_path().string() + ": " + error.message();
    return "";
}

// Lays the sample card's map into `card` (above). Empty, or why not: the sample card has no map
// without the extract.
inline std::string LaySampleMap(const std::string& card) {
    const std::filesystem::path map = SampleCardTemplate() + ".map";
    if (!std::filesystem::exists(map / "NAVIMAP.PXD"))
        return "the sample card has no map: the OpenStreetMap extract is not cached (run "
               "scripts/fetch_osm_extract.sh)";
    return LayMap(map, card);
}

// Lays the sample extract's map moved so that the 116th meridian runs through Vaduz
// (make_osm_map --lon-shift 106.48) into `card`, as the test run made it once beside the sample
// card (fixture shifted_map, tests/harness/kit_cards.sh); a program started without that
// compiles it itself. Empty, or why not.
inline std::string LayShiftedMap(const std::string& card) {
    const char* sample = std::getenv("NAVI_SAMPLE_CARD");
    const std::filesystem::path made = std::string(sample != nullptr ? sample : "") + ".shifted";
    if (sample != nullptr && *sample != 0 && std::filesystem::exists(made / "NAVIMAP.PXD"))
        return LayMap(made, card);
    const std::string extract = CachedSampleExtract();
    if (extract.empty()) return "the OpenStreetMap extract is not cached";
    const std::string build = NaviBinaryDir() + "/tools/osmkit/make_osm_map --lon-shift 106.48 '" +
                              extract + "' '" + card + "' > /dev/null 2>&1";
    return std::system(build.c_str()) == 0 ? "" : "make_osm_map --lon-shift failed";
}

// The sample card's junction pictures as the kit drew them (CARD.pictures/, beside the card; read
// only) and packed them into the card's picture file, which is laid into `card`. The drawn
// folder, or empty when the card has none (no map, or no Pillow to draw them).
inline std::string LaySamplePictures(const std::string& card) {
    namespace fs = std::filesystem;
    const std::string drawn = SampleCardTemplate() + ".pictures";
    std::error_code error;
    fs::copy_file(SampleCardTemplate() + "/RUDIDOV01.PXD", card + "/RUDIDOV01.PXD",
                  fs::copy_options::overwrite_existing, error);
    if (error || !fs::exists(drawn + "/pictures.tsv")) return "";
    return drawn;
}
