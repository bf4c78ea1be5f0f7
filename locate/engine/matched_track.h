// The matched position and how the rest of the system learns it: the position frame that every
// matching stage moves (UpdateMatchedTrack, MoveMatchedPoint), the distance driven off the
// planned route, the speed over the last matched points, the last sensor sample, and the
// 76-byte record that PublishPosition copies into VehicleState from its byte 68.
#pragma once

#include <cstddef>
#include <cstdint>

struct NavContext;

// VehicleState bytes 68..143, little-endian; also how the car record is saved.
struct PositionRecord {
    int32_t x;
    int32_t y;
    uint16_t link;
    uint16_t reserved10;
    uint32_t cell;
    int16_t classNibble; // -1 off road
    int16_t heading;
    uint32_t flags;
    int32_t trackWord;
    int32_t speed; // metres per hour
    int32_t time;  // fix clock
    int16_t segment;
    uint16_t reserved38;
    int32_t lostX;
    int32_t lostY;
    int32_t lostLink;
    int32_t lostSegment;
    uint32_t lostCell;
    int32_t offRouteDistance;
    int32_t pulseFactor;
    int32_t gyroOffset; // x 100
    int32_t gyroScale;  // x 100
};
static_assert(sizeof(PositionRecord) == 76);
static_assert(offsetof(PositionRecord, cell) == 12);
static_assert(offsetof(PositionRecord, classNibble) == 16);
static_assert(offsetof(PositionRecord, heading) == 18);
static_assert(offsetof(PositionRecord, flags) == 20);
static_assert(offsetof(PositionRecord, trackWord) == 24);
static_assert(offsetof(PositionRecord, time) == 32);
static_assert(offsetof(PositionRecord, segment) == 36);
static_assert(offsetof(PositionRecord, lostX) == 40);
static_assert(offsetof(PositionRecord, lostCell) == 56);
static_assert(offsetof(PositionRecord, offRouteDistance) == 60);
static_assert(offsetof(PositionRecord, gyroScale) == 72);

// Flag-word bits of the published record.
constexpr uint32_t POSITION_JUNCTION_SHIFT = 20; // 4 bits
constexpr uint32_t POSITION_OFF_ROUTE_ALARM = 1u << 24;
constexpr uint32_t POSITION_QUALITY_SHIFT = 25; // 2 bits
constexpr uint32_t POSITION_STATE_SHIFT = 27;   // 2 bits
constexpr uint32_t POSITION_ALONG_LINK = 1u << 29;
constexpr uint32_t POSITION_ROUTE_MARKER = 1u << 30;
constexpr uint32_t POSITION_LEVEL2_SENSE = 1u << 31;
// UpdateMatchedTrack's answer when it refuses a jump against the car's heading.
constexpr int32_t TRACK_UPDATE_REFUSED = 290;

void StoreLastSample(NavContext* nav, int32_t x, int32_t y, uint32_t clock, int32_t odometer,
                     int32_t gyro);

// Builds the record from the context and copies it into the car record; nothing without a
// context. Each publish is also written to the debug output ("VehicleState x y heading speed
// time link class flags") for the end-to-end tests.
void PublishPosition(NavContext* nav);
// Moves the position frame; TRACK_UPDATE_REFUSED when a move along the matched link runs more
// than 70 degrees away from heading, else classNibble. Off road: link, level-2 link and segment
// -1, along, marker and quality 0, cell 0, class -1.
int32_t UpdateMatchedTrack(NavContext* nav, int32_t link, int32_t linkLevel2, int32_t segment,
                           int32_t along, int32_t routeMarker, int32_t quality, int32_t heading,
                           int32_t x, int32_t y, uint32_t cell, int32_t classNibble);
void PlaceOffRoad(NavContext* nav, int32_t x, int32_t y, int32_t heading);
// Along the same link.
void MoveMatchedPoint(NavContext* nav, int32_t segment, int32_t x, int32_t y);
// The lost-route block and the distance driven off the route, before the quality changes.
void UpdateOffRouteDistance(NavContext* nav, int32_t newQuality, int32_t x, int32_t y);
// Pushes a matched point at fix clock t into the speed ring and gives the new entry the ring's
// speed; a gap of more than 5 s, or a clock going back, restarts the ring.
void EstimateSpeedFromFixes(NavContext* nav, int32_t x, int32_t y, int32_t t);
// Navigation starts anew: no off-route alarm or distance, quality 2 and state 3 until the next
// publish. 1.
int32_t ResetVehicleFlags();
