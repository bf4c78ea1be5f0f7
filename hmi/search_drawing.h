// What the search screens draw besides their lists: the map behind a search screen around the
// search origin, and a text put into a control (one line centred, scrolling when it does not
// fit, or cut into two lines at a font size chosen by its length). All draw without background
// on the display surface.
#pragma once

#include <cstdint>

struct ControlRecord;

// The map in g_MapViewport, flat, at the scale of level 0, centred on the search origin; the map
// screen then redraws in full when it returns.
void DrawSearchPreviewMap();
// One line centred in the control's rectangle with its right edge 3 pixels in.
void DrawControlText(const ControlRecord* control, const char16_t* text, uint32_t colour,
                     int32_t fontSize);
// The same, scrolling when scroll is non-zero and the text does not fit.
void DrawControlTextOrMarquee(uint32_t scroll, const ControlRecord* control, const char16_t* text,
                              uint32_t colour, int32_t fontSize);
// Font size 2 below 7 characters, 1 up to 14, 5 from 15; what does not fit the width (less 15
// pixels, or plus 1 in the layout variant) goes to a second line at the bottom.
void DrawFittedControlText(const ControlRecord* control, const char16_t* text, uint32_t colour);
// The font size DrawFittedControlText takes for a text.
int32_t FittedTextSize(const char16_t* text);
