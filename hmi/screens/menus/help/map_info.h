// The map's publication data (PXDMAPINF.PXD beside the program: approval number, ISBN,
// publisher and a text for the help pages), read once at start-up, and the page (623) that shows
// it, or the customer library's version texts, over the screen that opened it. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t MAP_INFO_SCREEN = 623;
constexpr int32_t MAP_INFO_PAGE = 997;    // the publication data
constexpr int32_t MAP_VERSION_PAGE = 998; // the customer library's version texts
constexpr uint32_t MAP_INFO_MAGIC = 0x0BFC9F13u;
constexpr uint32_t MAP_INFO_HEADER_BYTES = 72;
// The scratch halves the file is read and inflated into: both sizes stay below this.
constexpr uint32_t MAP_INFO_SIZE_LIMIT = 1152000u;
constexpr int32_t MAP_INFO_FIELDS = 5;
constexpr int32_t MAP_INFO_FIELD_UNITS = 32;
constexpr uint32_t MAP_INFO_BLOCK_BYTES = MAP_INFO_FIELDS * MAP_INFO_FIELD_UNITS * 2;

// The fields as read; each keeps a terminator of its own (a field may fill all its units).
struct MapInfoBlock {
    char16_t field[MAP_INFO_FIELDS][MAP_INFO_FIELD_UNITS + 1];
};

enum MapInfoResult : int32_t {
    MAP_INFO_LOADED = 0,
    MAP_INFO_NO_FILE = -1,
    MAP_INFO_DAMAGED = 1, // magic, sizes, scratch, digest, inflate or a file cut short
};

// Clears the block, then reads "<program folder>\PXDMAPINF.PXD" into it.
int32_t LoadMapInfoFile();
// The same from another path (tests, fuzzing, benchmarks).
int32_t LoadMapInfoFrom(const char* path);
// Field 1..4 for kind 4..7 (empty when nothing was loaded); null for any other kind.
const char16_t* GetMapInfoText(int32_t kind);
int32_t IsMapInfoLoaded();

// Screen 623. OpenMapInfoScreen is declared with the screens others open (hmi/screen_manager.h).
void CreateMapInfoScreen();
void EnterMapInfoScreen(int32_t from);
void DrawMapInfoScreen();
void PaintMapInfoScreen();
int32_t OnMapInfoInput(InputEvent* event, const ScreenRecord* record);
void DrawMapInfoTexts();
void DrawOemVersionTexts();
// The page shown and the screen that opened it (-1 before the first opening).
int32_t MapInfoScreenPage();
int32_t MapInfoScreenFrom();
