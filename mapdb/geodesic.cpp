/*
 * Projects two points onto a plane and takes the straight line between them as their distance in
 * metres. GeoDistance turns map units, thousandths of an arc second, into radians, calls
 * GaussKruegerKrassovsky for each end and applies Pythagoras to the differences. Nothing is kept
 * between calls.
 */
#include "mapdb/geodesic.h"

#include <cmath>

namespace {

const double kRadiansPerUnit = 4.84813681109536e-9;
const double kSecondEccentricity2 = 0.0067385254146986;
const double kPolarRadius = 6399698.9017828; // polar radius of curvature a^2 / b

} // namespace

double GaussKruegerKrassovsky(double l, double b, double* easting, double* northing) {
    double cosB = std::cos(b);
    double eta2 = kSecondEccentricity2 * cosB * cosB;
    double n = kPolarRadius / std::sqrt(1.0 + eta2);
    double t = std::tan(b);
    double t2 = t * t;
    double m = l * cosB;
    double m2 = m * m;
    double arc = 6335552.7170003 * (1.0050515675483 * b - 0.0025310339959723 * std::sin(2 * b) +
                                    2.6251109193157e-6 * std::sin(4 * b));
    *northing = arc + n * t *
                          (m2 / 2 + (5 - t2 + 9 * eta2 + 4 * eta2 * eta2) * m2 * m2 / 24 +
                           (61 - 58 * t2 + t2 * t2) * m2 * m2 * m2 / 720);
    *easting = n * (m + (1 - t2 + eta2) * m2 * m / 6 +
                    (5 - 18 * t2 + t2 * t2 + 14 * eta2 - 58 * t2 * eta2) * m2 * m2 * m / 120);
    return *easting;
}

int32_t GeoDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double l0 = x0 * kRadiansPerUnit, l1 = x1 * kRadiansPerUnit;
    // The central meridian is put midway between the points, so both lie equally far from it and
    // the distortion of the projection, which grows with that distance, stays small.
    double lm = (l0 + l1) / 2;
    double e0 = 0, n0 = 0, e1 = 0, n1 = 0;
    GaussKruegerKrassovsky(l0 - lm, y0 * kRadiansPerUnit, &e0, &n0);
    GaussKruegerKrassovsky(l1 - lm, y1 * kRadiansPerUnit, &e1, &n1);
    return static_cast<int32_t>(std::sqrt((e1 - e0) * (e1 - e0) + (n1 - n0) * (n1 - n0)));
}
