// Guidance in step with the route and the car: RestartGuidance builds the ring, the manoeuvre
// table and the totals afresh; UpdateGuidanceAtPosition follows every new car position;
// RefreshGuidanceAfterSettings rebuilds the table after a settings change. The screens ask the
// public queries below and never read the context themselves.
#pragma once

#include "guidance/guidance_context.h"
#include "guidance/maneuver_info.h"

#include <cstdint>

struct NavContext;
struct PromptItem;

int32_t RestartGuidance(NavContext* nav);
int32_t UpdateGuidanceAtPosition(NavContext* nav);
int32_t RefreshGuidanceAfterSettings(NavContext* nav);

int32_t GetUpcomingManeuverCount(NavContext* nav);
// The slot's head with its time in whole seconds.
int32_t GetUpcomingManeuver(NavContext* nav, int16_t slot, ManeuverInfo* out);
int32_t GetFirstAnnounceableSlot(NavContext* nav, uint16_t* slot);
int32_t GetNextManeuverRecord(NavContext* nav, UpcomingManeuver** out);
// 0 nothing, 1 turn view, 2 sign picture, 4 junction picture, 5 turn view and a picture soon.
int32_t GetJunctionViewMode(NavContext* nav);
int32_t GetNextManeuverRoadInfo(NavContext* nav, ManeuverRoadInfo* out);
int32_t GetManeuverPictureIds(const UpcomingManeuver* m, uint32_t* a, uint32_t* b, uint32_t* c);
int32_t GetManeuverExitSide(const UpcomingManeuver* m, uint16_t* exit, uint16_t* side);
int32_t GetManeuverFacilityName(const UpcomingManeuver* m, int16_t which, int16_t size,
                                char16_t* out);
int32_t GetRouteCameraAhead(NavContext* nav, uint8_t out[OBJECT_RECORD_BYTES]);
int32_t ComposeGuidanceSentence(NavContext* nav, int32_t repeat, int32_t capacity,
                                PromptItem* items, int16_t* slotOut);
int32_t GetGuidancePointRingSpan(NavContext* nav, int16_t slot, uint16_t* first, uint16_t* last);
int32_t GetGuidancePointSteps(NavContext* nav, int16_t slot, int16_t* count, ManeuverInfo* out);
int32_t GetManeuverExitLink(NavContext* nav, int32_t slot, uint32_t* cell, uint32_t* link);
// Nothing calls these.
int32_t GetFirstRingPosition(NavContext* nav, uint32_t* section, uint32_t* record);
int32_t GetGuidancePointLink(NavContext* nav, int16_t slot, uint16_t which, uint32_t* cell,
                             uint32_t* link, uint32_t* direction);
int32_t GetBaseLinkText(const RouteLinkRecord* record, char16_t* out, int32_t size);
int32_t GuidanceStub();

// The precomputed-record stream is never attached: its readers answer -1.
int32_t ReadPrecomputedManeuver(NavContext* nav);
int32_t LoadPrecomputedManeuvers(NavContext* nav);
int32_t ApplyPrecomputedManeuvers(NavContext* nav);
int32_t SeekPrecomputedRecords(NavContext* nav);
