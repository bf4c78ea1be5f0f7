// The simulated car on the route: the demonstration drive steps it along the route, the
// GPS-outage drive carries it while fixes are missing; each step places it with
// SetVehicleOnRoute, so guidance follows it as it follows a real car. The state is the guidance
// context's SimulationState; main thread only.
#pragma once

#include "mapdb/geom_int.h"

#include <cstdint>

struct NavContext;

constexpr int32_t SIMULATION_ROUTE_END = 13;

// Writes the car record (position, heading, speed, the simulated link) and runs the guidance
// update: 0, 1 without an engine context.
int32_t SetVehicleOnRoute(int32_t x, int32_t y, int16_t heading, uint32_t speed);
// 13 without route sections in the ring, -1 without a context, else 0.
int32_t StartRouteSimulation();
// Puts the car back where the simulation found it: 0, -1 without a context.
int32_t StopRouteSimulation();
void ResetSimulationState();
// One step of `step` metres at `speed` km/h (1..600); out[0] the speed class. 13 at the route's
// end, -1 on failure.
int32_t StepRouteSimulation(int32_t speed, int32_t step, int32_t* out);

constexpr int32_t SIMULATION_AT_START = 14;

// The jump mode backwards: the car to the itinerary row before the one it is at (its start, the
// route's marks up to it) at 110 km/h; 14 once it stands at the start row, -1 on failure.
int32_t StepSimulationBack(int32_t speed, int32_t step, int32_t* out);
// Steps the simulated car at 50 km/h to just before the next manoeuvre: mode 0 to 300 m before
// it on a road of class 1 or 500 m on classes 2 and 3, mode 1 to the trigger of its next
// announcement, mode 2 to the manoeuvre itself, each less the margin. The step's result, or -1
// when there is nothing to skip.
int32_t SkipToNextManeuver(NavContext* nav, int32_t mode, int32_t margin, int32_t* out);
// The itinerary row the simulated car is at (the itinerary opened from the route's start when it
// is not open), null without one.
const struct ItineraryItem* GetSimulationItineraryItem();

// The drive along the route that bridges a GPS outage: mode 1 starts from the car (step: how far
// the accepted link may lie), mode 0 moves on by `distance` map units from (x, y); the filter
// takes a link kind and accepts it (non-zero). 0 placed, 13 route end or no route, -1 failure.
using StopCallbackFn = int32_t (*)(int32_t);
using SimulateAlongRouteFn = int32_t (*)(int32_t distance, int32_t mode, int32_t* x, int32_t* y,
                                         int32_t* heading, StopCallbackFn stop);
int32_t SimulateAlongRoute(int32_t distance, int32_t mode, int32_t* x, int32_t* y, int32_t* heading,
                           StopCallbackFn filter);
// Tests of the outage drive may put their own answers in place (null restores the drive).
void ScriptSimulateAlongRoute(SimulateAlongRouteFn script);

// Road service slot 3: the speed class, the section and the position of the simulated car.
int32_t RoadSvc_GetGuidanceCounters(NavContext* nav, uint32_t* speedClass, uint32_t* section,
                                    uint32_t* position);

// 1 when the segment a-b touches the square of half-width `half` around (x, y).
int32_t SegmentTouchesBox(int32_t x, int32_t y, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                          int32_t half);
// The compass heading of the shape segment at index in the travel direction: 0, -1 for null
// arguments.
int32_t ShapeHeadingAt(const GeoPoint* shape, int32_t count, int32_t direction, int32_t index,
                       int16_t* heading);
