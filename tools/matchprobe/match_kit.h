// Card kit for map matching: drives along card links (a chain of links with their senses, or
// the drivable shortest path between two card nodes over the decoded graph, direction codes
// respected) with a speed profile that slows in curves and turns and stops now and then, one
// fix a second with the truth of each fix (point, heading, link and sense); and one matching
// round at a point as a fix would run it, for the probe, the tests and the benchmark.
#pragma once

#include "locate/engine/positioning_context.h"

#include <cstdint>
#include <functional>
#include <vector>

struct NavContext;

namespace matchkit {

// A link of a drive and its sense (1 along its digitised direction, 0 against it).
struct DriveLink {
    uint32_t cell;
    uint16_t link;
    uint8_t along;
};

// The drivable shortest path (by length) from the start node's point to the end node's, nodes
// of their cells; false when none within the search's reach (maxNodes settled nodes).
bool ShortestDrivablePath(uint32_t fromCell, int16_t fromNode, uint32_t toCell, int16_t toNode,
                          std::vector<DriveLink>* path, int32_t maxNodes = 200000);
// The same to the node at a point, over the links allowed says yes to (every one when empty).
bool ShortestDrivablePathTo(uint32_t fromCell, int16_t fromNode, int32_t toX, int32_t toY,
                            const std::function<bool(const DriveLink&)>& allowed,
                            std::vector<DriveLink>* path, int32_t maxNodes = 200000);

// The start node of the first two-way link within 3,000 units of (x, y); false when none.
bool TwoWayNodeNear(int32_t x, int32_t y, uint32_t* cell, int16_t* node);
// A drive's links from a node near (x, y) to one the car can reach some 2 km north of it (not
// every road is joined to the rest); false when none is found. fromNode: the drive's start node.
bool DrivePathNorthOf(int32_t x, int32_t y, std::vector<DriveLink>* path, int16_t* fromNode);

struct DriveFixTruth {
    int32_t x, y;    // map units
    int32_t heading; // mathematical degrees of the car's travel on the ground
    double speedKmh; // at the fix
    uint32_t cell;   // the link the car is on, and its sense
    uint16_t link;
    uint8_t along;
};

struct DriveOptions {
    double cruiseKmh = 50;
    double turnKmh = 15;        // through a turn of 60 degrees or more
    int32_t stopEveryLinks = 6; // a stop of stopSeconds at every such link end (0: none)
    int32_t stopSeconds = 3;
    // Braking, km/h a second (0: at once): the car slows toward a turn or a stop ahead in time.
    double brakeKmhPerSecond = 0;
    double unitsPerMetreX = 47; // the card's latitude
    double unitsPerMetreY = 32;
    // A car's limits (0: none, the table's drives): through bends no faster than this lateral
    // acceleration allows, m/s² (a bend's radius from its turn and the segments beside it), and
    // the heading of each fix the direction it moves in, from the fixes before and after it,
    // instead of that of the segment under it (which turns at once at a corner).
    double lateralMetresPerSecond2 = 0;
};

// The chain's points in driving order, each shared end once; empty when a link cannot be read
// or the chain does not join up.
std::vector<LinkPoint> ChainPolyline(const std::vector<DriveLink>& chain);

// One fix a second along the chain; empty when a link cannot be read or the chain does not
// join up.
std::vector<DriveFixTruth> DriveAlongLinks(const std::vector<DriveLink>& chain,
                                           const DriveOptions& options = DriveOptions{});

// A vertex of the chain's polyline: metres from the chain's start, the turn there in degrees (0
// at the chain's ends) and the chain index of the link whose segment starts there.
struct ChainBend {
    double metres;
    double turnDegrees;
    size_t link;
};
// Empty when a link cannot be read or the chain does not join up.
std::vector<ChainBend> ChainBends(const std::vector<DriveLink>& chain,
                                  const DriveOptions& options = DriveOptions{});
// The fixes of a drive whose second i lies metres[i] along the chain at kmh[i], each on the
// segment under it with that segment's heading (at a vertex, the segment it leaves by); empty
// when a link cannot be read or the chain does not join up.
std::vector<DriveFixTruth> DriveFixesAlong(const std::vector<DriveLink>& chain,
                                           const std::vector<double>& metres,
                                           const std::vector<double>& kmh,
                                           const DriveOptions& options = DriveOptions{});

// A round as a fix runs it: the links within the search radius, their pieces, the round and the
// choice (its result, -1 none). The context keeps its matching state otherwise.
int32_t MatchRoundAt(NavContext* nav, int32_t x, int32_t y, int32_t heading, int32_t state);

} // namespace matchkit
