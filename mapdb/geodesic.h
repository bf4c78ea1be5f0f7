// Distances in metres between map coordinates through the Gauss-Krueger projection on the
// Krassovsky 1940 ellipsoid.
#pragma once

#include <cstdint>

// Truncated metres.
int32_t GeoDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// l: longitude from the central meridian, b: latitude, both in radians. Returns the easting.
double GaussKruegerKrassovsky(double l, double b, double* easting, double* northing);
