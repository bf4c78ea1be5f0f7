// Traffic colours: the traffic service's link records (sorted in place and indexed by level-1
// cell), the level table that turns a record's traffic value into a style, and the pass that
// draws each named stretch of the visible traffic units as a band over its road. Called from the
// stage hook of route planning at stage 2 (after the roads, before the route).
#pragma once

#include "render/overlay/tmc_overlay.h"

#include <cstdint>

struct CellUnitView;
struct LineStyle;
struct NavContext;
struct ViewTransform;

constexpr uint32_t TRAFFIC_RECORD_BYTES = 28;

// TrafficLinkRecord (28 bytes, the traffic service's snapshot layout): the overlay reads these
// three fields and carries the rest.
enum TrafficRecordField : uint32_t {
    TRAFFIC_REC_CODE = 0,   // u32 link code, matched with the shape record's code
    TRAFFIC_REC_CELL = 4,   // u32 level-1 cell holding the stretch
    TRAFFIC_REC_VALUE = 20, // u8 traffic value 0..255
};
uint32_t TrafficRecordCode(const uint8_t* record);
uint32_t TrafficRecordCell(const uint8_t* record);
uint8_t TrafficRecordValue(const uint8_t* record);

// A loaded traffic unit: its shape records (36 bytes each) and points (8 bytes each).
struct TrafficUnit {
    const uint8_t* shapes;
    const uint8_t* points;
    uint32_t shapeCount;
    uint32_t pointCount;
};

// 0; 2 without a cell index (no file opened); -1 without an overlay. Records of cells beyond the
// cell index's capacity are not indexed (so not drawn); their count is logged.
int32_t TmcSetTrafficRecords(NavContext* nav, uint8_t* records, int32_t count);
void TmcSetLevelTable(NavContext* nav, int32_t n, const TrafficLevelEntry* entries);
int32_t TmcGetLevelTable(NavContext* nav, int32_t n, TrafficLevelEntry* out);
// The style of the first entry whose threshold lies below the value, else the last entry's;
// -1 for an empty table.
int32_t TrafficStyleForValue(int32_t value, const TrafficLevelEntry* table, int32_t count);
// 4 up to scale 10,000, 3 up to 50,000, 2 up to 200,000, 1 up to 1,000,000, else -1.
int32_t TrafficDetailClass(int32_t scale);

int32_t TmcDrawTraffic(NavContext* nav, const ViewTransform* view, int16_t surface);
// One stretch: points are count 8-byte (x, y) map points as the unit holds them.
int32_t DrawTrafficPolyline(int16_t surface, const ViewTransform* view, const LineStyle* style,
                            const uint8_t* points, int32_t count, int32_t oneSide);
int32_t LoadTrafficUnit(NavContext* nav, uint32_t cellId, int32_t detailClass, TrafficUnit* unit,
                        CellUnitView* view);

int32_t SubCellCount(uint32_t cellId, int32_t level);
int32_t SubCellAt(uint32_t cellId, int32_t level, int32_t k);
