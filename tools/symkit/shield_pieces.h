// Card kit: the pieces of the map's route-number shields and the signs of bird's-eye road names,
// shared by the style kit (the glyph table and the sign boxes name them) and the symbol kit
// (which draws them as pictures). Glyph entry i of the style's block is picture 100 + i of kind
// 4; sign (band b, size s) is picture 200 + 2 b + s of kind 3.
#pragma once

#include <cstdint>

constexpr uint32_t SHIELD_PIECE_FIRST_ID = 100;
constexpr int32_t SHIELD_PIECE_COUNT = 40;
constexpr int32_t SHIELD_PIECE_HEIGHT = 18;
constexpr uint32_t ROAD_SIGN_FIRST_ID = 200;
constexpr int32_t ROAD_SIGN_HEIGHT = 20;

// Width of glyph entry i: the caps (0..3) 4, the long numbers' digits (30..39) 7, others 9.
constexpr int32_t ShieldPieceWidth(int32_t i) {
    return i < 4 ? 4 : i >= 30 ? 7 : 9;
}
// Sign of size s (0, 1): 32 and 48 pixels wide.
constexpr int32_t RoadSignWidth(int32_t size) {
    return 32 + 16 * size;
}
