// The sample card's own 3D models for the model targets' seeds, read back through the model
// layer as the scene reads them: each landmark's placement (CARD.landmarks.tsv beside the card
// names them) and its mesh, kind-26 and texture units as they inflate. The seed writing fails
// when the card yields none.
#pragma once

#include "core/navcontext.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/model_units.h"
#include "mapdb/unit_store.h"
#include "port/win_file.h"
#include "render3d/models/model_layer.h"
#include "tools/modelkit/model_kit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Turns a table of landmark coordinates into self-contained copies of model data. A map database
// is opened over a pool local to the function, then each coordinate is searched, loaded, copied
// and released in turn. The results own their bytes, so they stay valid once the database and its
// pool are gone.
struct FuzzCardModel {
    PlacementFields placement;
    Bytes mesh, extra, textures; // the texture unit with its table
};

inline std::vector<FuzzCardModel> FuzzCardModels(const std::string& card, const char* target) {
    std::vector<std::pair<int32_t, int32_t>> landmarks;
    std::ifstream in(card + ".landmarks.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string field; std::getline(s, field, '\t');)
            f.push_back(field);
        // Shorter rows are skipped; fields 6 and 7, counted from 0, must be numeric, as std::stoi
        // throws otherwise.
        if (f.size() >= 8) landmarks.push_back({std::stoi(f[6]), std::stoi(f[7])});
    }
    std::vector<FuzzCardModel> models;
    if (!landmarks.empty() && port::MountCard(card) == 1) {
        std::vector<uint8_t> memory((8u << 20) + 16, 0);
        NavContext nav{};
        std::snprintf(nav.programFolder, sizeof nav.programFolder, "%s",
                      port::kDefaultProgramFolder);
        // Rounds up to a 16-byte boundary: an address ending in 8 moves on by 8. The skip is at
        // most 15 bytes, so the 16 spare ones keep the full 8 MB inside the vector.
        nav.mapInstance = reinterpret_cast<MapInstance*>(
            (reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t(15));
        nav.mapInstanceSize = 8u << 20;
        g_NavContext = &nav;
        if (InitMapDatabase(&nav) == 0 && OpenModelLayer(0, 0) == 0) {
            for (const auto& [x, y] : landmarks) {
                // A closed ring, 100 units a side around the landmark, its first corner repeated
                // at the end.
                const GeoPoint box[] = {{x - 50, y - 50},
                                        {x + 50, y - 50},
                                        {x + 50, y + 50},
                                        {x - 50, y + 50},
                                        {x - 50, y - 50}};
                ModelPlacement found[8];
                // Holds the capacity of found going in and is read as the number of hits
                // afterwards.
                int32_t count = 8;
                if (FindModelsInArea(5, box, -1, &count, found) != 0 || count < 1) continue;
                ModelRecord r;
                if (LoadModel(&found[0], &r) != 0) continue;
                if (r.textures != nullptr && r.mesh != nullptr) {
                    // The record's pointer lies just past the table, so the copy starts earlier
                    // and grows by the same amount.
                    const uint8_t* textures = r.textures - MODEL_TEXTURE_TABLE_BYTES;
                    models.push_back(
                        {ReadPlacement(&found[0]), Bytes(r.mesh, r.mesh + r.meshSize),
                         Bytes(r.extra, r.extra + r.extraSize),
                         Bytes(textures, textures + r.texturesSize + MODEL_TEXTURE_TABLE_BYTES)});
                }
                ReleaseModel(&r);
            }
        }
        // Must run while the pool and nav, both locals of this block, still exist.
        FreeMapDatabase();
        g_NavContext = nullptr;
    }
    if (models.empty()) {
        std::fprintf(stderr, "%s: no model of %s could be read\n", target, card.c_str());
        std::exit(1);
    }
    return models;
}
