// The Web Mercator toolkit of the map view's tile mode: longitude and latitude, Mercator metres,
// world pixels (from the west and the south edge), tiles and their keys, and the map scale of a
// zoom level, all against the view's tile record. Nothing else in the system calls these.
#pragma once

#include <cstdint>

struct NavContext;
struct MapTileRecord;

constexpr double MERCATOR_MAX_LATITUDE = 85.05112877980659;
constexpr int32_t TILE_KEY_MAX_DIGITS = 19;

double ClampDouble(double v, double lo, double hi);
// id 0 tile size, 2 pixels per metre, 3 / 256 / 257 the three parameters; 0.
int32_t SetMapTileOption(NavContext* nav, int32_t id, int32_t value);
double ResolutionAtZoom(const MapTileRecord* record, int32_t zoom);
double GroundResolution(const MapTileRecord* record, double latitude, int32_t zoom);
double MapScaleAtLatitude(const MapTileRecord* record, double latitude, int32_t zoom, int32_t dpi);
double ScaleOfZoom(const MapTileRecord* record, int32_t zoom);
int32_t ZoomOfScale(const MapTileRecord* record, double scale);
void LonLatToMercatorClamped(double lon, double lat, double* mx, double* my);
void MercatorToLonLatPlain(double mx, double my, double* lon, double* lat);
void LonLatToPixel(const MapTileRecord* record, double lon, double lat, int32_t zoom, int32_t* px,
                   int32_t* py);
void PixelToLonLat(const MapTileRecord* record, double px, double py, int32_t zoom, double* lon,
                   double* lat);
void PixelToMeters(const MapTileRecord* record, double px, double py, int32_t zoom, double* mx,
                   double* my);
void MetersToPixel(const MapTileRecord* record, double mx, double my, int32_t zoom, int32_t* px,
                   int32_t* py);
void PixelToTile(const MapTileRecord* record, int32_t px, int32_t py, int32_t* tx, int32_t* ty);
void FlipPixelRow(const MapTileRecord* record, int32_t x, int32_t y, int32_t zoom, int32_t* outX,
                  int32_t* outY);
void MetersToTile(const MapTileRecord* record, double mx, double my, int32_t zoom, int32_t* tx,
                  int32_t* ty);
void LonLatToTile(const MapTileRecord* record, double lon, double lat, int32_t zoom, int32_t* tx,
                  int32_t* ty);
// min and max are {x, y} pairs.
void TileBoundsMeters(const MapTileRecord* record, int32_t tx, int32_t ty, int32_t zoom,
                      double min[2], double max[2]);
void TileBoundsLonLat(const MapTileRecord* record, int32_t tx, int32_t ty, int32_t zoom,
                      double min[2], double max[2]);
// The key of a tile: one digit 1..4 per level, highest bit first (1: x and y set, 2: y, 3: none,
// 4: x); text needs zoom + 1 characters.
void TileKey(const void* unused, int32_t tx, int32_t ty, int32_t zoom, char* text);
// 1 and the tile of a valid key (at most 19 digits 1..4; empty is zoom 0), else 0.
int32_t TileFromKey(const void* unused, const char* text, int32_t* tx, int32_t* ty, int32_t* zoom);
// The map scale at the latitude of map point y for a scale's zoom, rounded.
int32_t MapScaleForPoint(NavContext* nav, int32_t y, double scale, int32_t dpi);
