// The guidance context: the one engine record of route guidance, allocated by the memory planner
// (GuidanceContextSize), prepared once by InitGuidanceContext and freed at shut-down. It holds the
// route-link ring, the seven manoeuvre slots, the car's last update, the object look-ahead's
// cache, the sentence state, the per-section arrays (one map-pool block owned here), the
// announcement table, the itinerary window, the settings and the callbacks, in that order.
// Every operation takes NavContext first and answers -1 for a null one.
#pragma once

#include "routeplan/road_services.h"
#include "guidance/maneuver_info.h"
#include "guidance/road_links.h"

#include <cstddef>
#include <cstdint>

struct NavContext;
struct PromptItem;

constexpr int32_t RING_SLOTS = 500;
constexpr int32_t RING_MIN_HISTORY = 32; // passed entries an append may not eat into
constexpr int32_t MANEUVER_SLOTS = 7;
constexpr int32_t MANEUVER_STEPS = 4;
constexpr int32_t GUIDANCE_SECTIONS = 11; // via points (10) + 1
constexpr int32_t OBJECT_RECORD_BYTES = 92;
constexpr int32_t LOOKAHEAD_OBJECTS = 100;
constexpr int32_t MANEUVER_ENTRIES = 32;
constexpr int32_t ITINERARY_ROWS = 25;

// Where one route section lies in the ring and on its end links.
struct SectionProgress {
    int32_t startX, startY; // where its part of the route begins (the car's point on its own)
    int32_t endX, endY;     // its end point projected on its last link
    uint16_t startShape;    // shape segment of the first link holding the start
    uint16_t endShape;      // of the last link holding the end
    // bits 0-14 ring index of its first entry, 15-29 of its last, 30-31 1 once its last link is
    // in the ring
    uint32_t ringSpan;
    int32_t startLength; // of its first ring entry, from the start point to the link's end
    int32_t endLength;   // of its last link, from its start to the end point
};

inline uint32_t SpanFirst(uint32_t span) {
    return span & 0x7FFFu;
}
inline uint32_t SpanLast(uint32_t span) {
    return (span >> 15) & 0x7FFFu;
}
inline uint32_t SpanState(uint32_t span) {
    return span >> 30;
}
inline uint32_t MakeSpan(uint32_t first, uint32_t last, uint32_t state) {
    return (first & 0x7FFFu) | (last & 0x7FFFu) << 15 | (state & 3u) << 30;
}

// The ring of the route's links from the car's link on, with the passed links behind it.
struct RouteLinkRing {
    RouteLinkEntry slots[RING_SLOTS];
    RouteLinkEntry* guard;   // oldest kept history entry
    RouteLinkEntry* first;   // the car's link
    RouteLinkEntry* write;   // the next append's slot
    uint32_t upcomingLength; // metres, over first .. write
    uint32_t upcomingTime;   // tenths of a second
    int16_t cursor;          // ring index where the next manoeuvre scan begins
    int16_t count;           // upcoming entries
    uint32_t untaken;        // metres of the record being expanded not yet in the ring
    uint32_t passedLength;   // dropped from the front since the last reset
    uint32_t passedTime;
    uint16_t sectionCount;
    SectionProgress* progress; // GUIDANCE_SECTIONS entries
};

// One step of a junction-picture manoeuvre: its head and a packed copy of its tail.
struct ManeuverStep {
    ManeuverInfo head;
    uint32_t detailCode;
    uint32_t pendingDistance;
    uint32_t pendingTime;
    uint32_t entryCell;
    uint16_t entryLink, entryDirection;
    uint32_t exitCell;
    uint16_t exitLink, exitDirection;
    uint32_t pointCell;
    uint16_t pointLink, pointDirection;
    int16_t entryIndex, exitIndex;
    uint16_t section;
    int16_t pointIndex;
    uint16_t ambiguity;
};

// One upcoming manoeuvre: the screens' head, then what guidance keeps about it.
struct UpcomingManeuver {
    ManeuverInfo info;
    uint32_t pictureCell, pictureKey, pictureItem, pictureWord; // junction pictures
    uint32_t entryCell;
    uint16_t entryLink, entryDirection;
    int16_t entryRingIndex; // ring index of a junction picture's entry link
    uint16_t forkSignCode;
    uint16_t exitCount;
    int16_t stepCount; // 0..4
    uint16_t signLink0;
    uint8_t signPart0;
    uint32_t signCell0;
    uint16_t signLink1;
    uint8_t signPart1;
    uint32_t signCell1;
    ManeuverStep steps[MANEUVER_STEPS];
    uint32_t detailCode;      // route points and facilities: 7
    uint32_t pendingDistance; // metres between the decision link and the manoeuvre proper
    uint32_t pendingTime;
    uint32_t entryLinkCell;
    uint16_t entryLinkId, entryLinkDirection, entryLinkIndex;
    uint32_t exitLinkCell;
    uint16_t exitLinkId, exitLinkDirection, exitLinkIndex;
    uint32_t pointLinkCell;
    uint16_t pointLinkId, pointLinkDirection;
    int16_t entryIndex; // ring index of the entry link
    int16_t exitIndex;
    uint16_t section;
    int16_t pointIndex;
    int16_t ambiguity;
};
static_assert(offsetof(UpcomingManeuver, info) == 0);

// One announcement of the announcement table.
struct ManeuverEntry {
    uint8_t slot;
    uint8_t chained;
    uint8_t skipped;
    int32_t trigger; // metres before the manoeuvre
    int32_t spoken;
    uint8_t done;
    uint8_t rangeIndex;
    uint8_t stageClass;
    uint8_t roadClass;
    uint32_t kind; // 0 stage, 1 pre-announcement, 2 object, 3 reminder, 4 no room, 5 name change
};

// The distance words: ranges of distances (lower bound exclusive, upper inclusive, in the
// table's unit) and the prompt that says each.
constexpr int32_t PROMPT_RANGE_SLOTS = 32;
struct PromptDistanceRange {
    int16_t lower;
    int16_t upper;
    uint32_t promptId;
};
struct PromptDistanceTable {
    int16_t unitCode; // 0 metres, 6 feet, 8 yards
    int16_t rangeCount;
    PromptDistanceRange ranges[PROMPT_RANGE_SLOTS];
};

// The announcement stages of one manoeuvre (a stage row has the same layout), nearest first.
constexpr int32_t STAGE_LIMIT = 8;
struct StagePlan {
    int16_t roadClass;
    int16_t count;
    int16_t rangeIndex[STAGE_LIMIT];
    uint8_t stageClass[STAGE_LIMIT];
    int16_t trigger[STAGE_LIMIT]; // metres: the announcement may start
    int16_t spoken[STAGE_LIMIT];  // metres: the announcement is late
};

// The object look-ahead's working words: the object ahead was announced, the car is passing it
// and has left its square; where and how wide the object set was last gathered (metres).
struct ObjectLookAhead {
    uint16_t announced;
    uint8_t passing;
    uint8_t left;
    int32_t gatherX, gatherY;
    int32_t gatherRadius;
};

// The simulated car (route_simulation.h).
struct SimulationState {
    uint32_t speedClass; // of the last step: 0..2 stepping, 3 jumping; 0xFFFFFFFF after a reset
    uint16_t link;
    uint8_t direction;
    uint32_t cell;
    int16_t section;
    int16_t position; // ring index (stepping) or record index (jumping)
    int16_t shape;
    int16_t savedHeading;
    int32_t savedX, savedY;
    uint32_t itineraryPosition;
    uint16_t outage;
    uint16_t rejoin;
};

// One row of the route's itinerary: the public payload (name .. turn class) that the screens copy,
// then where its stretch lies on the planned route.
struct ItineraryRow {
    uint8_t name[40];    // map text of the road entered (route points: their label)
    int32_t pointOrKind; // route points: -1 start, 0 destination, s via point; else subtype | kind
                         // << 16
    int32_t x, y;
    uint32_t time;     // destination: seconds when its distance was cut to what remains
    uint32_t distance; // metres from the itinerary's start
    uint32_t step;     // metres from the previous row
    uint32_t type;     // 7 route point, 0 turn, 4 onto the fast road or a ramp, 5 off it
    uint32_t turnClass;
};
static_assert(sizeof(ItineraryRow) == 72);
struct ItineraryItem {
    ItineraryRow row;
    uint32_t stretch;                // metres between the incoming road and the road entered
    int16_t firstSection, firstLink; // -1, -1 in the anchor
    int16_t nextSection, nextLink;   // where the following row's stretch begins
};
struct ItineraryIterator {
    uint32_t startRemaining; // metres from the start point to the end of the start link
    int32_t startX, startY;
    int16_t startSection, startLink;
    uint8_t open;
    uint8_t mode;       // 0 from the car, 1 from the route's start
    int16_t firstIndex; // row in slot 1
    int16_t lastSlot;   // slot of the newest row
    ItineraryItem slots[ITINERARY_ROWS];
};

// The settings block (EngineParams points at it).
struct GuidanceSettings {
    uint16_t lookAhead;    // id 4, metres
    uint8_t farStage;      // id 1, kilometres
    uint8_t closeDistance; // id 2, metres
    uint32_t flags;        // id 0 in bits 0-6, the flags by GUIDANCE_FLAG_BITS
};
static_assert(sizeof(GuidanceSettings) == 8);

// Callbacks of ids 300..302.
using ObjectFilterFn = int32_t (*)(const uint8_t* object);
using CameraAlertFn = int32_t (*)(const uint8_t* object, int32_t mode, PromptItem* items,
                                  int32_t capacity);
using RoadLabelFn = int32_t (*)(int32_t cell, int32_t link, char16_t* text, int32_t capacity);

struct GuidanceContext {
    RouteLinkRing ring;                     // 1
    UpcomingManeuver slots[MANEUVER_SLOTS]; // 2
    uint16_t lookAheadOverride;             // 3
    int8_t builtCount;                      // 4
    int8_t listedCount;
    uint32_t remainingDistance; // 5
    uint32_t remainingTime;
    char16_t roadName[20];  // 6, no terminator when full
    uint16_t restartMarker; // 7
    int16_t lastDirection;  // 8, -1 after a reset
    int32_t lastX, lastY;
    uint32_t dataHeaderWord; // 9
    uint8_t lookAheadObjects[LOOKAHEAD_OBJECTS][OBJECT_RECORD_BYTES];
    uint16_t lookAheadObjectCount;
    uint8_t objectAhead[OBJECT_RECORD_BYTES]; // 10
    int32_t objectDistance;                   // 0x0FFFFFFF none
    ObjectLookAhead objectWorking;
    // 11: the sentences' name texts (the third takes the second name of a first sentence that
    // a chained one follows) and the junction pictures' direction-sign texts, each with the
    // empty text that follows it
    char16_t sentenceNames[3][64];
    char16_t directionSigns[2][256];
    uint32_t announcementState;
    int8_t sentenceSelector;
    int8_t junctionFlag;
    uint32_t* sectionLength; // 12, GUIDANCE_SECTIONS each
    uint32_t* sectionTime;
    uint16_t rejoined; // 13
    SimulationState simulation;
    PromptDistanceTable promptTables[3]; // 14
    StagePlan stageRows[4];
    ManeuverEntry entries[MANEUVER_ENTRIES]; // 15
    int16_t entryCount;
    // A via point the car passed in one jump, its arrival not yet said: said on the next voice
    // step (pending 1).
    UpcomingManeuver passedPoint;
    uint8_t passedPointPending;
    ItineraryIterator itinerary; // 16
    void* streamFunctions[4];    // 17
    uint8_t* blob;
    uint32_t blobSize;
    uint32_t blobPosition;
    uint8_t* blobStart;
    void* stream;
    uint16_t blobHeader;
    uint32_t passedEntries;
    uint16_t progressWords[2];
    GuidanceSettings settings;          // 18
    RouteExpansionCache expansionCache; // 19, the road services' own
    ObjectFilterFn objectFilter;        // 20
    CameraAlertFn cameraAlert;
    RoadLabelFn roadLabel;
};

// Flag bits of GuidanceSettings.flags.
constexpr uint32_t GUIDANCE_SIMPLE_REFILL = 1u << 7; // id 5

uint32_t GuidanceContextSize();
int32_t InitGuidanceContext(NavContext* nav);
int32_t FreeGuidanceContext(NavContext* nav);
GuidanceSettings* GetGuidanceSettingsRecord(NavContext* nav);
int32_t SetGuidanceSetting(NavContext* nav, int32_t id, int32_t value);
int32_t SetGuidanceSetting(NavContext* nav, int32_t id, ObjectFilterFn value);
int32_t SetGuidanceSetting(NavContext* nav, int32_t id, CameraAlertFn value);
int32_t SetGuidanceSetting(NavContext* nav, int32_t id, RoadLabelFn value);
// Callbacks come back as their address.
int32_t GetGuidanceSetting(NavContext* nav, int32_t id, uint64_t* out);
int32_t GetGuidanceSetting(NavContext* nav, int32_t id, uint32_t* out);
// The kind of a layer-6 link: layout 0 the topology record's attrLow, 1 its kind.
int32_t GetRoadLinkKind(uint32_t cell, int32_t index, int32_t layout, uint32_t* out);
// Nothing calls these two.
int32_t ReinitNavigationEngines(NavContext* nav, uint32_t flags);
int32_t ReleaseGuidanceContext(NavContext* nav);

// The context of a NavContext, null when either is missing.
GuidanceContext* GuidanceOf(NavContext* nav);
// Setting reads for the engine.
uint32_t GuidanceLookAhead(const GuidanceContext* g);
uint32_t GuidanceCloseDistance(const GuidanceContext* g);
bool GuidanceFlag(const GuidanceContext* g, int32_t id);
