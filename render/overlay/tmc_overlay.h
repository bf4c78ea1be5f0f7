// The traffic overlay's record inside the map view's block, and the two traffic unit hooks the
// map view gives the map database for unit kinds 28 and 29. The overlay is not built yet: no
// unit exists (size 0) and nothing is filled.
#pragma once

#include <cstdint>
#include <cstdio>

struct NavContext;

struct TrafficLevelEntry {
    int16_t threshold;
    int16_t styleId;
};

struct TmcOverlay {
    FILE* file; // the open traffic data file, null when none
    uint8_t header[232];
    void* roadGroups;
    void* index;
    uint16_t roadGroupsApart;
    uint8_t inlineBuffer[98304];
    void* linkRecords; // the traffic service's array
    int32_t linkRecordCount;
    void* cellIndex;
    int32_t cellIndexCount;
    int32_t levelCount;
    TrafficLevelEntry levels[8];
};

// 0: no traffic unit for the cell.
uint32_t TrafficUnitSize(NavContext* nav, uint32_t cellId);
// -1: nothing filled.
int32_t TrafficUnitFill(NavContext* nav, uint32_t cellId, uint8_t* buffer, uint32_t size,
                        uint32_t* written);
