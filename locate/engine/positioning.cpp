/*
 * Turns each GPS fix, together with the odometer and gyro sums gathered since the last one, into a
 * published car position. A step takes the sensor side's values under the lock, works unlocked
 * through route following or fusion, positioning mode and road matching, then hands its results
 * back under the lock. The sensor entry may run on another thread, so it starts from copies left
 * by the step and adds to accumulators that the step empties. Initialisation must come first, then
 * the start position, because initialising clears the whole context.
 */
#include "locate/engine/positioning.h"

#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/engine/fusion_filter.h"
#include "locate/engine/fusion_pose.h"
#include "locate/engine/fusion_step.h"
#include "locate/engine/connected_links.h"
#include "locate/engine/match_states.h"
#include "locate/engine/matched_track.h"
#include "locate/engine/road_choice.h"
#include "locate/engine/route_follow.h"
#include "locate/match/driven_links.h"
#include "locate/match/match_round.h"
#include "locate/engine/matching_start.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning_modes.h"
#include "locate/engine/track_rings.h"
#include "locate/engine/road_links.h"
#include "mapdb/road_records.h"
#include "port/win_time.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Seconds without a fix after which matching starts again from the next one.
constexpr int32_t GAP_RESTART_SECONDS = 3;

// Falls back to the global state, so the result is not null even for a null nav.
VehicleState* Vehicle(NavContext* nav) {
    return nav != nullptr && nav->vehicle != nullptr ? nav->vehicle : &g_VehicleState;
}

// Decides whether fusion may use the sensors in this step. Without pulses, without a ready filter
// or while acquiring a road, the fusion flag keeps its earlier value. Runs under the caller's
// lock, after the accumulated pulses were moved into the fix.
void CheckSensorData(PositioningContext* ctx, const GpsFix* fix) {
    ctx->odometerPresent = ctx->pulseFactor != 0 ? 1 : 0;
    if (ctx->odometerPresent == 0 || fix->odometerPulses == 0 || ctx->filterReady == 0 ||
        ctx->matchState == MATCH_ACQUIRING)
        return;
    // The fix carries hhmmss; times 1,000 it becomes a fix clock, the form sensor records already
    // use.
    ctx->stepFixTime = fix->utcTime * 1000u;
    if (OdometerDistance(fix->odometerPulses, ctx->pulseFactor) <= 0.0)
        ctx->positioningFlags &= ~POS_FLAG_FUSION_AVAILABLE;
    else if (ctx->sensorStateValid == 1)
        ctx->positioningFlags |= POS_FLAG_FUSION_AVAILABLE;
}

// The locate log (when open): "fix-time-ms x y heading speed-m/h" of each published position.
void LogPublishedPosition(PositioningContext* ctx) {
    if (ctx->logLocate == nullptr) return;
    // Five numbers of at most 11 characters, four spaces and the terminator need 60 bytes.
    char line[96];
    std::snprintf(line, sizeof line, "%d %d %d %d %d", ctx->fixTime, ctx->matchedX, ctx->matchedY,
                  ctx->matchedHeading, ctx->fixSpeed);
    AppendLogLine(ctx->logLocate, line);
}

// Under the lock: what the sensor entry reads of the step, so that it never reads the main
// thread's fields while a step runs.
void CopySensorSide(PositioningContext* ctx) {
    ctx->sidePulseFactor = ctx->pulseFactor;
    ctx->sideGyroOffset = ctx->gyroOffset;
    ctx->sideGyroScale = ctx->gyroScale;
    ctx->sideMatchedX = ctx->matchedX;
    ctx->sideMatchedY = ctx->matchedY;
    ctx->sideMatchedHeading = ctx->matchedHeading;
    ctx->sideOutX = ctx->filter.fusion.outX;
    ctx->sideOutY = ctx->filter.fusion.outY;
    ctx->sideOutHeading = ctx->filter.fusion.outHeading;
    ctx->sideFilterUpdated = (ctx->positioningFlags & POS_FLAG_FILTER_UPDATED) != 0 ? 1 : 0;
    // Being on a road at a junction does not count, so the sensor entry may then start from the
    // fused output instead of the matched point.
    ctx->sideOnRoad = ctx->matchState == MATCH_ON_ROAD && ctx->junctionMode == 0 ? 1 : 0;
    ctx->sideFusionAvailable = (ctx->positioningFlags & POS_FLAG_FUSION_AVAILABLE) != 0 ? 1 : 0;
    ctx->sideUnitsPerMetre = (ctx->unitsPerMetreX + ctx->unitsPerMetreY) / 2;
}

// Runs one matching round for the current state. The called stages may change matchState
// themselves, so it is read again after them, and a road lost on the way is re-matched within the
// same step.
void RunMatchingState(NavContext* nav, PositioningContext* ctx) {
    switch (ctx->matchState) {
    case MATCH_AT_JUNCTION:
        ChooseMatchCandidate(nav, 0, nullptr);
        JunctionStep(nav);
        if (ctx->matchState == MATCH_LOST) {
            ctx->continuityCount = 0;
            RematchFromScratch(nav);
        }
        break;
    case MATCH_ACQUIRING:
    case MATCH_CANDIDATE:
        // A choice already made earlier in this step is not repeated; the mark is then cleared so
        // that the next step chooses again.
        if (ctx->chosenThisStep == 0) ChooseMatchCandidate(nav, 0, nullptr);
        ctx->chosenThisStep = 0;
        AcquireRoadStep(nav);
        break;
    case MATCH_ON_ROAD:
        FollowMatchedRoadStep(nav);
        // Lost while following: re-matched in the same step, never left in state 0.
        if (ctx->matchState == MATCH_LOST) {
            ChooseMatchCandidate(nav, 0, nullptr);
            ctx->continuityCount = 0;
            RematchFromScratch(nav);
            break;
        }
        // Following has just reached a junction: the same step refits the track heading from the
        // ring in use and handles the junction, rather than waiting for the next fix.
        if (ctx->matchState != MATCH_AT_JUNCTION) break;
        if (ctx->trackSource == 1)
            TrackHeadingFit(nav);
        else if (ctx->trackSource == 5)
            DeadReckonedTrackHeadingFit(nav);
        else
            SensorTrackHeadingFit(nav);
        ctx->presetLinkCount = 0;
        ChooseMatchCandidate(nav, 0, nullptr);
        JunctionStep(nav);
        if (ctx->matchState == MATCH_LOST) {
            ChooseMatchCandidate(nav, 0, nullptr);
            ctx->continuityCount = 0;
            RematchFromScratch(nav);
        }
        break;
    case MATCH_LOST:
        ChooseMatchCandidate(nav, 0, nullptr);
        ctx->continuityCount = 0;
        RematchFromScratch(nav);
        break;
    default:
        break;
    }
}

} // namespace

PositioningContext* CurrentPositioning() {
    NavContext* nav = GetNavContext();
    return nav != nullptr ? nav->positioning : nullptr;
}

uint32_t PositioningContextSize() {
    return sizeof(PositioningContext);
}

// Clears the record and then sets the defaults that are not zero. The clearing also removes a
// registered lock and switches route following off, so both have to be set after this call.
int32_t InitPositioning(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    // Must precede the memset, which would otherwise drop the pointers to open streams.
    ClosePositioningLogs(ctx);
    std::memset(ctx, 0, sizeof *ctx);

    ctx->segmentTolerance = 10;
    ctx->pieceAngleStep = 5;
    ctx->trackDeviation = 300;
    ctx->snapshotDeviation = 600;
    ctx->searchRadius = 2500;
    ctx->holdRadius = 1200;
    ctx->headingLimit = 60;
    ctx->tuning5 = 5;
    ctx->nearEndRadius = 1000;
    ctx->entryDistance = 150;
    ctx->maxMatchDistance = 2000;
    ctx->jumpHeadingTolerance = 60;
    ctx->tuning500 = 500;
    ctx->tuning3000 = 3000;
    ctx->tuning30 = 30;
    ctx->tuning15 = 15;
    ctx->tuning160 = 160;
    ctx->maxUnitsPerSecond = 3000;
    ctx->odometerStepLimit = 1000;
    ctx->gyroScale = 1.0;
    ctx->scoreThreshold = 1.0;
    ctx->scoreMargin = 0.5;
    ctx->candidateWidth[0] = 350;
    ctx->candidateWidth[1] = 500;
    // Second copies of the search radius and match distance set above. SetMatchThresholds changes
    // these and leaves the live values alone; ResetMatchThresholds repeats the same numbers, so
    // the defaults must be changed in both places.
    ctx->searchRadiusReset = 2500;
    ctx->maxMatchDistanceReset = 2000;
    ctx->wideMatchDistance = 3200;

    // Needed because the zero left by the memset would mean MATCH_LOST.
    ctx->matchState = MATCH_ACQUIRING;
    ctx->roundsToConfirm = 3;
    ctx->minContinuity = 5;
    ctx->routeFollowReach = 7000;
    ctx->headingWeight = 1.0;
    ctx->distanceWeight = 1.0;
    ctx->thirdWeight = 1.0;
    // Replaces the zero scale until SetUnitsPerMetre supplies a real one.
    ctx->unitsPerMetreX = 1;
    ctx->unitsPerMetreY = 1;
    ctx->minAcceptSpeed = 5000;
    ctx->preferredCell = 0xFFFFFFFFu;
    ctx->preferredLink = 0xFFFF;
    ctx->match.fallbackResult = -1;
    ctx->match.snapshot.result = -1;
    ctx->routeCursor.link = 0xFFFF;
    ctx->routeCursor.cell = 0xFFFFFFFFu;
    ctx->match.lastTracked.direction = -1;
    // A new engine: no entry point or origin of an earlier one counts.
    ForgetLastOriginPoint();
    ForgetConnectedOrigin();
    ResetTrackTurnState();
    ResetGpsIntake();
    // Zero would name the first slot or link, so empty indices need -1; GetEstimatedSpeed, for
    // one, tells an empty ring by it.
    for (int32_t* none :
         {&ctx->trackRingNewest, &ctx->lastPieceIndex, &ctx->lastResultIndex, &ctx->snapshotIndex,
          &ctx->historyIndex, &ctx->matchedLink, &ctx->matchedLinkLevel2, &ctx->matchedSegment,
          &ctx->lostLink, &ctx->lostSegment, &ctx->matchedLinkClass, &ctx->trackedSteps,
          &ctx->publishCount8, &ctx->sensorRingNewest, &ctx->deadReckonedRingNewest,
          &ctx->calibrationHeading, &ctx->speedRingNewest})
        *none = -1;
    // The ring counters are int16_t and cannot join the int32_t list above; -1 marks them empty
    // too.
    ctx->gpsSegments.counter = -1;
    ctx->sensorSegments.counter = -1;
    ctx->deadReckonedSegments.counter = -1;
    for (TrackLineFit* fit : {&ctx->gpsFit, &ctx->sensorFit, &ctx->deadReckonedFit}) {
        fit->currentSegment.first = -1;
        fit->follow.first = -1;
    }
    ctx->turnReference = -1;
    ctx->positioningFlags = POS_FLAGS_DEFAULT;
    // The stored offset is in hundredths: 250 becomes 2.5. SetStartPosition overwrites it with its
    // own.
    ctx->gyroOffset = Vehicle(nav)->gyroOffset * 0.01;
    ctx->stepFixTime = win::GetTickCount();
    // Positioning reads road links: the road hooks are in place before its first query.
    InstallRoadCellHooks(nav);
    return 0;
}

// Seeds the same point into the last position, the GPS ring's origin, the matched point, the step
// and the filter output, so that whichever of them a later stage reads first holds the start. Call
// it after InitPositioning, which would wipe the seeds.
int32_t SetStartPosition(NavContext* nav, const StartPosition* start) {
    if (nav == nullptr || nav->positioning == nullptr || start == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    ctx->pulseFactor = int32_t(start->pulseFactor);
    ctx->lastPosition = LinkPoint{start->x, start->y};
    ctx->gpsOrigin = TrackOrigin{start->x, start->y};
    ctx->matchedX = start->x;
    ctx->matchedY = start->y;
    ctx->matchedHeading = start->heading;
    ctx->matchedLink = start->link;
    ctx->stepX = start->x;
    ctx->stepY = start->y;
    ctx->stepHeading = start->heading;
    ctx->gyroOffset = start->gyroOffset * 0.01;
    ctx->gyroScale = 1.0;
    ctx->odometerPresent = ctx->pulseFactor != 0 ? 1 : 0;
    ctx->headingEstimate = start->heading;
    ctx->filter.fusion.outX = start->x;
    ctx->filter.fusion.outY = start->y;
    ctx->filter.fusion.outHeading = start->heading;
    PublishPosition(nav);
    // Copied now so that a sensor record arriving before the first step starts from this position.
    LockPositioning(ctx);
    CopySensorSide(ctx);
    UnlockPositioning(ctx);
    return 0;
}

namespace {

// The lock is held at the start and the end but not during the matching work between, so a sensor
// source is not kept waiting. The early returns skip the closing block and leave the sensor side
// with its previous copies.
void RunPositioningStep(NavContext* nav, PositioningContext* ctx, GpsFix* fix) {
    LockPositioning(ctx);
    ctx->snapX = ctx->drX;
    ctx->snapY = ctx->drY;
    ctx->snapSpeed = ctx->drSpeed;
    ctx->snapHeading = ctx->drHeading;
    // Reading the sums and zeroing them under one lock means that a record arriving meanwhile is
    // neither lost nor counted twice.
    fix->odometerPulses = ctx->odometerAcc;
    fix->gyroSum = ctx->gyroAcc;
    ctx->odometerAcc = 0;
    ctx->gyroAcc = 0;
    // An unchanged sensor time means no new record, reported as status 1. This must be compared
    // before snapSensorTime is updated below.
    ctx->snapStatus = ctx->sensorTime == ctx->snapSensorTime ? int16_t(1) : ctx->sensorStatus;
    // A sensor record since the last step: the fusion step starts counting slow fixes anew.
    if (ctx->sensorTime != ctx->snapSensorTime) ctx->slowFixCount = 0;
    ctx->snapSensorTime = ctx->sensorTime;
    CheckSensorData(ctx, fix);
    // Refreshed at once, since CheckSensorData may just have changed the flag and records can
    // arrive while the step runs.
    ctx->sideFusionAvailable = (ctx->positioningFlags & POS_FLAG_FUSION_AVAILABLE) != 0 ? 1 : 0;
    if (ctx->positioningFlags & POS_FLAG_FUSION_AVAILABLE) {
        // Takes the state last saved by the sensor entry and keeps a backup, which the end of the
        // step copies back.
        std::memcpy(ctx->sensorState, ctx->filter.sensorStateSaved, SENSOR_STATE_BYTES);
        std::memcpy(ctx->filter.sensorStateBackup, ctx->sensorState, SENSOR_STATE_BYTES);
    }
    UnlockPositioning(ctx);

    PreparePositioningFix(nav, fix);
    ctx->matchedThisStep = 0;
    // A gap of 3 seconds keeps the current matching; 4 seconds restart it.
    if (ctx->fixGapSeconds > GAP_RESTART_SECONDS) RestartMatchingAfterGap(nav);
    if (ctx->routeFollowEnabled != 0) {
        TakeGpsIntake(nav, fix);
        // A result of 0 ends the step here: the position is published without fusion or map
        // matching.
        if (ctx->routeFollowActive != 0 && RouteFollowStep(nav) == 0) {
            ctx->slowFixCount = 4;
            PublishPosition(nav);
            return;
        }
    }
    ClearRouteFollow(nav);
    // Copied before the mode step, because a positioning mode may store the present fix in
    // lastFix.
    ctx->lastFixWork = ctx->lastFix;

    if (ctx->fusionStarted != 0) {
        SensorFusionStep(nav, fix);
        if (PositioningModeStep(nav, fix) == 0) return;
    } else {
        // On a first fix the mode step runs whatever the start returned, and its own result is
        // ignored; once started, that result decides whether the step goes on.
        int32_t started = StartMatchingFromFix(nav, fix);
        PositioningModeStep(nav, fix);
        if (started == 0) return;
    }

    int8_t state = Vehicle(nav)->stateByte;
    // In these two vehicle states road matching is skipped and the step position is used as it is,
    // its heading cut to whole degrees.
    if (state == 1 || state == 2)
        PlaceOffRoad(nav, ctx->stepX, ctx->stepY, int32_t(ctx->stepHeading));
    else
        RunMatchingState(nav, ctx);

    KeepMatchedPointCurrent(nav);
    PublishPosition(nav);
    LogPublishedPosition(ctx);
    RecordMatchedLink(nav);
    FilterConsistencyStage(nav);

    LockPositioning(ctx);
    // Replaces the pose that sensor records reached during the step. The accumulators are left
    // alone, so their pulses and gyro sums still count in the next step.
    ctx->drX = ctx->snapX;
    ctx->drY = ctx->snapY;
    ctx->drSpeed = ctx->snapSpeed;
    ctx->drHeading = NormalizeHeadingD(ctx->snapHeading);
    CopySensorSide(ctx);
    // Marks the sensor state usable once the filter is ready, a pulse factor is known and no
    // calibration mark is set. From then on CheckSensorData can raise the fusion flag when pulses
    // arrive.
    if (ctx->filterReady != 0 && ctx->pulseFactor != 0 && ctx->calibrationMark == 0) {
        ctx->sensorStateValid = 1;
        std::memcpy(ctx->sensorState, ctx->filter.sensorStateBackup, SENSOR_STATE_BYTES);
    }
    UnlockPositioning(ctx);
}

} // namespace

// The bracket sits out here because the inner step has several early returns; this way
// EndStepCells runs after each of them. The result is 1 even when nothing was done.
int32_t PositioningStep(GpsFix* fix) {
    NavContext* nav = GetNavContext();
    PositioningContext* ctx = nav != nullptr ? nav->positioning : nullptr;
    if (ctx == nullptr || fix == nullptr) return 1;
    BeginStepCells();
    RunPositioningStep(nav, ctx, fix);
    EndStepCells();
    return 1;
}

int32_t GetEstimatedSpeed(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return 0;
    const PositioningContext* ctx = nav->positioning;
    int32_t newest = ctx->speedRingNewest;
    // Covers both the empty ring (-1) and an index outside the slots.
    if (newest < 0 || newest >= SPEED_RING_SLOTS) return 0;
    return ctx->speedRing[newest].speed;
}

// Either output may be null when the caller wants just the other.
int32_t GetLinkAttributeNibbles(uint32_t cell, int16_t link, uint16_t* a, uint16_t* b) {
    PositionLinkRecord record;
    int32_t rc = ReadLinkForPositioning(link, cell, &record, 0, nullptr, nullptr);
    uint16_t classNibble = rc == 0 ? uint16_t(LinkClassNibble(record.attributes)) : 0xFFFF;
    uint16_t kind = rc == 0 ? uint16_t(LinkKind(record.attributes)) : 0xFFFF;
    if (a != nullptr) *a = classNibble;
    if (b != nullptr) *b = kind;
    return rc;
}

// For n = 10 the values are 300, 2300 and 2800. The largest must fit int16_t, so n may not exceed
// 1008.
void SetMatchThresholds(NavContext* nav, int32_t n) {
    if (nav == nullptr || nav->positioning == nullptr) return;
    PositioningContext* ctx = nav->positioning;
    ctx->maxMatchDistanceReset = int16_t(30 * n);
    ctx->wideMatchDistance = int16_t(30 * n + 2000);
    ctx->searchRadiusReset = int16_t(30 * n + 2500);
}

// Unlike SetMatchThresholds, this also sets the live distance and radius, so it takes effect at
// once.
void ResetMatchThresholds(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return;
    PositioningContext* ctx = nav->positioning;
    ctx->maxMatchDistanceReset = 2000;
    ctx->wideMatchDistance = 3200;
    ctx->searchRadiusReset = 2500;
    ctx->maxMatchDistance = 2000;
    ctx->searchRadius = 2500;
}

// Marking the sensor state invalid goes with clearing the filter, which holds the saved copies.
// The whole flag word is replaced, so the fusion flags and the consistency counter drop to 0 as
// well.
void SetPositioningSource(int32_t gpsInUse, int32_t other) {
    PositioningContext* ctx = CurrentPositioning();
    if (ctx == nullptr) return;
    ctx->sensorStateValid = 0;
    ctx->filterReady = 0;
    std::memset(&ctx->filter, 0, sizeof ctx->filter);
    ctx->positioningFlags =
        (gpsInUse != 0 ? POS_FLAGS_GPS_IN_USE : 0u) | (other != 0 ? POS_FLAG_SECOND_SOURCE : 0u);
}

// The handle must be non-null even if the callbacks ignore it. Without a context nothing is
// registered, yet the result is still 0.
int32_t RegisterPositioningLock(void* handle, int32_t (*lock)(void*), int32_t (*unlock)(void*)) {
    PositioningContext* ctx = CurrentPositioning();
    if (ctx == nullptr) return 0;
    if (handle == nullptr || lock == nullptr || unlock == nullptr)
        ctx->lockCallbacks = PositioningLockCallbacks{};
    else
        ctx->lockCallbacks = PositioningLockCallbacks{handle, lock, unlock};
    return 0;
}

void FeedSensorData(GpsFix* record, int16_t status) {
    PositioningContext* ctx = CurrentPositioning();
    if (ctx == nullptr || record == nullptr) return;
    // The whole entry runs under the lock and reads only the sensor side's copies of the
    // step's values: a sensor source calls it from its own thread while steps run.
    LockPositioning(ctx);
    // The pose is reloaded for each record because a step may have replaced it; lastClock and
    // advanced carry over from the previous record.
    DeadReckonPose& w = ctx->drWork;
    w.x = ctx->drX;
    w.y = ctx->drY;
    w.speed = ctx->drSpeed;
    w.heading = NormalizeHeadingD(ctx->drHeading);
    if (ctx->sensorStateValid != 0)
        std::memcpy(ctx->filter.sensorStateSaved, ctx->sensorState, SENSOR_STATE_BYTES);
    // Without a pulse factor the pose stays put apart from normalising its heading, but the time,
    // status and sums below are still recorded for the step.
    if (ctx->sidePulseFactor != 0) {
        uint32_t& flags = ctx->sensorEntryFlags;
        // The first record picks its starting pose: the fused output if the filter was updated and
        // the car is not on a matched road, otherwise the matched point. The started bit then
        // keeps later records from jumping back to it.
        if ((flags & (POS_FLAG_SENSOR_STARTED | POS_FLAG_SENSOR_RESTART)) == 0) {
            if (ctx->sideFilterUpdated != 0 && ctx->sideOnRoad == 0) {
                w.x = ctx->sideOutX;
                w.y = ctx->sideOutY;
                w.heading = double(int32_t(ctx->sideOutHeading));
            } else {
                w.x = ctx->sideMatchedX;
                w.y = ctx->sideMatchedY;
                w.heading = ctx->sideMatchedHeading;
            }
            flags = (flags | POS_FLAG_SENSOR_STARTED) & ~POS_FLAG_SENSOR_RESTART;
        }
        DeadReckonStep(&w, GyroAngle(record->gyroSum, ctx->sideGyroOffset, ctx->sideGyroScale),
                       OdometerDistance(record->odometerPulses, ctx->sidePulseFactor),
                       record->utcTime, ctx->sideUnitsPerMetre, record);
    }
    ctx->drX = w.x;
    ctx->drY = w.y;
    ctx->drSpeed = w.speed;
    ctx->drHeading = w.heading;
    ctx->sensorTime = record->utcTime;
    ctx->odometerAcc += record->odometerPulses;
    ctx->gyroAcc += record->gyroSum;
    ctx->sensorStatus = status;
    if (ctx->sideFusionAvailable != 0)
        std::memcpy(ctx->sensorState, ctx->filter.sensorStateSaved, SENSOR_STATE_BYTES);
    UnlockPositioning(ctx);
}

// Takes the offset in final units, not in hundredths as the start position does. Clearing the mark
// lets the next full step validate the sensor state; the sensor entry sees the new scale and
// offset after that step's copy.
void SetGyroCalibration(double scale, double offset, int32_t a, int32_t b) {
    PositioningContext* ctx = CurrentPositioning();
    if (ctx == nullptr) return;
    ctx->gyroScale = scale;
    ctx->gyroOffset = offset;
    ctx->calibrationWords[0] = a;
    ctx->calibrationWords[1] = b;
    ctx->calibrationMark = 0;
}

void SetRouteFollowEnabled(int32_t on) {
    PositioningContext* ctx = CurrentPositioning();
    if (ctx != nullptr) ctx->routeFollowEnabled = on;
}

// Replaces the default of 5000 set by InitPositioning; the value is not range-checked.
int32_t SetPositioningParam(NavContext* nav, int32_t value) {
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    nav->positioning->minAcceptSpeed = value;
    return 0;
}

// True when bit 25 is set and bit 26 clear: 0x02000000 gives 1, while 0x06000000 yields 3 and so
// 0.
int32_t IsReplanBlocked(NavContext* nav) {
    return ((Vehicle(nav)->flags >> 25) & 3u) == 1 ? 1 : 0;
}
