// The next-manoeuvre box in the upper corner of the car map screens: the turn icon, the
// distance to the manoeuvre in large digits and the road entered after it with its shield (the
// destination or waypoint name on arrival). Main thread.
#pragma once

#include <cstdint>

// Draws the box when both are 0 and the redraw is full, on 568 and 570 with a route.
void DrawNextManeuverBox(int32_t junctionMode, int32_t highway);
void DrawManeuverIcon(int32_t iconCode);
// The box's distance digits: "m" whole metres, "km" one decimal below 100; other units only
// the unit glyphs.
void DrawManeuverDistanceDigits(int16_t style, double value, const char16_t* unitText);
void DrawNextRoadLine(const char16_t* roadNumber, int16_t fontSize, const char16_t* text);
// Called last: 0 after drawing, 1 when the screen or the route did not allow the box.
void OnNextManeuverBoxDrawn(int32_t notDrawn);
// The distance the box shows for a manoeuvre d metres ahead with the destination `straight`
// metres away in a straight line: 0 when (int)d <= 0 or far beyond the destination.
double BoxDistance(double d, double straight);
