// Road names written character by character along their roads, repeated at regular intervals,
// with route-number shields between them, and the names of layer-0 lines along their own
// shapes: for one cell, each label that fits inside the cell and keeps its distance from the
// road's other labels becomes one candidate (a rectangle per character, or one for a shield).
#pragma once

#include <cstdint>

struct NavContext;
struct LabelEngine;
struct LabelRecord;
struct LabelPoint;
struct LabelCandidate;
struct CellUnitView;

constexpr uint32_t LINE_LABEL_WORK_BYTES = 226000;
constexpr int32_t LINE_LABEL_POLYLINE_POINTS = 2000;
constexpr int32_t LINE_LABEL_SIBLINGS = 200;
// A candidate counts its rectangles in 6 bits, so a line label keeps at most 63 characters.
constexpr int32_t LINE_LABEL_MAX_CHARS = 63;

// Mode 1: the layer-0 names of the class; 2, 4, 6: road names and/or shields. 0, or the error
// of the collection.
int32_t PlaceFeatureLabels(NavContext* nav, int32_t mode, int32_t classCode, int32_t rank,
                           uint32_t tag);
// 0, a load error, or LABEL_NO_MEMORY.
int32_t CollectRoadLabels(NavContext* nav, int32_t mode, int32_t classCode, int32_t rank,
                          uint32_t tag);
// The candidates of one road item's chains; 0, -1 for an empty name, LABEL_NO_MEMORY.
int32_t PlaceLineLabels(NavContext* nav, const CellUnitView* unit, int32_t item,
                        const LabelRecord* label, int32_t routeTextOffset, int32_t routeTextLength);
int32_t CollectAreaLineNames(NavContext* nav, int32_t classCode, int32_t rank, uint32_t tag);
int32_t PlaceAreaLineName(NavContext* nav, const CellUnitView* unit, const LabelRecord* label);

void LineLabelFont(NavContext* nav, int32_t classCode, int32_t* pixels, int32_t* halo);
int32_t IsLabelledLineKind(int32_t kind);
// World extent of (dx, dy) pixels at the world point (x, y); -1 without an output.
int32_t PixelExtentToWorld(const LabelEngine* engine, int32_t x, int32_t y, int32_t dx, int32_t dy,
                           int32_t* wx, int32_t* wy);
int32_t TextLengthAlongLine(int32_t cw, const char16_t* text, int32_t maxChars);
// From (x, y) on piece `piece` (ending at vertex piece) walk d along the polyline (x, y pairs):
// the piece the walk ends in, with the point and the piece's direction; -1 (point unchanged)
// when the polyline ends first.
int32_t PointAtDistance(const int32_t* polyline, int32_t count, int32_t piece, int32_t d,
                        int32_t* x, int32_t* y, int32_t* angle);
int32_t StepAlongPolyline(const int32_t* polyline, int32_t count, int32_t piece, int32_t d,
                          int32_t* x, int32_t* y, int32_t* angle);
// The positions of up to *n characters of the label from (x, y) on *piece, the first at d: 0
// with *n, the point and the piece moved to the last; -1 when the polyline runs out;
// LABEL_MISSING_ARGUMENT for n < 1 or no output.
int32_t PlaceLabelCharacters(LabelEngine* engine, int32_t c, const LabelRecord* label,
                             const int32_t* polyline, int32_t count, int32_t point[2], int32_t d,
                             int32_t* piece, int32_t* n, LabelPoint* characters);
int32_t CharactersInsideCell(int32_t cw, const LabelPoint* characters, int32_t n,
                             const int32_t cellRect[4]);
int32_t CandidateClearOfSiblings(const LabelEngine* engine, int32_t margin, int32_t count,
                                 const LabelCandidate* siblings, const LabelCandidate* candidate);
