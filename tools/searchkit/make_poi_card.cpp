// make_poi_card CARD --synthetic-pois N [--seed S] [JIEBA-DICTIONARY]: the large search card
// (synthetic_pois.h): a province of 100 counties and N synthetic POIs, their POI layer and the
// province's POI index with its character index. The benchmarks use 100,000.
#include "tools/searchkit/synthetic_pois.h"
#include "tests/build_paths.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* usage = "usage: %s CARD --synthetic-pois N [--seed S] [JIEBA-DICTIONARY]\n";
    std::string card, jieba = NAVI_JIEBA_DICTIONARY;
    long count = -1, seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--synthetic-pois" || a == "--seed") && i + 1 < argc) {
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != 0 || v < 1 || v > 5000000) {
                std::fprintf(stderr, "make_poi_card: %s takes 1..5000000, not %s\n", a.c_str(),
                             argv[i]);
                return 2;
            }
            (a == "--seed" ? seed : count) = v;
        } else if (card.empty()) {
            card = a;
        } else {
            jieba = a;
        }
    }
    if (card.empty() || count < 1) {
        std::fprintf(stderr, usage, argv[0]);
        return 2;
    }
    SyntheticPoiCard pois;
    std::string error;
    if (!BuildSyntheticPois(int32_t(count), uint32_t(seed), jieba, KitBrandsPath(), &pois,
                            &error) ||
        !WriteSyntheticPoiCard(card, pois, &error)) {
        std::fprintf(stderr, "make_poi_card: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "make_poi_card: %zu POIs in %zu districts on %s\n", pois.pois.size(),
                 pois.districts.size(), card.c_str());
    return 0;
}
