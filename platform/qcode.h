// Location codes: nine characters that name a point in and around China to 1/36,000 degree
// (100 map units). The current form begins with "5".."8" (base 34, written in lower case); the
// first form, still read, with "1".."4" (base 35). Pure functions, any thread.
#pragma once

#include <cstdint>

// Written for a point outside the covered area.
extern const char QCODE_OUTSIDE[10];

// out: the current form of the map coordinate, or QCODE_OUTSIDE.
char* CoordToQCode(int32_t x, int32_t y, char out[10]);
// 0 with x, y written; -1 not nine characters (text of at most 10 bytes read), -2 no region
// digit (or, in the first form, a character that is no letter or digit), -3 such a character
// in the current form. Nothing is written on failure.
int32_t QCodeToCoord(const char* text, int32_t* x, int32_t* y);
char* EncodeQCodeUnits(int32_t X, int32_t Y, char out[10]);
int32_t DecodeQCodeUnits(const char* text, int32_t* X, int32_t* Y);
char* EncodeQCodeUnitsBase35(int32_t X, int32_t Y, char out[10]);
int32_t DecodeQCodeUnitsBase35(const char* text, int32_t* X, int32_t* Y);
