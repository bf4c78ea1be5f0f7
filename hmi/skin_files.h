// The files beside the main resource file: colour schemes (NaviColor.dll), the skin's screen
// size and coordinate arrays (navicrood.dll) and the start-up pictures (StartUpRes.dll).
#pragma once

#include <cstdint>

constexpr uint32_t COLOUR_SCHEME_BYTES = 2116;
constexpr uint32_t COLOUR_SET_OFFSET = 68;
constexpr int32_t COLOUR_SCHEME_LIMIT = 10;
constexpr uint32_t COLOUR_FILE_HEADER_BYTES = 96;
constexpr uint32_t COORD_FILE_HEADER_BYTES = 112; // 48-byte header and the 64-byte descriptor
constexpr uint32_t SKIN_COORDS_BYTES = 15576;     // array D ends at 13,616 + 70 x 28
constexpr int32_t SKIN_POINTS_LIMIT = 2816;       // array B (from the second word) fills to 11,264
constexpr int32_t SKIN_ITEMS_C_LIMIT = 147;
constexpr int32_t SKIN_LIST_AREAS_LIMIT = 70;
constexpr uint32_t SKIN_ITEMS_C_OFFSET = 11264;
constexpr uint32_t SKIN_LIST_AREAS_OFFSET = 13616;
constexpr uint32_t STARTUP_PICTURE_HEADER_BYTES = 20;
constexpr uint32_t STARTUP_PICTURE_LIMIT = 1152000;

struct ColourScheme {
    int16_t id;
    uint8_t record[COLOUR_SCHEME_BYTES]; // the whole record as read
};

extern ColourScheme g_ColourSchemes[COLOUR_SCHEME_LIMIT];
extern int32_t g_ColourSchemeCount;
extern uint32_t g_ColourFileWord64;
extern uint8_t g_ColourPalette[128];
extern uint8_t g_SkinCoords[SKIN_COORDS_BYTES];
extern int16_t g_ScreenWidth;
extern int16_t g_ScreenHeight;

// 1 read (also with no schemes), 0 file missing, -1 bad magic.
int32_t LoadColourSchemes(const char* root);
// 1 read, 0 file missing or its descriptor cannot be read (the tables stay as they are).
int32_t LoadSkinCoordinates(const char* root);
// 0 drawn, -1 file missing, -2 no pictures, -3 the picture has no data, -4 too few pictures,
// -5 the picture's size does not fit its data or the scratch area, -6 its data is cut short.
int32_t DrawStartupSplash(int32_t which);

// Readers of the coordinate arrays, little-endian, item by item.
int32_t GetSkinCoordPoint(int32_t item, int16_t* x, int16_t* y);
struct SkinListArea {
    int16_t x, y, width, height, rowGap;
};
int32_t GetSkinListArea(int32_t item, SkinListArea* out);
