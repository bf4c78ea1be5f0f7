// The announcement table: when each upcoming manoeuvre is spoken and with which distance word.
// Every manoeuvre gets a short plan of stages (2 km, 1 km, 500 m, ..., at the manoeuvre) by its
// road class and type; the stages become entries of one shared table ordered by where the car
// reaches them, and the entries' windows are kept apart so that two announcements never compete.
// What falls due and what is said is due_announcements.h.
#pragma once

#include "guidance/guidance_context.h"

#include <cstdint>

struct NavContext;

constexpr int32_t PROMPT_FAR_DISTANCE = 184; // said in place of a distance beyond 2,300 m
constexpr int32_t PROMPT_AT_MANOEUVRE = 131;

// Stage classes.
constexpr uint8_t STAGE_NEAR = 0, STAGE_MIDDLE = 1, STAGE_FAR = 2, STAGE_FINAL = 3,
                  STAGE_LONG_RANGE = 4, STAGE_PRE = 5, STAGE_SHORT = 6;
// Entry kinds; 2, 3 and 5 are object entries, which survive the renumbering of manoeuvres.
constexpr uint32_t ENTRY_STAGE = 0, ENTRY_PRE = 1, ENTRY_OBJECT = 2, ENTRY_REMINDER = 3,
                   ENTRY_AT_ONCE = 4, ENTRY_NAME_CHANGE = 5;

int32_t InitPromptTables(NavContext* nav);
// The prompt of a distance in metres (-1 none) and its range index.
int32_t DistanceToPromptId(NavContext* nav, int32_t distance, int32_t* rangeIndex);
int32_t BuildStagePlan(NavContext* nav, int32_t roadClass, int32_t speedClass, uint32_t type,
                       uint32_t subtype, StagePlan* out);
int32_t BuildManeuverEntries(NavContext* nav, int32_t slot, int32_t roadClass);
// The new count (unchanged when refused).
int32_t InsertManeuverEntry(NavContext* nav, const ManeuverEntry& entry);
void ApplyStageSwitches(NavContext* nav);
void ResolveStageOverlaps(NavContext* nav);

int32_t GetManeuverEntries(NavContext* nav, ManeuverEntry** table, int16_t* count);
int32_t SetManeuverEntryCount(NavContext* nav, int16_t count);
void ClearManeuverEntries(NavContext* nav);
void RemoveSlotEntries(NavContext* nav, int32_t slot);
void RemovePassedSlotEntries(NavContext* nav, int32_t slot);
void DropPassedEntries(NavContext* nav, int32_t slot);
// The done mark of the slot's first entry of that class; 1 when there is none.
int32_t IsStageDone(NavContext* nav, int32_t slot, int32_t stageClass);

int32_t CameraStageGap(int32_t roadClass, int32_t stageClass);
int32_t ChainDistanceLimit(int32_t roadClass);
// Metres travelled while a prompt starts, from km/h.
int32_t SpeedLookAhead(int32_t speedKmh);
int32_t RoadClassMargin(int32_t speedClass);
bool IsCameraManeuver(const UpcomingManeuver& m);
// There is room for a stage of that trigger before `distance`: its range starts at 100 or more
// and 200 above the stage's (or the stage's starts at 0).
bool HasRoomBeforeStage(NavContext* nav, int32_t roadClass, int32_t distance, int32_t trigger);
bool MayChainManeuver(const UpcomingManeuver& m);
// The start (D - trigger) and end (D - spoken) of an entry's window, D its manoeuvre's distance.
int32_t EntryStart(const GuidanceContext* g, const ManeuverEntry& e);
int32_t EntryEnd(const GuidanceContext* g, const ManeuverEntry& e);
bool IsObjectEntry(const ManeuverEntry& e);
// The entry is the destination's final stage.
bool IsDestinationFinal(const GuidanceContext* g, const ManeuverEntry& e);

// Nothing calls these two.
int32_t StagePromptForDistance(NavContext* nav, int32_t roadClass, int32_t distance,
                               int32_t speedKmh);
int32_t FarRangeStart(NavContext* nav);
