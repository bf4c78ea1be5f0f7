// Road numbers beside road names and as shields. National roads begin with "G", provincial
// ones with "S" (either case); the guidance texts, place descriptions and the road-name bar
// join number and name, the next-manoeuvre box draws the number as a shield of skin pieces.
#pragma once

#include <cstdint>

// The capacity guidance hands the road-label callback, in characters with the terminator.
constexpr int32_t ROAD_LABEL_CHARS = 64;

// Joins a road number and a name into out (capacity characters, terminator included, cut to
// fit): 1, or 0 with out empty when number or name is null.
int32_t FormatRoadNumberName(const char16_t* number, const char16_t* name, char16_t* out,
                             int32_t capacity);
// The road-label callback of guidance: the link's road number joined to the name in text
// (capacity characters); links of kind 2 keep their name. 1.
int32_t FormatRoadLabelText(int32_t cell, int32_t link, char16_t* text, int32_t capacity);

// Draws the shield of a number left to right from (x, y) on the map drawing surface; the width
// drawn, 0 for an empty number or one of another kind.
int32_t DrawRoadShield(int32_t x, int32_t y, int32_t unused1, int32_t unused2,
                       const char16_t* number);
// The width DrawRoadShield would draw; *height the letter piece's height (kept for other kinds).
int32_t MeasureRoadShield(const char16_t* number, int32_t* height);
// A compass letter ('W', 'E'/'e', 'N'/'n', 'S'/'s'): its width, 0 for another letter or a
// missing bitmap.
int32_t DrawCompassLetter(int32_t x, int32_t y, char16_t letter);
int32_t CompassLetterWidth(char16_t letter);
