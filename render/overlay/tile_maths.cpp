/*
 * Converts map positions between longitude and latitude, Mercator metres, world pixels and tiles,
 * and works out the map scale of a zoom level. A position goes from degrees or metres to a world
 * pixel and from there to a tile; the bounds functions come back from a tile's corner pixels. The
 * sizes and resolutions come from a MapTileRecord, which the conversions read and SetMapTileOption
 * changes, so values taken before and after a change do not fit together. Pixel and tile rows
 * count from the south edge, and FlipPixelRow turns them round.
 */
#include "render/overlay/tile_maths.h"

#include "core/navcontext.h"
#include "mapdb/webmercator.h"
#include "render/labels/label_engine.h"
#include "render/view/map_view.h"

#include <cmath>

namespace {

// The world is one tile wide at zoom 0 and doubles with each level: tile size 256 at zoom 3 gives
// 2048 pixels.
double WorldPixels(const MapTileRecord* record, int32_t zoom) {
    return double(record->tileSize) * std::ldexp(1.0, zoom);
}

} // namespace

// NaN fails the first comparison and comes out as lo.
double ClampDouble(double v, double lo, double hi) {
    const double m = v > lo ? v : lo;
    return m < hi ? m : hi;
}

// The result is 0 in every case, also for an unknown id, which changes nothing.
int32_t SetMapTileOption(NavContext* nav, int32_t id, int32_t value) {
    if (nav == nullptr || nav->mapDraw == nullptr || nav->mapDraw->tileRecord == nullptr) return 0;
    MapTileRecord* r = nav->mapDraw->tileRecord;
    switch (id) {
    case 0:
        SetMapTileSize(r, value);
        break;
    case 2:
        r->pixelsPerMetre = value;
        break;
    case 3:
        r->parameters[0] = uint32_t(value);
        break;
    case 256:
        r->parameters[1] = uint32_t(value);
        break;
    case 257:
        r->parameters[2] = uint32_t(value);
        break;
    default:
        break;
    }
    return 0;
}

double ResolutionAtZoom(const MapTileRecord* record, int32_t zoom) {
    return record->resolutionZoom0 / std::ldexp(1.0, zoom);
}

double GroundResolution(const MapTileRecord* record, double latitude, int32_t zoom) {
    // A pixel covers less ground away from the equator, by the cosine of the latitude: at 60
    // degrees it is half of ResolutionAtZoom.
    const double lat = ClampDouble(latitude, -MERCATOR_MAX_LATITUDE, MERCATOR_MAX_LATITUDE);
    return std::cos(lat * M_PI / 180) * ResolutionAtZoom(record, zoom);
}

double MapScaleAtLatitude(const MapTileRecord* record, double latitude, int32_t zoom, int32_t dpi) {
    // Metres per pixel times dots per inch times inches per metre gives the scale's denominator.
    return GroundResolution(record, latitude, zoom) * dpi * 39.37007874015748;
}

double ScaleOfZoom(const MapTileRecord* record, int32_t zoom) {
    return ResolutionAtZoom(record, zoom) * record->pixelsPerMetre;
}

int32_t ZoomOfScale(const MapTileRecord* record, double scale) {
    // The inverse of ScaleOfZoom, rounded to a whole level on the log scale: a zoom 0 scale 6
    // times the given one has log2 2.58 and gives zoom 3, 5 times has 2.32 and gives 2. The scale
    // must be above 0.
    return int32_t(std::log2(record->pixelsPerMetre * record->resolutionZoom0 / scale) + 0.5);
}

void LonLatToMercatorClamped(double lon, double lat, double* mx, double* my) {
    LonLatToMercator(ClampDouble(lon, -180, 180),
                     ClampDouble(lat, -MERCATOR_MAX_LATITUDE, MERCATOR_MAX_LATITUDE), mx, my);
}

void MercatorToLonLatPlain(double mx, double my, double* lon, double* lat) {
    MercatorToLonLat(mx, my, lon, lat);
}

void LonLatToPixel(const MapTileRecord* record, double lon, double lat, int32_t zoom, int32_t* px,
                   int32_t* py) {
    const double n = WorldPixels(record, zoom);
    const double x = (ClampDouble(lon, -180, 180) + 180) / 360;
    const double s =
        std::sin(ClampDouble(lat, -MERCATOR_MAX_LATITUDE, MERCATOR_MAX_LATITUDE) * M_PI / 180);
    // The share of the world's height, 0 at the south limit and 1 at the north; the equator gives
    // log(1) = 0 and so 0.5. The latitude clamp keeps s away from 1 and -1, where the logarithm is
    // not finite.
    const double y = 0.5 + std::log((1 + s) / (1 - s)) / (4 * M_PI);
    // Rounded to the nearest pixel, then held inside the world: with n = 256, longitude 180 gives
    // 256.5, which becomes 255.
    if (px != nullptr) *px = int32_t(ClampDouble(n * x + 0.5, 0, n - 1));
    if (py != nullptr) *py = int32_t(ClampDouble(n * y + 0.5, 0, n - 1));
}

void PixelToLonLat(const MapTileRecord* record, double px, double py, int32_t zoom, double* lon,
                   double* lat) {
    const double n = WorldPixels(record, zoom);
    if (lon != nullptr) *lon = 360 * (ClampDouble(px, 0, n - 1) / n - 0.5);
    // Undoes the logarithm of LonLatToPixel: py = n / 2 gives atan(1), and 90 - 90 = 0 is the
    // equator.
    if (lat != nullptr)
        *lat = 90 -
               360 / M_PI * std::atan(std::exp(-2 * M_PI * (ClampDouble(py, 0, n - 1) / n - 0.5)));
}

void PixelToMeters(const MapTileRecord* record, double px, double py, int32_t zoom, double* mx,
                   double* my) {
    const double r = ResolutionAtZoom(record, zoom);
    // Metres count from the world's centre and pixels from its south-west corner, hence the shift
    // by half the width.
    if (mx != nullptr) *mx = px * r - record->halfWorldWidth;
    if (my != nullptr) *my = py * r - record->halfWorldWidth;
}

void MetersToPixel(const MapTileRecord* record, double mx, double my, int32_t zoom, int32_t* px,
                   int32_t* py) {
    const double r = ResolutionAtZoom(record, zoom);
    if (px != nullptr) *px = int32_t((record->halfWorldWidth + mx) / r + 0.5);
    if (py != nullptr) *py = int32_t((record->halfWorldWidth + my) / r + 0.5);
}

void PixelToTile(const MapTileRecord* record, int32_t px, int32_t py, int32_t* tx, int32_t* ty) {
    // Without a usable tile size the outputs keep the caller's values.
    if (record->tileSize <= 0) return;
    if (tx != nullptr) *tx = px / record->tileSize;
    if (ty != nullptr) *ty = py / record->tileSize;
}

void FlipPixelRow(const MapTileRecord* record, int32_t x, int32_t y, int32_t zoom, int32_t* outX,
                  int32_t* outY) {
    if (outX != nullptr) *outX = x;
    // The first and the last row change places, so a second call at the same zoom gives the first
    // row back.
    if (outY != nullptr) *outY = int32_t(WorldPixels(record, zoom)) - y - 1;
}

void MetersToTile(const MapTileRecord* record, double mx, double my, int32_t zoom, int32_t* tx,
                  int32_t* ty) {
    int32_t px = 0, py = 0;
    MetersToPixel(record, mx, my, zoom, &px, &py);
    PixelToTile(record, px, py, tx, ty);
}

void LonLatToTile(const MapTileRecord* record, double lon, double lat, int32_t zoom, int32_t* tx,
                  int32_t* ty) {
    int32_t px = 0, py = 0;
    LonLatToPixel(record, lon, lat, zoom, &px, &py);
    PixelToTile(record, px, py, tx, ty);
}

void TileBoundsMeters(const MapTileRecord* record, int32_t tx, int32_t ty, int32_t zoom,
                      double min[2], double max[2]) {
    const double s = record->tileSize;
    PixelToMeters(record, tx * s, ty * s, zoom, &min[0], &min[1]);
    // The far corner is the near corner of the tile diagonally beyond, so neighbouring tiles share
    // their edges.
    PixelToMeters(record, (tx + 1) * s, (ty + 1) * s, zoom, &max[0], &max[1]);
}

void TileBoundsLonLat(const MapTileRecord* record, int32_t tx, int32_t ty, int32_t zoom,
                      double min[2], double max[2]) {
    const double s = record->tileSize;
    PixelToLonLat(record, tx * s, ty * s, zoom, &min[0], &min[1]);
    PixelToLonLat(record, (tx + 1) * s, (ty + 1) * s, zoom, &max[0], &max[1]);
}

void TileKey(const void*, int32_t tx, int32_t ty, int32_t zoom, char* text) {
    if (text == nullptr) return;
    int32_t n = 0;
    for (int32_t b = zoom - 1; b >= 0; --b) {
        const bool x = ((tx >> b) & 1) != 0, y = ((ty >> b) & 1) != 0;
        // Tile (2, 1) at zoom 2: the high bits are x 1 and y 0, giving 4, the low bits x 0 and y
        // 1, giving 2, so the key is 42.
        text[n++] = y ? (x ? '1' : '2') : (x ? '4' : '3');
    }
    text[n] = 0;
}

int32_t TileFromKey(const void*, const char* text, int32_t* tx, int32_t* ty, int32_t* zoom) {
    if (text == nullptr) return 0;
    int32_t x = 0, y = 0, z = 0;
    for (; text[z] != 0; ++z) {
        if (z == TILE_KEY_MAX_DIGITS) return 0;
        x <<= 1;
        y <<= 1;
        switch (text[z]) {
        case '1':
            x |= 1;
            y |= 1;
            break;
        case '2':
            y |= 1;
            break;
        case '3':
            break;
        case '4':
            x |= 1;
            break;
        default:
            return 0;
        }
    }
    // Reached once the whole key has been read, so a refused key leaves the outputs untouched.
    if (tx != nullptr) *tx = x;
    if (ty != nullptr) *ty = y;
    if (zoom != nullptr) *zoom = z;
    return 1;
}

int32_t MapScaleForPoint(NavContext* nav, int32_t y, double scale, int32_t dpi) {
    if (nav == nullptr || nav->mapDraw == nullptr || nav->mapDraw->tileRecord == nullptr) return 0;
    const MapTileRecord* r = nav->mapDraw->tileRecord;
    const int32_t zoom = ZoomOfScale(r, scale);
    // Map units are 1/3600000 degree: y = 180000000 is latitude 50. The scale went through a whole
    // zoom level, so the result is that level's scale at this latitude, not the one passed in.
    return int32_t(MapScaleAtLatitude(r, y / 3600000.0, zoom, dpi) + 0.5);
}
