/*
 * Projects degrees to spherical Mercator metres and back in closed form, each direction undoing
 * the other up to rounding.
 */
#include "mapdb/webmercator.h"

#include <cmath>

void LonLatToMercator(double lon, double lat, double* mx, double* my) {
    if (mx) *mx = lon * 111319.49079327357;
    if (my) *my = std::log(std::tan(lat * 0.008726646259971648 + 0.7853981633974483)) * 6378137.0;
}

void MercatorToLonLat(double mx, double my, double* lon, double* lat) {
    if (lon) *lon = mx * 1.567855942887398e-7 * 57.29577951308232;
    // my = 0 gives atan(1), hence latitude 0.
    if (lat)
        *lat = (1.5707963267948966 - 2 * std::atan(std::exp(-my * 1.567855942887398e-7))) *
               57.29577951308232;
}
