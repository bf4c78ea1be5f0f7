// The label texts' styles: which text style a label id has in a view, its font in pixels, and
// the painter that draws a text with the style's effect (background, outline, bold, shadow).
// These strokes are the label engine's own; the placed names draw with DrawOutlinedText.
#pragma once

#include <cstdint>

struct NavContext;
struct ViewTransform;
struct TextStyle;

const TextStyle* LabelTextStyle(NavContext* nav, const ViewTransform* view, int32_t id);
// The style of id class (+ 1,000,000 for line labels) for the engine's view: 0 with its pixels
// and halo kind, -1 without a style (16 pixels, halo kind 0).
int32_t LabelStyleFont(NavContext* nav, int32_t forLine, int32_t classCode, int32_t* pixels,
                       int32_t* haloKind);
// Top-left at (x, y).
void DrawStyledText(const TextStyle* style, int32_t x, int32_t y, const char16_t* text,
                    int16_t surface);
// 1 when screen points (x, y pairs) taken first to last read left to right, or top to bottom
// when steep.
int32_t IsReadingForward(const int32_t* screenPoints, int32_t n);
