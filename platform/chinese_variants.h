// Simplified <-> traditional character pairs, sorted by their first code.
#pragma once

#include <cstdint>

struct CharPair {
    uint16_t key;
    uint16_t value;
};

extern const CharPair SimplifiedTraditionalPairs[];
extern const int32_t SimplifiedTraditionalPairCount;
extern const CharPair TraditionalSimplifiedPairs[];
extern const int32_t TraditionalSimplifiedPairCount;
