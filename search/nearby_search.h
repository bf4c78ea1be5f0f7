// POIs by place: around a point within a radius (nearest first, or in cell order) or inside a
// polygon, and the kinds that occur there, read from the map data's POI layer (layer 14, one
// sub-table per kind code of 40-byte records) cell by cell; no index need be open. Results are
// result records of source kind 0 (the cell, and the record's byte offset in its unit).
//
// A record whose texts, name or letter key fall outside its unit's text area is skipped. The
// traditional-characters flag of a record's district is kept here, never written to the map
// instance, whose flag a worker's keyword search may be reading.
#pragma once

#include <cstdint>

struct GeoPoint;
struct SearchResultRecord;

constexpr int32_t NEARBY_MAX_RADIUS = 29000; // metres
constexpr int32_t NEARBY_MAX_CELLS = 384;

// Within radius metres of (x, y); kinds filter unless kindCount <= 0; keyword (null: none) in
// keywordMode 0 letter set, 1 narrow, 2 UTF-16. byDistance 1: the nearest *count, nearest first,
// each with its distance in metres; 0: in cell order. *count: capacity in, results out. 0; 205
// no POI layer; 210 radius above 29,000; 208 no pool memory, or the list full in cell order
// (what was found stays); 1 no cell or more than 384.
int32_t NearbyPoiSearch(int32_t x, int32_t y, int32_t radius, int32_t kindCount,
                        const uint32_t* kinds, const void* keyword, int32_t keywordMode,
                        int32_t byDistance, int32_t* count, SearchResultRecord* results);
// The kind codes with a POI within radius metres, ascending: 0, 205, 210, 208 (memory or the
// list full), 1.
int32_t ListPoiKindsAround(int32_t x, int32_t y, int32_t radius, int32_t* count, uint32_t* kinds);
// Inside the polygon (in cell order; kinds and keyword as above): 0, 205, 208 (memory or the
// list full), 1.
int32_t AreaPoiSearch(int32_t pointCount, const GeoPoint* points, int32_t kindCount,
                      const uint32_t* kinds, const void* keyword, int32_t keywordMode,
                      int32_t* count, SearchResultRecord* results);
int32_t ListPoiKindsInArea(int32_t pointCount, const GeoPoint* points, int32_t* count,
                           uint32_t* kinds);
