// The label engine's record and options, and the map view's Web Mercator tile record, both
// living in the tail of the map view's block. The engine itself (pool, placement, drawing) is
// not built yet: its initialisation reports that it did not start, and the options only keep
// their values.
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

LabelEngine* GetLabelEngine(NavContext* nav);
// Not built yet: leaves `ready` at 0 and answers LABEL_NO_MEMORY (no pool was made).
int32_t LabelEngineInit(NavContext* nav);
// Ids 1 and 100..109 keep their values (0); the switches 2..5 need the pool and answer -1.
int32_t LabelEngineSetOption(NavContext* nav, int32_t id, uintptr_t value);
