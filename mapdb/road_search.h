// Searches that start from a point: the nearest drivable link (route planning snaps its points
// with it), the nearest link of a name or of link kind 10, the objects beside the roads near a
// point; walks that follow one road by name, by straightness or along kind-10 links; and the
// route and branch numbers of a link. Distances are metres unless a name says units; map units
// convert with the metres-per-unit factors at the query point. Results: 0 found, 1 nothing,
// else the map database's codes; not-found outputs are -1 (link, cell) or 65535 (u16 nodes).
#pragma once

#include "mapdb/geom_int.h"
#include "mapdb/road_records.h"

#include <cstdint>

struct NearbyObject {
    uint32_t kind; // RouteObjectRecord +0
    int32_t x;
    int32_t y;
    uint32_t attributes;
    int32_t heading;   // degrees, -1 any
    int32_t value;     // e.g. a camera's speed limit
    int32_t distanceM; // from the query point
    char16_t text[32]; // at most 31 characters and a terminator
};

struct SideRoadRecord {
    uint32_t cell;
    uint16_t link;
    uint16_t node; // reached
    uint8_t direction;
    int8_t ordinal;      // of the usable side roads, 0 none
    int16_t sideHeading; // at the node, degrees
    int32_t x, y;        // the node
    uint32_t sideCell;
    uint16_t sideLink;
    uint16_t sideFarNode;
    uint8_t sideDirection;
    uint8_t nameBytes;
    int16_t combinedHeading;
    char16_t name[32];
};

int32_t SnapPointToLink(int32_t level, int32_t x, int32_t y, int32_t radius, int16_t* link,
                        int32_t* cell);
int32_t FindNearestLink(int32_t level, int32_t x, int32_t y, int32_t radius, int32_t* link,
                        int32_t* cell, int32_t* quality);
int32_t FindNamedRoadNear(int32_t level, int32_t x, int32_t y, int32_t radiusM,
                          const char16_t* name, int32_t* link, int32_t* cell, uint16_t* startNode,
                          uint16_t* endNode);
int32_t FindNearestKind10Link(int32_t level, int32_t x, int32_t y, int32_t radiusM, int32_t* link,
                              int32_t* cell, uint16_t* startNode, uint16_t* endNode, uint8_t* code);
int32_t TraceNamedRoad(int32_t x, int32_t y, const char16_t* name, int32_t x0, int32_t y0,
                       int32_t x1, int32_t y1, int32_t* count, LinkRef* out);
int32_t StepAlongName(int32_t cell, int32_t link, int32_t node, int32_t direction,
                      const char16_t* name, const GeoRect* box, int32_t* outCell, int32_t* outLink,
                      int32_t* outNode, int32_t* outDirection);
int32_t StepStraight(int32_t cell, int32_t link, int32_t node, int32_t direction, int32_t* outCell,
                     int32_t* outLink, int32_t* outNode, int32_t* outDirection, int32_t* lengthM,
                     char16_t* name, int32_t* nameBytes);
int32_t StepAlongKind10(int32_t cell, int32_t link, int32_t node, int32_t direction,
                        int32_t* outCell, int32_t* outLink, int32_t* outNode, int32_t* outDirection,
                        int32_t* lengthM);
int32_t WalkStraightToNamedLink(int32_t cell, int32_t link, int32_t node, int32_t direction,
                                int32_t limitM, int32_t* count, LinkRef* out, int32_t* nameBytes,
                                char16_t* name);
int32_t ListSideRoadsAlongKind10(int32_t x, int32_t y, int32_t limitM, int32_t* count,
                                 SideRoadRecord* out);
int32_t CollectObjectsAround(int32_t x, int32_t y, int32_t radiusM, NearbyObject* out, int32_t max);
int32_t GetRoadNumber(int32_t cell, int32_t link, char* dest, int32_t* size);
// The link's kind (bits 0..3 of its shape record) into *kind; 0, or the map database's error.
int32_t GetRoadLinkKind(int32_t cell, int32_t link, int32_t unused, int32_t* kind);
int32_t GetBranchNumber(const char16_t* attributes);
int32_t GetLinkBranchNumber(int32_t cell, int32_t link);
int32_t SnapToLinkShape(int32_t cell, int32_t link, int32_t level, int32_t x, int32_t y, int32_t* X,
                        int32_t* Y);
int32_t FindPictureLinkNear(int32_t x, int32_t y, int32_t half, int32_t* cell, int32_t* link,
                            uint16_t* picture1, uint16_t* picture2);

// Support.
int32_t AppendLinkRef(int32_t capacity, LinkRef* list, int32_t* count, int32_t cell, int32_t link,
                      int32_t direction);
int32_t LinkListsShareLink(const LinkRef* a, int32_t na, const LinkRef* b, int32_t nb);
int32_t MeanHeading(int32_t a, int32_t b);
int32_t InsertPositionByDistance(int32_t distance, const NearbyObject* objects, int32_t n);
