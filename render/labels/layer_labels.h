// Cell layouts from the label layer: map data with the optional label files carries every
// label's place already (point labels with their anchor position, road names with one point per
// character, shields), grouped in scale bands. The engine reads the band that fits the view,
// measures the labels on the screen and resolves overlaps in reading order: a later label wins
// only against visible labels of strictly larger rank. Every index read from the unit is checked
// against what the unit holds; a record that fails is skipped.
#pragma once

#include <cstdint>

struct NavContext;
struct LabelEngine;
struct CellUnitView;
struct ViewTransform;

constexpr uint32_t LAYER_LABEL_RECORD_BYTES = 20;

// The label layer unit's parts, each checked to lie inside the unit.
struct LabelLayerUnit {
    const uint8_t* bands;
    int32_t bandCount;
    const uint8_t* arrays[3]; // point labels, line labels, shields
    int32_t counts[3];
    const uint8_t* fractions; // {u16 fx; u16 fy}
    int32_t fractionCount;
    const uint8_t* textPool;
    uint32_t textBytes;
};
enum LabelLayerArray { LAYER_POINTS, LAYER_LINES, LAYER_SHIELDS };

// The layout of the cell for the view from a loaded layer-22 view: the shields and line labels of
// the first band that serves the scale, the point labels of it and every later band, resolved
// in that order and stored with their hidden bits: 0, or -1 when the cache cannot take it.
int32_t LayoutFromLabelLayer(NavContext* nav, const ViewTransform* view, uint32_t cell,
                             const CellUnitView* unit);
// Reads the parts of a loaded layer-22 view; false when the unit holds no band table.
bool ReadLabelLayerUnit(const CellUnitView* view, LabelLayerUnit* unit);
// One record each: 0 stored, -1 skipped (damaged, switched off, outside the cell).
int32_t AddLayerPointLabel(NavContext* nav, uint32_t cell, const LabelLayerUnit* unit,
                           const uint8_t* record);
int32_t AddLayerLineLabel(NavContext* nav, uint32_t cell, const LabelLayerUnit* unit,
                          const uint8_t* record);
int32_t AddLayerShield(NavContext* nav, uint32_t cell, const LabelLayerUnit* unit,
                       const uint8_t* record);
void ResolveLayerLabel(LabelEngine* engine, int32_t label);
bool LabelBeatsConflicts(LabelEngine* engine, int32_t label);
void CellFractionToWorld(uint32_t cell, uint16_t fx, uint16_t fy, int32_t* x, int32_t* y);
// 0 within 3 units of the low edge, max within 3 of the high edge, else the rounded
// proportion clamped to 0..max (not called by the engine).
void WorldToCellFraction(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                         int32_t max, uint16_t* fx, uint16_t* fy);
void WorldToCellFractionOf(uint32_t cell, int32_t x, int32_t y, uint16_t* fx, uint16_t* fy);
