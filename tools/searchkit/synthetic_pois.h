// Card kit: the large search card, a province of synthetic POIs for benchmarks and the oracle.
// A province (990000) of 10 cities of 10 counties each over a degree square north-east of
// Vaduz, each county a square of 0.1 degree; N POIs at seeded places, of the kit's kinds, named
// from jieba's place ("ns") and organisation ("nt") words, the name-suggestion-index's brands
// and the kinds' words (GB 2312, 2..12 characters), with their letter keys. The card holds the
// map directory with the district file and the POI layer, the province's POI index
// (POI_DATA/POI99.PXD), the initials pair index (POI_DATA/POIFPALL.PXD), and beside it
// CARD.pois.tsv in the index's order (as the sample card's) and CARD.districts.tsv.
#pragma once

#include "tools/mapkit/district_writer.h"
#include "tools/searchkit/poi_index_writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct SyntheticPoiCard {
    std::vector<KitDistrict> districts;
    std::vector<KitIndexPoi> pois;
};

// The districts and POIs for a count and seed; false with a message when a word list is missing.
bool BuildSyntheticPois(int32_t count, uint32_t seed, const std::string& jieba,
                        const std::string& brands, SyntheticPoiCard* out, std::string* error);
// Writes the card (and the lists beside it); false with a message.
bool WriteSyntheticPoiCard(const std::string& card, const SyntheticPoiCard& pois,
                           std::string* error);
