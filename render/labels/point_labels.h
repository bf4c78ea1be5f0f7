// Point labels: a map symbol with its name beside it. Each allowed anchor position around the
// symbol (a 3 x 3 keypad: 1 above left .. 5 centred .. 9 below right; 0 the symbol alone) whose
// text box lies inside the cell becomes a placement candidate with the screen rectangles it
// would cover; the conflict resolution chooses among them. The label layer and the drawing use
// the same geometry.
#pragma once

#include <cstdint>

struct NavContext;
struct LabelEngine;
struct LabelRecord;

// The automatic anchor list for a class: *count positions (road classes: below, above, right,
// left; others eight positions) and *limit kept at most.
const int8_t* AutoAnchorList(LabelEngine* engine, int32_t scale, int32_t classCode, int32_t* count,
                             int32_t* limit);
// 0; -1 when the label's point is outside the cell (nothing recorded); LABEL_NO_MEMORY when the
// candidate array is full.
int32_t PlacePointLabels(NavContext* nav, const LabelRecord* label);
// One candidate centred on the point with the shield's size.
int32_t PlaceShieldLabel(NavContext* nav, const LabelRecord* label);
// Font pixels and halo (1: outlined, the box 2 pixels larger each way) of a point name.
void PointLabelFont(NavContext* nav, int32_t classCode, int32_t* pixels, int32_t* halo);
// f for each character of 256 and above, f / 2 below, over at most maxChars.
int32_t TextPixelWidth(int32_t f, const char16_t* text, int32_t maxChars);
// Top-left of the text box for positions 1..9; other positions leave the output untouched.
void AnchorTextBox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh,
                   int32_t position, int32_t* left, int32_t* top);
int32_t PointInCell(const LabelEngine* engine, const int32_t cellRect[4], int32_t x, int32_t y);
// 1 when the four corners of the screen box map into the cell's world rectangle.
int32_t TextBoxInsideCell(const LabelEngine* engine, int32_t left, int32_t top, int32_t w,
                          int32_t h, const int32_t cellRect[4]);
// Width and height of a one- or two-line text (the wider line; two font sizes high), halo
// not added.
void TextBoxSize(int32_t f, const char16_t* text, int32_t length, int32_t* w, int32_t* h);
