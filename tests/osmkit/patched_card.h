// The sample card with its first map patch, as `make_sample_card CARD --with-patch` makes it:
// the sample card's map (tests/harness/sample_map.h) in the card, the kit's change file applied
// to the cached extract and compiled into a work folder beside it, and the patch table that
// turns one into the other.
#pragma once

#include "tests/harness/sample_map.h"
#include "tests/osmkit/sample_extract.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// Builds the patched card into `card` (the changed card lands in work/changed); false, with the
// step that failed in *error, when a step fails. Tests skip when the extract is not cached.
inline bool BuildPatchedSampleCard(const std::string& card, const std::string& work,
                                   std::string* error) {
    const std::string extract = CachedSampleExtract();
    if (extract.empty()) {
        *error = "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
        return false;
    }
    // The base is the sample card's map, compiled once per test run.
    *error = LaySampleMap(card);
    if (!error->empty()) return false;
    const std::string kit = NaviBinaryDir() + "/tools/";
    std::filesystem::create_directories(work + "/changed");
    const std::string changed = work + "/changed.osm.pbf";
    // The changed map by the kit that compiled the base (the Release kit's under the
    // sanitizers: the same bytes, a fifth of the time; the map compiler runs under them on the
    // whole extract in CompiledMapCard); the patch by this build's.
    const std::string steps[] = {
        "osmium apply-changes '" + extract + "' '" + NaviSourceDir() +
            "/tools/osmkit/vaduz_change.osc' -o '" + changed + "' --overwrite",
        SampleCardKit() + "/osmkit/make_osm_map '" + changed + "' '" + work + "/changed'",
        kit + "mapkit/make_map_patch '" + card + "' '" + work + "/changed'",
    };
    for (const std::string& step : steps)
        if (std::system((step + " > /dev/null 2>&1").c_str()) != 0) {
            *error = "failed: " + step;
            return false;
        }
    return true;
}

// What the map compiler leaves beside a card and the work folder of BuildPatchedSampleCard.
inline void RemovePatchedSampleCardSides(const std::string& card, const std::string& work) {
    namespace fs = std::filesystem;
    fs::remove_all(work);
    for (const char* side : {".manifest.jsonl", ".moved.osm.pbf", ".names.tsv", ".junctions.json",
                             ".views.txt", ".pois.tsv", ".traffic.records", ".traffic.tsv"})
        fs::remove(card + side);
}
