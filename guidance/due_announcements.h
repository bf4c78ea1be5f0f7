// Due announcements and the object look-ahead. On each voice step the entry of the announcement
// table whose window the car has entered is found and composed: its distance word, the
// manoeuvre's sentence and, when the next manoeuvre follows closely and its entry is chained,
// the linking word and that sentence. Each entry is spoken once. On each position the route
// ahead is searched for objects of the map's object layer (speed cameras); the nearest becomes
// the pseudo-manoeuvre of slot 4 with its own warning stages.
#pragma once

#include "guidance/guidance_context.h"
#include "guidance/voice/prompt_table.h"

#include <cstdint>

struct NavContext;
struct NearbyObject;

constexpr int32_t PROMPT_LINK = 152;    // "then", before a chained sentence
constexpr int32_t PROMPT_ADVANCE = 156; // after the early distance word of a manoeuvre
constexpr int32_t OBJECT_NONE_DISTANCE = 0x0FFFFFFF;

// The 92-byte object record guidance keeps and hands to the filter and camera callbacks: the
// camera head (type, x, y, attribute word, direction (-1 any), speed limit), the packed warning
// window that GetRouteCameraAhead writes, the object's name.
namespace object_record {
constexpr uint32_t kType = 0, kX = 4, kY = 8, kAttributes = 12, kDirection = 16, kLimit = 20,
                   kWindow = 24, kText = 28;
} // namespace object_record
void ObjectRecordFrom(const NearbyObject& object, uint8_t out[OBJECT_RECORD_BYTES]);
int32_t ObjectX(const uint8_t* record);
int32_t ObjectY(const uint8_t* record);
int32_t ObjectDirection(const uint8_t* record);

// Modes: 0 ordinary entries, 1 object entries (kind 2), 2 road-name change entries (kind 5).
// 0 nothing due, 1 one entry (first), 2 and a chained entry of the next manoeuvre (second).
int32_t FindDueEntry(NavContext* nav, int32_t slot, int32_t repeat, int32_t mode,
                     ManeuverEntry* first, ManeuverEntry* second);
// The items of what is due now; the spoken slot in slotOut (-1 none).
int32_t AnnounceNextManeuver(NavContext* nav, PromptItem* items, int32_t maxItems, int32_t repeat,
                             int32_t speedKmh, uint32_t itemKind, int32_t roadClass,
                             int16_t* slotOut);
// The route announcement, or the camera alert without a route.
int32_t ComposeAnnouncement(NavContext* nav, PromptItem* items, int32_t maxItems, int32_t repeat,
                            int16_t* slotOut);
// 0 slot 4 rebuilt or its object marked announced, 1 the passed object's square left, -1 else.
int32_t LookAheadRouteObjects(NavContext* nav);
// The limit below which the next manoeuvre follows the first in one announcement.
int32_t FollowOnDistanceLimit(const UpcomingManeuver& first, int32_t roadClass);
