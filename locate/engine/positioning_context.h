// The positioning engine's one record: allocated once by the memory planner (its size is
// PositioningContextSize), filled by InitPositioning and owned by the main thread. Each
// stage owns the fields it names; the sensor fields are shared with a sensor source and are
// touched only between LockPositioning and UnlockPositioning. Headings are mathematical
// degrees (0 east, 90 north), positions map units, times milliseconds.
#pragma once

#include "locate/engine/matrix.h"
#include "mapdb/road_records.h"

#include <cstdint>
#include <cstdio>

// A dead-reckoned pose: the sensor entry's working set, or the pose that bridges GPS glitches.
struct DeadReckonPose {
    int32_t x;
    int32_t y;
    int32_t speed; // metres per hour
    double heading;
    uint32_t lastClock; // fix clock (hhmmss x 1,000 + ms) of the previous advance
    int32_t advanced;   // 0 before the first advance
};

// A link of a positioning list: the map database's LinkRef, 1-based link index in the cell's
// layer-6 link table. Its direction byte is the list's tag (an along flag, or the direction
// preset of a matching round); its code byte the link's direction code (0 both ways, 1
// one-way digitised, 2 one-way against, 3 closed).
using LinkSlot = LinkRef;

struct LinkPoint {
    int32_t x;
    int32_t y;
};

constexpr int32_t LINK_NAME_BYTES = 38;

// One road link read for positioning (road_links.h reads it).
struct PositionLinkRecord {
    uint32_t cell;
    uint16_t link;
    int16_t linkLevel2; // counterpart at road level 2
    int16_t word12;
    int16_t word14;
    int16_t startNode;
    int16_t endNode;
    int16_t pointCount; // decoded when points were asked with a count, else as stored
    uint32_t attributes;
    uint32_t sideValue; // 19 bits
    int32_t x0, y0;     // bounding box
    int32_t x1, y1;
    LinkPoint* points; // the caller's buffer, or null
    uint8_t name[LINK_NAME_BYTES];
};

struct PositioningLockCallbacks {
    void* handle;
    int32_t (*lock)(void* handle);
    int32_t (*unlock)(void* handle);
};

constexpr int32_t NEAR_LINK_SLOTS = 100;
constexpr int32_t LINK_SHAPE_POINTS = 128;
constexpr int32_t SPEED_RING_SLOTS = 5;
constexpr int32_t SENSOR_STATE_BYTES = 3296;

// positioningFlags bits.
constexpr uint32_t POS_FLAG_FUSION_AVAILABLE = 1u << 0;
constexpr uint32_t POS_FLAG_FILTER_UPDATED = 1u << 1;
constexpr uint32_t POS_FLAG_SENSOR_STARTED = 1u << 2; // the sensor entry's working set is live
constexpr uint32_t POS_FLAG_SENSOR_RESTART = 1u << 3;
constexpr uint32_t POS_FLAGS_GPS_IN_USE = 3u << 4;
constexpr uint32_t POS_FLAG_SECOND_SOURCE = 1u << 6;
constexpr uint32_t POS_FLAGS_DEFAULT = 0x1E030; // GPS in use, 60 in the filter counter

// Matching states.
constexpr int32_t MATCH_LOST = 0;
constexpr int32_t MATCH_AT_JUNCTION = 1;
constexpr int32_t MATCH_ACQUIRING = 4; // off road, looking for one
constexpr int32_t MATCH_ON_ROAD = 8;
constexpr int32_t MATCH_CANDIDATE = 12;

// positioningFlags: the noise code (bits 7-10) and the filters' consistency counter (11-18),
// cleared with bits 19-26 by every model build.
constexpr uint32_t POS_FLAGS_NOISE_CODE = 0xFu << 7;
constexpr int32_t POS_COUNTER_SHIFT = 11;
constexpr uint32_t POS_FLAGS_COUNTER = 0xFFu << POS_COUNTER_SHIFT;
constexpr uint32_t POS_FLAGS_COUNTER_WIDE = 0xFFFFu << POS_COUNTER_SHIFT;

// One Kalman filter over [x, vx, ax, y, vy, ay] in map units and seconds.
struct FusionFilter {
    Matrix6 x;
    Matrix6 P;
    Matrix6 Pp; // predicted covariance; the linear filter keeps its lower Cholesky factor here
    Matrix6 K;
    Matrix6 PhiCov;   // transition of the covariance (first-order manoeuvre form)
    Matrix6 PhiState; // transition of the state (constant acceleration)
    Matrix6 H;
    Matrix6 Q;
    Matrix6 Q0; // process-noise shape for the current time step
    Matrix6 R;
    Matrix6 Pzz;
    double alpha;      // process-noise factor
    double noiseScale; // measurement-noise factor
    uint32_t stepCount;
};

constexpr int32_t SENSOR_HISTORY_SLOTS = 30;

struct SensorHistoryEntry {
    double turn; // degrees since the previous fix
    uint16_t pulses;
    uint16_t heading; // whole degrees
    int32_t x;
    int32_t y;
};

// Oldest first; mark: the first entry the turn checks have not looked at.
struct SensorHistory {
    SensorHistoryEntry entries[SENSOR_HISTORY_SLOTS];
    int16_t count;
    int16_t mark;
};

// The filters of the fusion step; SetPositioningSource and InitPositioning clear it whole.
struct FusionState {
    FusionFilter linear;    // GPS position and velocity
    FusionFilter unscented; // heading and travelled distance
    FusionFilter backup;    // the state last used for output, or the seeded unscented record
    Matrix6 sigmaPoints[13];
    Matrix6 sigmaMeasurements[13];
    double lambda;
    double weightMean0;
    double weightMean;
    double weightCov0;
    double weightCov;
    double referenceHeading; // degrees the unscented measurement is taken against
    uint32_t sigmaCount;
    Matrix6 fusedState;
    Matrix6 fusedCov;
    Matrix6 fusedNoise;
    int32_t outX;
    int32_t outY;
    int32_t outSpeed; // metres per hour
    double outHeading;
    SensorHistory history;
    double shareLinear;
    double shareUnscented;
    double fusionDt; // seconds the linear filter's models were built for
    double stepUnscented;
};

struct FilterBlock {
    FusionState fusion;
    uint8_t sensorStateSaved[SENSOR_STATE_BYTES];
    uint8_t sensorStateBackup[SENSOR_STATE_BYTES];
};

// Track rings: the last 100 points of each source, index = counter mod 100.
constexpr int32_t TRACK_RING_SLOTS = 100;
constexpr int32_t TRACK_SEGMENT_SLOTS = 10;

struct GpsTrackEntry {
    int32_t x;
    int32_t y;
    int32_t clock; // fix clock
    int32_t speed; // metres per hour
    int32_t heading;
};

struct SensorTrackEntry {
    int32_t x;
    int32_t y;
    uint32_t time;  // hhmmss
    uint32_t speed; // 1/3,600 knot
    int32_t heading;
};

// A straight piece of a track; first index -1: none started.
struct TrackSegment {
    int16_t first;
    int16_t last;
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
    int32_t heading;
};

// The fit that runs while matching follows a road.
struct FollowFit {
    double sums[5]; // Sx, Sy, Sxx, Syy, Sxy in thousands of map units
    int32_t count;
    int16_t first;
    int16_t last;
    int32_t startX;
    int32_t startY;
    int32_t newestX;
    int32_t newestY;
    int32_t heading;
};

struct TrackLineFit {
    double sums[5]; // of the current piece, relative to the ring's origin, x 0.001
    double lastTerms[5];
    int32_t piecePointCount;
    TrackSegment currentSegment;
    FollowFit follow;
};

struct TrackSegmentRing {
    TrackSegment entries[TRACK_SEGMENT_SLOTS];
    int16_t counter; // -1 empty
};

// A ring's origin: its first point, kept while the ring wraps.
struct TrackOrigin {
    int32_t x;
    int32_t y;
};

// The last fix a positioning mode stored; stored 0: none (a fix at 00:00:00 has clock 0).
struct LastSample {
    int32_t x;
    int32_t y;
    uint32_t clock;
    int32_t odometer;
    int32_t gyro;
    int32_t stored;
};

constexpr int32_t CALIBRATION_SLOTS = 100;

struct CalibrationSample {
    int32_t x;
    int32_t y;
    int32_t clock;
    int32_t pulses;
    int32_t gyro;
    int32_t speed; // metres per hour
    int32_t heading;
};

// Map matching: straight pieces of the links near the car, the scored results of a round,
// the junction being passed, the links that continue the car's road, the continuity paths
// from the last sure road and the history of the choice at an ambiguous junction.
constexpr int32_t PIECE_SLOTS = 100;
constexpr int32_t RESULT_SLOTS = 50;
constexpr int32_t JUNCTION_SLOTS = 20;
constexpr int32_t BRANCH_LINK_SLOTS = 100;
constexpr int32_t CONNECTED_LINK_SLOTS = 100;
constexpr int32_t PATH_SLOTS = 50;
constexpr int32_t PATH_LINK_SLOTS = 20;
constexpr int32_t PATH_STACK_SLOTS = 50;
constexpr int32_t ORIGIN_SLOTS = 3;
constexpr int32_t LINK_HISTORY_SLOTS = 50;
constexpr int32_t HISTORY_PREDECESSOR_SLOTS = 10;

// An almost straight run of one link's shape points.
struct LinkPiece {
    int16_t heading; // digitised direction, whole degrees; -1 none computed
    int16_t slot;    // in nearLinks
    int16_t firstPoint;
    int16_t lastPoint;
    int32_t x0, y0;
    int32_t x1, y1;
};

// One scored piece of a matching round.
struct MatchResult {
    int16_t piece;
    int16_t headingDiff; // 0..180 in the chosen direction
    int32_t footX, footY;
    int16_t segment;
    int16_t projectionKind; // 1 at the segment's first point, 2 at its last, 3 inside
    double distance;
    double score;
    int16_t direction;  // 1 along the digitised direction, 0 against it
    int16_t routeSide;  // 1 on the route its way, 0 on it the other way, -1 not on it
    int16_t routeIndex; // record over all legs, -1 none
};

struct JunctionBranch {
    uint16_t link;
    uint8_t along; // 1 digitised direction, 0 against, 2 both (merged)
    uint8_t directionCode;
    uint32_t cell;
    uint16_t side; // 0 straight, 1 left, 2 right, 65535 second-level branch
};

// The node and point from which the continuity of the car's road is judged.
struct ContinuityOrigin {
    int16_t node;
    int32_t x;
    int32_t y;
    uint32_t cell;
};

struct OriginEntry {
    int16_t node;
    int16_t trackIndex; // trackRingNewest when it was taken
    uint32_t linkWord;  // currentLink's link index, its tag and code bytes above
    int32_t x;
    int32_t y;
    uint32_t cell;
};

struct PathLink {
    uint32_t cell;
    uint16_t link;
    int16_t startNode;
    int16_t endNode;
    int16_t pointCount;
    uint8_t directionCode;
    uint8_t traversal; // 0 along the digitised direction, 1 against it
    LinkPoint points[LINK_SHAPE_POINTS];
    int32_t length; // of the kept points, map units
};

struct ContinuityPath {
    int32_t linkCount;
    PathLink links[PATH_LINK_SLOTS];
};

struct PathSearchState {
    uint16_t link;
    int16_t entryNode;
    uint32_t cell;
    int32_t x, y; // where it was entered
    int16_t exitNode;
    int16_t traversal;
    uint32_t exitCell;
    int32_t exitX, exitY;
    // The path the link was appended to: another path may end on the same link in the same
    // sense, reached another way and longer, and must not be the one that goes on.
    int32_t path;
};

struct HistoryPredecessor {
    uint32_t cell;
    uint16_t link;
    int16_t hits;
};

struct LinkHistoryRecord {
    uint32_t cell;
    uint16_t link;
    uint16_t hits;
    HistoryPredecessor predecessors[HISTORY_PREDECESSOR_SLOTS]; // oldest first
    int16_t predecessorCount;
    int16_t chainLength;
};

// Whether a matched link and its level-2 counterpart start at one node (the flag word's bit 31),
// kept for the link last published: the answer traces the level-2 link's chain of base links,
// which cost a third of a step, and changes only with the link.
struct Level2SenseMemo {
    uint32_t cell;
    int32_t link;
    uint32_t level2Cell;
    int32_t level2Link;
    int32_t joined;
    int32_t valid;
};

// The speed ring's entry: a matched point, its fix clock and the speed over the ring then.
struct SpeedRingEntry {
    int32_t x;
    int32_t y;
    int32_t time;  // fix clock
    int32_t speed; // metres per hour
};

// Taken when a matching result is adopted.
struct MatchSnapshot {
    int32_t trackIndexGps;  // the GPS ring's counter
    int32_t trackIndexDr;   // the dead-reckoned ring's
    int32_t trackIndexMode; // the sensor ring's
    int32_t result;
    int32_t x;
    int32_t y;
};

// A road offered to the driver when roads run close together.
constexpr int32_t ROAD_CHOICE_SLOTS = 5;
struct RoadChoice {
    PositionLinkRecord record;
    double distance; // from the car; 0 for the current road put at the front
    int32_t result;  // its stored MatchResult, -1 for the current road put at the front
    int32_t footX;
    int32_t footY;
};

// Where route following stands on the planned route.
struct RouteCursor {
    uint16_t link;      // 65535 none
    uint16_t direction; // 1 the link is driven in its digitised direction
    uint16_t directionCode;
    uint16_t lastInSection;
    uint16_t section;
    uint16_t record;
    uint32_t cell; // 0xFFFFFFFF none
};

// The chain of links the car has really driven through, oldest first.
constexpr int32_t DRIVEN_LINK_SLOTS = 5;
struct HistoryLink {
    uint32_t cellId;
    uint16_t linkIndex;
    uint8_t travelDirection; // 1 entered at the start node, 0 at the end node
    uint8_t linkDirection;   // the link's direction code
    uint16_t startNode;
    uint16_t endNode;
    int32_t x0, y0; // first shape point
    int32_t x1, y1; // last shape point
};

struct MatchedLinkHistory {
    HistoryLink entries[DRIVEN_LINK_SLOTS];
    int16_t count;
};

// Re-matching along the recent track: the raw paths clipped to the track's box, and the
// places on them where the track's shape fits.
constexpr int32_t REMATCH_CANDIDATE_SLOTS = 50;
struct RematchCandidate {
    uint32_t linkWord; // link index, the reversed flag in bits 16-23, direction code in 24-31
    uint32_t cell;
    int32_t x;
    int32_t y;
    double score; // smaller fits better
    double distance;
    int16_t heading;
};

struct RematchBlock {
    ContinuityPath clipped[PATH_SLOTS];
    int16_t clippedCount;
    RematchCandidate candidates[REMATCH_CANDIDATE_SLOTS];
    int16_t candidateCount;
};

// The link and sense of the last adoption while following a road.
struct TrackedLink {
    uint32_t cell;
    uint32_t link;
    int16_t direction;
};

struct MatchingBlock {
    LinkPiece pieces[PIECE_SLOTS];     // lastPieceIndex counts them
    MatchResult results[RESULT_SLOTS]; // lastResultIndex counts them
    int16_t fallbackResult;
    int16_t historyReset;
    int16_t originValid;
    int16_t continuityLink;
    uint32_t continuityCell;

    // The junction the car enters.
    uint16_t entryNode;
    int32_t entryX;
    int32_t entryY;
    uint32_t entryCell;
    int32_t entryNearEnd;
    JunctionBranch junction[JUNCTION_SLOTS];
    int32_t junctionCount;
    LinkSlot branchLinks[BRANCH_LINK_SLOTS];
    int32_t branchLinkCount;

    LinkSlot connectedLinks[CONNECTED_LINK_SLOTS];
    int32_t connectedCount;

    ContinuityOrigin continuityOrigin;
    OriginEntry originHistory[ORIGIN_SLOTS];
    int32_t originCount;
    ContinuityPath paths[PATH_SLOTS];
    int32_t pathCount;
    PathSearchState pathStack[PATH_STACK_SLOTS];
    int32_t pathStackCount;
    ContinuityPath pathWork; // the search's copy of a path before a fork

    LinkHistoryRecord linkHistory[LINK_HISTORY_SLOTS];
    int32_t linkHistoryCount;

    TrackedLink lastTracked;
    MatchSnapshot snapshot;
    RoadChoice roadChoices[ROAD_CHOICE_SLOTS];
    int16_t roadChoiceCount;
    MatchedLinkHistory driven;
    RematchBlock rematch;
};

struct PositioningContext {
    // Debug logs; closed (null) unless OpenPositioningLogs ran.
    std::FILE* logGps;
    std::FILE* logGyro;
    std::FILE* logLocate;

    // Track ring and matching frame.
    int32_t trackRingNewest;
    int32_t lastPieceIndex;
    int32_t lastResultIndex; // results of the last matching round, -1 none
    int32_t snapshotIndex;
    int32_t historyIndex;
    uint32_t preferredCell;
    uint16_t preferredLink;
    int16_t junctionMode;
    int32_t minContinuity;
    int32_t continuityCount;
    int32_t presetLinkCount;
    int32_t failedRounds;
    int32_t waitRounds;
    int32_t roundsToConfirm;
    int32_t matchState;
    int32_t fusionStarted; // matching has started
    int32_t matchQuality;  // 16, 32, 48 or 0
    int32_t trackedSteps;
    int32_t matchedX;
    int32_t matchedY;
    int32_t matchedHeading;
    int32_t matchedLink; // -1 none
    int32_t matchedLinkLevel2;
    uint32_t matchedCell;
    int32_t matchedSegment;
    int32_t matchedLinkClass; // -1 off road
    int32_t alongLinkDirection;
    int32_t routeMarker;
    int32_t trackWord;
    int32_t fixSpeed;        // metres per hour
    int32_t fixTime;         // ms
    uint32_t matchedClock;   // fix clock of the step that last placed the matched point
    int16_t matchedThisStep; // the matched point was placed by the running step
    double offRouteDistance; // map units driven off the planned route
    int32_t lostX;
    int32_t lostY;
    int32_t lostLink;
    int32_t lostSegment;
    uint32_t lostCell;
    LinkPoint lastPosition; // carried from fix to fix by the positioning modes

    // Calibration.
    int32_t pulseFactor; // odometer distance per pulse, thousandths of a map unit
    int32_t odometerPresent;
    int32_t intakeMode;

    // Tuning block.
    int16_t segmentTolerance; // degrees between two successive track-heading fits
    int16_t pieceAngleStep;
    int16_t trackDeviation;
    int16_t snapshotDeviation;
    int16_t searchRadius;
    int16_t holdRadius;
    int16_t headingLimit;
    int16_t tuning5;
    int16_t nearEndRadius;
    int16_t entryDistance;
    int16_t maxMatchDistance;
    int16_t jumpHeadingTolerance;
    int32_t tuning500;
    int16_t tuning3000;
    int16_t tuning30;
    int16_t tuning15;
    int16_t tuning160;
    int16_t maxUnitsPerSecond;
    int16_t odometerStepLimit;
    double gyroOffset;
    double gyroScale;
    double scoreThreshold;
    double scoreMargin;
    int32_t candidateWidth[2];
    int16_t searchRadiusReset;
    int16_t maxMatchDistanceReset;
    int16_t wideMatchDistance;
    int32_t minAcceptSpeed; // the mode parameter
    double headingWeight;
    double distanceWeight;
    double thirdWeight;
    int32_t sensorRingNewest;       // counter of the sensor track ring
    int32_t deadReckonedRingNewest; // counter of the dead-reckoned ring
    int32_t calibrationHeading;
    int32_t calibrationMark;
    int32_t calibrationWords[2];

    // Track rings and their straight-piece fits.
    GpsTrackEntry gpsTrack[TRACK_RING_SLOTS];
    SensorTrackEntry sensorTrack[TRACK_RING_SLOTS];
    LinkPoint deadReckonedTrack[TRACK_RING_SLOTS];
    TrackOrigin gpsOrigin; // the GPS ring's trackOrigin
    TrackOrigin sensorOrigin;
    TrackOrigin deadReckonedOrigin;
    TrackLineFit gpsFit;
    TrackLineFit sensorFit;
    TrackLineFit deadReckonedFit;
    TrackSegmentRing gpsSegments;
    TrackSegmentRing sensorSegments;
    TrackSegmentRing deadReckonedSegments;

    // Positioning modes.
    int16_t trackHeading;   // whole degrees
    double headingEstimate; // integrated heading, degrees
    int32_t fixQuality;     // GPS weight class for matching: 0 normal, 1 few satellites, 3 slow
    int16_t goodFixRun;     // consecutive plausible GPS fixes, 0..3
    int16_t jumpFreeRun;    // fixes without a jump, capped at 3
    double stepDistance;    // newest GPS track point to the fix, map units
    double odometerStepDistance;
    int16_t repeatedFix; // the fix time equals the previous step's
    uint32_t previousUtcTime;
    int32_t previousUtcSeen;
    int32_t fixGapSeconds; // since the previous fix the step saw; 0 for the first
    int16_t refusedFixRun; // fixes refused in a row as thrown aside while the run held
    LastSample lastFix;
    LastSample lastFixWork; // the step's copy

    // Calibration from GPS.
    CalibrationSample calibrationSamples[CALIBRATION_SLOTS];
    int32_t calibrationSampleCount;
    double gyroZeroSum;
    int32_t gyroZeroCount;
    uint8_t gyroStandstill;
    uint8_t gyroFreshRequest;
    uint8_t gyroTurnActive;
    int32_t gyroTurnStartHeading;
    double gyroTurnIntegral;

    // The fusion step's own state (kept across fusion resets).
    uint32_t lastFusionTime; // stepFixTime of the previous fusion step
    int16_t filterWarmup;    // moving fixes counted before the filter starts
    int16_t glitchHolds;     // bridged poor fixes in a row, 0..3
    double lastMoveSpeed;    // map units per second of the last plausible speed
    uint16_t lostWhileSlow;
    int16_t unscentedSeeded;
    int32_t bridging;          // the last fix was bridged
    LinkPoint unbridgedFix;    // the last fix that left the fusion step unbridged
    double unbridgedCourse;    // its mathematical course
    uint32_t unbridgedClock;   // its fix clock
    DeadReckonPose bridgePose; // where a run of bridges has got to
    int16_t turnReference;     // heading of the previous fix with 4 satellites, -1 none
    int16_t turnCountdown;

    // Link lists.
    LinkSlot nearLinks[NEAR_LINK_SLOTS];
    int32_t nearLinkCount;
    LinkSlot currentLink;
    LinkPoint linkShape[LINK_SHAPE_POINTS];
    int32_t linkShapeCount;

    // Step position.
    int32_t unitsPerMetreX;
    int32_t unitsPerMetreY;
    uint32_t stepFixTime;
    int32_t stepX;
    int32_t stepY;
    double stepHeading;
    int32_t gpsValid;
    int32_t stepSpeed; // metres per hour of the fix

    // Sensor state (shared with a sensor source).
    int32_t drX;
    int32_t drY;
    uint32_t sensorTime;
    int32_t odometerAcc;
    int32_t gyroAcc;
    int32_t drSpeed;
    double drHeading;
    int16_t sensorStatus;
    uint8_t sensorState[SENSOR_STATE_BYTES];
    DeadReckonPose drWork;

    // Snapshot for the step.
    int32_t snapX;
    int32_t snapY;
    int32_t snapSpeed;
    double snapHeading;
    int16_t snapStatus;
    uint32_t snapSensorTime;
    double sideGyroOffset;
    double sideGyroScale;
    int32_t sidePulseFactor;
    // What the sensor entry starts its working set from, copied at the end of every step.
    int32_t sideMatchedX;
    int32_t sideMatchedY;
    int32_t sideMatchedHeading;
    int32_t sideOutX;
    int32_t sideOutY;
    double sideOutHeading;
    int32_t sideFilterUpdated; // flag bit 1 was set
    int32_t sideOnRoad;        // matched to a road, not at a junction
    int32_t sideFusionAvailable;
    int32_t sideUnitsPerMetre; // mean of the two axes
    uint32_t sensorEntryFlags; // the sensor entry's bits 2-3, kept on its side

    // Mode and services.
    int32_t positioningMode; // 1..5
    int32_t trackSource;     // ring of the heading fit: 1 GPS, 4 sensor, 5 dead-reckoned
    int32_t publishCount8;
    Level2SenseMemo level2Sense;
    int32_t candidateChosen;
    int32_t chosenThisStep;
    int32_t slowFixCount;
    SpeedRingEntry speedRing[SPEED_RING_SLOTS];
    int32_t speedRingNewest; // -1 empty
    int32_t speedRingCount;

    FilterBlock filter;

    // Flags and switches.
    uint32_t positioningFlags;
    uint16_t sensorStateValid;
    uint16_t filterReady; // the fusion filter is set up
    RouteCursor routeCursor;
    int16_t followSection;
    int16_t followLinkInSection;
    int16_t followPoint;
    int16_t routeFollowFixes;
    int32_t routeFollowEnabled;
    int32_t routeFollowActive;
    int32_t routeFollowReach;
    int32_t routeFollowStep;
    PositioningLockCallbacks lockCallbacks;

    MatchingBlock match;
};
