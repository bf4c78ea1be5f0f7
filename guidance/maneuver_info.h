// The public head of one upcoming manoeuvre, as screens copy it from guidance, and the road
// facts of the next manoeuvre that the next-turn marker draws from. Raw records: the offsets are
// those guidance writes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t MANEUVER_ROAD_NAME_CHARS = 20;
constexpr int32_t MANEUVER_SIGN_TEXT_CHARS = 128;
constexpr uint32_t MANEUVER_SUBTYPE_MASK = 0x1FF;

struct ManeuverInfo {
    uint32_t type;        // 0..10; 11 an empty slot
    uint32_t subtypeWord; // bits 0..8 the subtype; bit 31 the sign flag
    uint16_t shown;       // the manoeuvre the displays show
    uint16_t valid;
    int32_t x, y;
    int32_t time; // seconds
    int32_t distance;
    int32_t distanceFromPrevious;
    uint32_t turnClass;
    char16_t roadName[MANEUVER_ROAD_NAME_CHARS];
    char16_t signText[MANEUVER_SIGN_TEXT_CHARS];
};
static_assert(offsetof(ManeuverInfo, shown) == 8);
static_assert(offsetof(ManeuverInfo, x) == 12);
static_assert(offsetof(ManeuverInfo, distance) == 24);
static_assert(offsetof(ManeuverInfo, roadName) == 36);
static_assert(sizeof(ManeuverInfo) == 332);

struct ManeuverRoadInfo {
    uint16_t node;
    uint16_t unused;
    uint32_t cellId;
    int32_t x, y;
    uint32_t linkId;
    uint16_t section;
    uint16_t recordIndex;
    int32_t reverseHeading; // 0..359
};
static_assert(offsetof(ManeuverRoadInfo, x) == 8);
static_assert(offsetof(ManeuverRoadInfo, reverseHeading) == 24);
