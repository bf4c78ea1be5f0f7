// What the map screens and the POI searches do with the plug-in layer's points (its file and
// records are params/plugin_poi_layer.h): the overlay draws the loaded district's points with an
// icon and their display name at the most detailed scales, and the search results are kept only
// when their name holds one of the district's match names. Main thread.
#pragma once

#include <cstdint>

struct ViewTransform;
struct PluginPoiRecord;
struct SearchResultRecord;

// Icons are drawn within this many pixels outside the screen rectangle too.
constexpr int32_t PLUGIN_POINT_SLACK = 16;
// The characters of a result's name a match name is looked for in.
constexpr int32_t PLUGIN_MATCH_CHARS = 19;

// Draws the loaded points (the district at the map position, loaded first when it changed) that
// lie in the view. 0.
int32_t PluginPoiDraw(const ViewTransform* view, const int32_t worldRect[4],
                      const int32_t screenRect[4], int32_t dx, int32_t dy, int16_t surface);
// One point at a screen position: its zone's icon and its display name below.
void DrawPluginPoint(int32_t x, int32_t y, const PluginPoiRecord* record, int32_t ignored,
                     int16_t surface);
// Keeps the rows whose name's first 19 characters hold a match name of the search district's
// points; the texts (128-byte rows) and flags (a byte a row), when given, move with them.
void FilterByPluginPoiNames(SearchResultRecord* results, int32_t* count, char16_t (*texts)[64],
                            uint8_t* flags);
