// Cell label layouts: for one cell and one view (scale, angle in steps of 5 degrees, bird's-eye
// flag) the labels shown or hidden with their world positions and texts, made once and kept in
// the label cache so later frames of the same view reuse them. A layout is made from the map
// features (candidates, conflict graph, greedy choice by importance) or read from the label
// layer. The label pass reads it back label by label.
#pragma once

#include <cstddef>
#include <cstdint>

struct NavContext;
struct LabelEngine;
struct LabelPoint;
struct ViewTransform;

struct LabelCacheKey {
    uint32_t cell;
    int32_t scale;
    int16_t angle; // rounded down to a multiple of 5
    int16_t birdsEye;
};
static_assert(sizeof(LabelCacheKey) == 12);

// The layout's parts are 32-bit offsets from its start.
struct CellLabelLayout {
    uint32_t pointLabels;
    uint32_t lineLabels;
    uint32_t shields;
    uint32_t text;
    uint32_t characters;
    uint16_t pointCount;
    uint16_t lineCount;
    uint16_t shieldCount;
    uint16_t textUsed;
    uint16_t characterCount;
    uint16_t reserved;
};
static_assert(sizeof(CellLabelLayout) == 32);

struct LayoutPointLabel {
    uint32_t classId;
    uint32_t tag;
    int32_t x, y;
    uint16_t flags; // hidden 0, length 1..7, anchor position 8..11, rank 12..15
    uint16_t textOffset;
};
static_assert(sizeof(LayoutPointLabel) == 20);
struct LayoutLineLabel {
    uint32_t classId;
    uint32_t tag;
    uint16_t textOffset;
    uint16_t firstCharacter;
    uint32_t flags; // hidden 0, length 1..7, rank 8..11
};
static_assert(sizeof(LayoutLineLabel) == 16);
struct LayoutShield {
    uint32_t classId;
    uint32_t tag;
    int32_t x, y;
    uint32_t flags; // hidden 0, length 1..7, text offset 8..23, rank 24..27
};
static_assert(sizeof(LayoutShield) == 20);

// Bytes of a layout of P point labels, L line labels with C characters, S shields and T text
// units (each text's length + 1).
uint32_t CellLayoutBytes(int32_t points, int32_t lines, int32_t shields, int32_t characters,
                         int32_t textUnits);

// What NextCellLabel gives: point labels and shields carry x, y; line labels their characters.
// flags: hidden 0, length 1..7; point labels anchor position 8..11 and rank 12..15, the others
// rank 8..11.
struct LabelItem {
    uint32_t classId;
    uint32_t tag;
    int32_t x, y;
    const char16_t* text;
    const LabelPoint* characters;
    uint32_t flags;
};

void MakeLabelCacheKey(uint32_t cell, const ViewTransform* view, LabelCacheKey* key);
// 0 when the layout is cached or was made, else the building's error.
int32_t EnsureCellLayout(NavContext* nav, const ViewTransform* view, uint32_t cell);
// Told of every layout EnsureCellLayout is asked for: the cell, and 1 when the cache held it
// (tests and benchmarks count the cache's hits and builds with it).
using LabelLayoutObserver = void (*)(uint32_t cell, int32_t cached);
void SetLabelLayoutObserver(LabelLayoutObserver observer);
int32_t BuildCellLabels(NavContext* nav, const ViewTransform* view, uint32_t cell);
// Resolves the engine's candidates and stores the layout: 0, LABEL_NO_MEMORY without scratch,
// -1 when the cache cannot take it.
int32_t ResolveCellLabels(LabelEngine* engine);
// Starts reading the cached layout's labels of one kind (1 point, 2 line, 4 shield): 0 or -1.
int32_t OpenCellLabels(NavContext* nav, uint32_t cell, const ViewTransform* view, int32_t kind);
int32_t NextCellLabel(NavContext* nav, LabelItem* item);
int32_t CountCellLabels(NavContext* nav, uint32_t cell, const ViewTransform* view);
// Stores the labels of the engine's work arrays as the layout of (cellId, view), in the order
// given, hidden ones with their bit or left out: 0 or -1. chosen: anchor position per label.
int32_t StoreCellLayout(LabelEngine* engine, const uint16_t* labels, const uint8_t* anchors,
                        int32_t count, bool keepHidden);
// The label layer's layout (built with the label-layer files): 0, or -1 without layer 22 or
// room in the cache.
int32_t LoadLabelLayerLayout(NavContext* nav, const ViewTransform* view, uint32_t cell);
