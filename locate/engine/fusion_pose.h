// Between the fusion filter and the rest of the step: the history of sensor samples the turn
// checks look back over, the filter pose the dead-reckoning mode corrects with, its
// projection onto the matched road, the shared end of two links and the final consistency
// stage of the step (which acts only in the dual-filter mode).
#pragma once

#include <cstdint>

struct NavContext;
struct PositioningContext;

// Appends {turn, pulses, heading, x, y}; a full history drops its oldest entry.
void PushSensorHistory(PositioningContext* ctx, int32_t x, int32_t y, double heading, double turn,
                       uint16_t pulses);
// The distance of the outputs from the linear filter's position while flag bit 1 is set.
int32_t FilterOutputOffset(NavContext* nav);
// The linear filter's position and heading in whole units; returns y.
int32_t GetFilterPose(NavContext* nav, int32_t* x, int32_t* y, uint16_t* heading);
// 0 with the pose projected onto the matched road, or -1.
int32_t FilterPoseOnRoad(NavContext* nav, int32_t* x, int32_t* y, uint16_t* heading);

// Two links of the re-matching: end ids and end points.
struct SharedEndLink {
    uint16_t startId;
    uint16_t endId;
    int32_t startX;
    int32_t startY;
    int32_t endX;
    int32_t endY;
};
// The end id of a that a shares with b, or -1.
int32_t FindSharedLinkEnd(const SharedEndLink* a, const SharedEndLink* b);

void FilterConsistencyStage(NavContext* nav);
