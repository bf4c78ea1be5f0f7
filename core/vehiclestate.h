// The car record: written by positioning and guidance, read by screens, planner and drawing,
// and saved whole (144 bytes) in NaviParams.pxd.
#pragma once

#include <cstddef>
#include <cstdint>

struct VehicleState {
    uint8_t reserved0[64];
    uint8_t startupMark; // set to 7 by the start-up
    int8_t stateByte;    // 0 normal, 1 or 2 position set directly (2 simulation), -1 demo gave up
    uint8_t pad66[2];
    // Bytes 68..143 are the position record positioning publishes after every step.
    int32_t x;
    int32_t y;
    uint16_t link;
    uint16_t reserved78;
    uint32_t cell;
    int16_t linkClass;
    int16_t heading;
    uint32_t flags; // bit 24 off-route alarm, 25-26 re-plan guard, 27-28 match state
    int32_t trackWord;
    int32_t fixSpeed;
    int32_t fixTime;
    int16_t segment;
    uint16_t reserved106;
    int32_t lostX;
    int32_t lostY;
    int32_t lostLink;
    int32_t lostSegment;
    uint32_t lostCell;
    int32_t offRouteDistance;
    int32_t pulseFactor;
    int32_t gyroOffset;
    int32_t gyroScale;
};

static_assert(offsetof(VehicleState, startupMark) == 64);
static_assert(offsetof(VehicleState, stateByte) == 65);
static_assert(offsetof(VehicleState, x) == 68);
static_assert(offsetof(VehicleState, y) == 72);
static_assert(offsetof(VehicleState, link) == 76);
static_assert(offsetof(VehicleState, cell) == 80);
static_assert(offsetof(VehicleState, linkClass) == 84);
static_assert(offsetof(VehicleState, heading) == 86);
static_assert(offsetof(VehicleState, flags) == 88);
static_assert(offsetof(VehicleState, offRouteDistance) == 128);
static_assert(offsetof(VehicleState, gyroOffset) == 136);
static_assert(offsetof(VehicleState, gyroScale) == 140);
static_assert(sizeof(VehicleState) == 144);

extern VehicleState g_VehicleState;
