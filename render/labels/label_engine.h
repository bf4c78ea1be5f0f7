// The label engine's record and options, and the map view's Web Mercator tile record, both
// living in the tail of the map view's block: the engine's cache of cell layouts (the label
// pool, right behind the record), its switches and callbacks with their defaults, and the work
// arrays that exist while one cell's layout is built. Placement and drawing of cell layouts come
// with the label pass.
#pragma once

#include <cstdint>

struct NavContext;

constexpr uint32_t LABEL_POOL_BYTES = 593920;

// Callback of options 101..109; each option has its own signature, stored as this type.
using LabelCallback = void (*)();

struct LabelEngine {
    void* candidates;
    void* labels;
    void* points;
    void* rects;
    char16_t* text;
    uint16_t candidateCount;
    uint16_t labelCount;
    uint16_t pointCount;
    uint16_t rectCount;
    uint16_t textUsed;
    uint16_t iterIndex;
    int16_t iterKind;
    uint8_t ready; // 1 once LabelEngineInit has finished
    uint8_t hasLabelFiles;
    uint32_t cellId;
    const void* view;
    uint8_t* featureDone;
    int32_t labelFileScale;      // option 1
    uint32_t optionFlags;        // options 2..5 in bits 0..3
    LabelCallback classRankHook; // option 100
    LabelCallback callbacks[9];  // options 101..109
    void* pool;                  // the label pool memory right behind this record
    void* currentLayout;
};

// The Web Mercator tile record (40 bytes).
struct MapTileRecord {
    double halfWorldWidth;  // metres
    double resolutionZoom0; // metres per pixel
    int32_t tileSize;       // pixels
    int32_t pixelsPerMetre; // screen pixels per metre of map scale
    uint32_t parameters[3];
};
static_assert(sizeof(MapTileRecord) == 40);

void InitMapTileRecord(NavContext* nav, int32_t tileSize);
void SetMapTileSize(MapTileRecord* record, int32_t tileSize);

// Option ids of LabelEngineSetOption.
enum LabelOption : int32_t {
    LABEL_OPTION_FILE_SCALE = 1,
    LABEL_OPTION_LAYER0_NAMES = 2,
    LABEL_OPTION_SHIELDS = 3,
    LABEL_OPTION_ROAD_NAMES = 4,
    LABEL_OPTION_POINT_NAMES = 5,
    LABEL_OPTION_CLASS_RANK = 100,
    LABEL_OPTION_COPY_NAME = 101,
    LABEL_OPTION_POINT_FONT = 102,
    LABEL_OPTION_IS_ROAD_CLASS = 103,
    LABEL_OPTION_SYMBOL_SIZE = 104,
    LABEL_OPTION_ANCHOR_RULE = 105,
    LABEL_OPTION_PLACEMENT_MODE = 106,
    LABEL_OPTION_LINE_FONT = 107,
    LABEL_OPTION_MEASURE_BOX = 108,
    LABEL_OPTION_DRAW_BOX = 109,
};

// Bytes of the work block: 3,500 candidates of 48, 2,500 labels of 20, 12,000 points of 12,
// 14,000 rectangles of 8, 20,480 text units, and the bounds of each candidate's rectangles
// (3,500 of 8).
constexpr uint32_t LABEL_WORK_BYTES =
    3500 * 48 + 2500 * 20 + 12000 * 12 + 14000 * 8 + 20480 * 2 + 3500 * 8;

LabelEngine* GetLabelEngine(NavContext* nav);
// Carves the pool behind the record and installs the defaults: 0, LABEL_NO_MEMORY without pool
// memory, -1 when the pool cannot be carved.
int32_t LabelEngineInit(NavContext* nav);
// 0, or -1 for a missing engine or a failed pool rebuild (switches 2..5 empty the cache when
// their value changes).
int32_t LabelEngineSetOption(NavContext* nav, int32_t id, uintptr_t value);
// Ids 1..5 give the value or switch, others 0; -1 for a missing argument.
int32_t LabelEngineGetOption(NavContext* nav, int32_t id, uintptr_t* value);
// Drops the pool (not called in this system).
void LabelEngineExit(NavContext* nav);
// The work arrays for one cell's layout from the map pool: 0 or LABEL_NO_MEMORY.
int32_t AllocLabelWork(LabelEngine* engine, uint32_t cellId);
void FreeLabelWork(LabelEngine* engine);

// The default callbacks.
void LabelCopyName(int32_t kind, int32_t classCode, const char16_t* source, char16_t* destination,
                   int32_t capacity);
int32_t LabelAnchorRule(int32_t scale, int32_t classCode);
int32_t IsRoadClassLabel(int32_t scale, int32_t classCode);
int32_t LabelSymbolSize(int32_t scale, int32_t classCode, int32_t* width, int32_t* height);
int32_t LabelPlacementMode(int32_t scale, int32_t classCode);
int32_t MeasureLabelBox(int32_t scale, int32_t classCode, const char16_t* text, int32_t length,
                        int32_t* width, int32_t* height);
int32_t DrawLabelBox(int32_t scale, int32_t classCode, const char16_t* text, int32_t length,
                     int32_t x, int32_t y, int16_t surface);
