// The positioning engine's one record: allocated once by the memory planner (its size is
// PositioningContextSize), filled by InitPositioning and owned by the main thread. Each
// stage owns the fields it names; the sensor fields are shared with a sensor source and are
// touched only between LockPositioning and UnlockPositioning. Headings are mathematical
// degrees (0 east, 90 north), positions map units, times milliseconds.
#pragma once

#include <cstdint>
#include <cstdio>

// The sensor entry's dead-reckoning working set.
struct DeadReckonWork {
    double x;
    double y;
    int32_t speed; // metres per hour
    double heading;
    uint32_t lastTime; // record time of the previous advance
    int32_t advanced;  // 0 before the first advance
};

// A link of a positioning list: 1-based link index in the cell's layer-6 link table.
struct LinkSlot {
    int16_t link;
    uint8_t tag;       // along flag, or the direction preset of a matching round
    uint8_t direction; // 0 both ways, 1 one-way digitised, 2 one-way against, 3 closed
    uint32_t cell;
};
static_assert(sizeof(LinkSlot) == 8);

struct LinkPoint {
    int32_t x;
    int32_t y;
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
constexpr int32_t SENSOR_SAMPLE_BYTES = 28;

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

// The state of the fusion filter's routines. SetPositioningSource clears it whole.
struct FilterBlock {
    uint8_t sensorStateSaved[SENSOR_STATE_BYTES];
    uint8_t sensorStateBackup[SENSOR_STATE_BYTES];
    int32_t updateCount;
    int32_t outX; // output slots of the last accepted update
    int32_t outY;
    int32_t outSpeed; // metres per hour
    double outHeading;
};

struct PositioningContext {
    // Debug logs; closed (null) unless OpenPositioningLogs ran.
    std::FILE* logGps;
    std::FILE* logGyro;
    std::FILE* logLocate;

    // Track ring and matching frame.
    int32_t trackRingNewest;
    int32_t lastPieceIndex;
    int32_t resultIndex;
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
    uint32_t matchedCell;
    int32_t matchedSegment;
    int32_t matchedLinkClass; // -1 off road
    int32_t alongLinkDirection;
    int32_t routeMarker;
    int32_t trackWord;
    int32_t fixSpeed; // metres per hour
    int32_t fixTime;  // ms
    int32_t offRouteDistance;
    int32_t lostX;
    int32_t lostY;
    int32_t lostLink;
    int32_t lostSegment;
    uint32_t lostCell;
    int32_t refX; // reference point of the positioning modes
    int32_t refY;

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
    int32_t trackRingMarkA; // of the positioning mode
    int32_t trackRingMarkB;
    int32_t modeRingIndex;
    int32_t calibrationHeading;
    int32_t calibrationMark;
    int32_t calibrationWords[2];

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
    DeadReckonWork drWork;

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

    // Mode and services.
    int32_t positioningMode; // 1..5
    int32_t methodWord;      // which track-heading fit the mode step chose
    int32_t publishCount8;
    int32_t candidateChosen;
    int32_t chosenThisStep;
    int32_t slowFixCount;
    int32_t speedRing[SPEED_RING_SLOTS];
    int32_t speedRingNewest; // -1 empty
    uint8_t lastSample[SENSOR_SAMPLE_BYTES];
    uint8_t sampleWork[SENSOR_SAMPLE_BYTES];

    FilterBlock filter;

    // Flags and switches.
    uint32_t positioningFlags;
    uint16_t sensorStateValid;
    uint16_t filterReady; // the fusion filter is set up
    int32_t routeCursor;
    int32_t routeFollowEnabled;
    int32_t routeFollowActive;
    int32_t routeFollowReach;
    int32_t routeFollowStep;
    PositioningLockCallbacks lockCallbacks;
};
