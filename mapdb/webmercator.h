// Degrees to spherical (Web) Mercator metres and back, sphere radius 6,378,137 m.
#pragma once

// Each output is written only when its pointer is not null.
void LonLatToMercator(double lon, double lat, double* mx, double* my);
void MercatorToLonLat(double mx, double my, double* lon, double* lat);
