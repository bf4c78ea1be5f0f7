#include "locate/engine/positioning.h"

#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/engine/matcher_placeholders.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/road_links.h"
#include "mapdb/road_records.h"
#include "port/win_time.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

VehicleState* Vehicle(NavContext* nav) {
    return nav != nullptr && nav->vehicle != nullptr ? nav->vehicle : &g_VehicleState;
}

// The sensor entry's distance of one record, map units.
double OdometerDistance(int32_t pulses, int32_t factor) {
    return pulses * double(factor) * 0.001;
}

void CheckSensorData(PositioningContext* ctx, const GpsFix* fix) {
    ctx->odometerPresent = ctx->pulseFactor != 0 ? 1 : 0;
    if (ctx->odometerPresent == 0 || fix->odometerPulses == 0 || ctx->filterReady == 0 ||
        ctx->matchState == MATCH_ACQUIRING)
        return;
    ctx->stepFixTime = fix->utcTime * 1000u;
    if (OdometerDistance(fix->odometerPulses, ctx->pulseFactor) <= 0.0)
        ctx->positioningFlags &= ~POS_FLAG_FUSION_AVAILABLE;
    else if (ctx->sensorStateValid == 1)
        ctx->positioningFlags |= POS_FLAG_FUSION_AVAILABLE;
}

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
        if (ctx->chosenThisStep == 0) ChooseMatchCandidate(nav, 0, nullptr);
        ctx->chosenThisStep = 0;
        AcquireRoadStep(nav);
        break;
    case MATCH_ON_ROAD:
        FollowMatchedRoadStep(nav);
        if (ctx->matchState != MATCH_AT_JUNCTION) break;
        if (ctx->methodWord == 1)
            TrackHeadingFit(nav);
        else if (ctx->methodWord == 5)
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

int32_t InitPositioning(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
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
    ctx->searchRadiusReset = 2500;
    ctx->maxMatchDistanceReset = 2000;
    ctx->wideMatchDistance = 3200;

    ctx->matchState = MATCH_ACQUIRING;
    ctx->roundsToConfirm = 3;
    ctx->minContinuity = 5;
    ctx->routeFollowReach = 7000;
    ctx->headingWeight = 1.0;
    ctx->distanceWeight = 1.0;
    ctx->thirdWeight = 1.0;
    ctx->unitsPerMetreX = 1;
    ctx->unitsPerMetreY = 1;
    ctx->minAcceptSpeed = 5000;
    ctx->preferredCell = 0xFFFFFFFFu;
    ctx->preferredLink = 0xFFFF;
    for (int32_t* none :
         {&ctx->trackRingNewest, &ctx->lastPieceIndex, &ctx->resultIndex, &ctx->snapshotIndex,
          &ctx->historyIndex, &ctx->matchedLink, &ctx->matchedSegment, &ctx->lostLink,
          &ctx->lostSegment, &ctx->matchedLinkClass, &ctx->trackedSteps, &ctx->publishCount8,
          &ctx->trackRingMarkA, &ctx->trackRingMarkB, &ctx->modeRingIndex, &ctx->calibrationHeading,
          &ctx->speedRingNewest})
        *none = -1;
    ctx->positioningFlags = POS_FLAGS_DEFAULT;
    ctx->gyroOffset = Vehicle(nav)->gyroOffset * 0.01;
    ctx->stepFixTime = win::GetTickCount();
    // Positioning reads road links: the road hooks are in place before its first query.
    InstallRoadCellHooks(nav);
    return 0;
}

int32_t SetStartPosition(NavContext* nav, const StartPosition* start) {
    if (nav == nullptr || nav->positioning == nullptr || start == nullptr) return -1;
    PositioningContext* ctx = nav->positioning;
    ctx->pulseFactor = int32_t(start->pulseFactor);
    ctx->refX = ctx->matchedX = start->x;
    ctx->refY = ctx->matchedY = start->y;
    ctx->matchedHeading = start->heading;
    ctx->matchedLink = start->link;
    ctx->stepX = start->x;
    ctx->stepY = start->y;
    ctx->stepHeading = start->heading;
    ctx->gyroOffset = start->gyroOffset * 0.01;
    ctx->gyroScale = 1.0;
    ctx->odometerPresent = ctx->pulseFactor != 0 ? 1 : 0;
    ctx->filter.outX = start->x;
    ctx->filter.outY = start->y;
    ctx->filter.outHeading = start->heading;
    PublishPosition(nav);
    return 0;
}

int32_t PositioningStep(GpsFix* fix) {
    NavContext* nav = GetNavContext();
    PositioningContext* ctx = nav != nullptr ? nav->positioning : nullptr;
    if (ctx == nullptr || fix == nullptr) return 1;

    LockPositioning(ctx);
    ctx->snapX = ctx->drX;
    ctx->snapY = ctx->drY;
    ctx->snapSpeed = ctx->drSpeed;
    ctx->snapHeading = ctx->drHeading;
    fix->odometerPulses = ctx->odometerAcc;
    fix->gyroSum = ctx->gyroAcc;
    ctx->odometerAcc = 0;
    ctx->gyroAcc = 0;
    ctx->snapStatus = ctx->sensorTime == ctx->snapSensorTime ? int16_t(1) : ctx->sensorStatus;
    ctx->snapSensorTime = ctx->sensorTime;
    CheckSensorData(ctx, fix);
    if (ctx->positioningFlags & POS_FLAG_FUSION_AVAILABLE) {
        std::memcpy(ctx->sensorState, ctx->filter.sensorStateSaved, SENSOR_STATE_BYTES);
        std::memcpy(ctx->filter.sensorStateBackup, ctx->sensorState, SENSOR_STATE_BYTES);
    }
    UnlockPositioning(ctx);

    PreparePositioningFix(nav, fix);
    if (ctx->routeFollowEnabled != 0) {
        TakeGpsIntake(nav, fix);
        if (ctx->routeFollowActive != 0 && RouteFollowStep(nav) == 0) {
            ctx->slowFixCount = 4;
            PublishPosition(nav);
            return 1;
        }
    }
    ClearRouteFollow(nav);
    std::memcpy(ctx->sampleWork, ctx->lastSample, SENSOR_SAMPLE_BYTES);

    if (ctx->fusionStarted != 0) {
        SensorFusionStep(nav, fix);
        if (PositioningModeStep(nav, fix) == 0) return 1;
    } else {
        int32_t started = StartMatchingFromFix(nav, fix);
        PositioningModeStep(nav, fix);
        if (started == 0) return 1;
    }

    int8_t state = Vehicle(nav)->stateByte;
    if (state == 1 || state == 2)
        UpdateMatchedTrack(nav, ctx->stepX, ctx->stepY, int32_t(ctx->stepHeading), -1);
    else
        RunMatchingState(nav, ctx);

    PublishPosition(nav);
    RecordMatchedLink(nav);
    FilterConsistencyStage(nav, fix);

    LockPositioning(ctx);
    ctx->drX = ctx->snapX;
    ctx->drY = ctx->snapY;
    ctx->drSpeed = ctx->snapSpeed;
    ctx->drHeading = NormalizeHeadingD(ctx->snapHeading);
    ctx->sidePulseFactor = ctx->pulseFactor;
    ctx->sideGyroOffset = ctx->gyroOffset;
    ctx->sideGyroScale = ctx->gyroScale;
    if (ctx->filterReady != 0 && ctx->pulseFactor != 0 && ctx->calibrationMark == 0) {
        ctx->sensorStateValid = 1;
        std::memcpy(ctx->sensorState, ctx->filter.sensorStateBackup, SENSOR_STATE_BYTES);
    }
    UnlockPositioning(ctx);
    return 1;
}

int32_t GetEstimatedSpeed(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return 0;
    const PositioningContext* ctx = nav->positioning;
    int32_t newest = ctx->speedRingNewest;
    if (newest < 0 || newest >= SPEED_RING_SLOTS) return 0;
    return ctx->speedRing[newest];
}

int32_t GetLinkAttributeNibbles(uint32_t cell, int16_t link, uint16_t* a, uint16_t* b) {
    PositionLinkRecord record;
    int32_t rc = ReadLinkForPositioning(link, cell, &record, 0, nullptr, nullptr);
    uint16_t classNibble = rc == 0 ? uint16_t(LinkClassNibble(record.attributes)) : 0xFFFF;
    uint16_t kind = rc == 0 ? uint16_t(LinkKind(record.attributes)) : 0xFFFF;
    if (a != nullptr) *a = classNibble;
    if (b != nullptr) *b = kind;
    return rc;
}

void SetMatchThresholds(NavContext* nav, int32_t n) {
    if (nav == nullptr || nav->positioning == nullptr) return;
    PositioningContext* ctx = nav->positioning;
    ctx->maxMatchDistanceReset = int16_t(30 * n);
    ctx->wideMatchDistance = int16_t(30 * n + 2000);
    ctx->searchRadiusReset = int16_t(30 * n + 2500);
}

void ResetMatchThresholds(NavContext* nav) {
    if (nav == nullptr || nav->positioning == nullptr) return;
    PositioningContext* ctx = nav->positioning;
    ctx->maxMatchDistanceReset = 2000;
    ctx->wideMatchDistance = 3200;
    ctx->searchRadiusReset = 2500;
    ctx->maxMatchDistance = 2000;
    ctx->searchRadius = 2500;
}

void SetPositioningSource(int32_t gpsInUse, int32_t other) {
    PositioningContext* ctx = CurrentPositioning();
    if (ctx == nullptr) return;
    ctx->sensorStateValid = 0;
    ctx->filterReady = 0;
    std::memset(&ctx->filter, 0, sizeof ctx->filter);
    ctx->positioningFlags =
        (gpsInUse != 0 ? POS_FLAGS_GPS_IN_USE : 0u) | (other != 0 ? POS_FLAG_SECOND_SOURCE : 0u);
}

int32_t RegisterPositioningLock(void* handle, int32_t (*lock)(void*), int32_t (*unlock)(void*)) {
    PositioningContext* ctx = CurrentPositioning();
    if (ctx == nullptr) return 0;
    if (handle == nullptr || lock == nullptr || unlock == nullptr)
        ctx->lockCallbacks = PositioningLockCallbacks{};
    else
        ctx->lockCallbacks = PositioningLockCallbacks{handle, lock, unlock};
    return 0;
}

int32_t FixSpeedMetresPerHour(const GpsFix* fix) {
    return int32_t(fix->speed * 0.5144444444444444);
}

int32_t DeadReckonAdvance(PositioningContext* ctx, double turn, double distance, GpsFix* record) {
    DeadReckonWork& w = ctx->drWork;
    if (distance != 0.0) {
        double radians = w.heading / POS_RAD_TO_DEG;
        w.x += distance * std::cos(radians);
        w.y += distance * std::sin(radians);
        // The record's time stamps count milliseconds here; a first advance takes 0.1 s.
        double elapsedMs = w.advanced != 0 ? double(record->utcTime) - double(w.lastTime) : 100.0;
        double unitsPerMetre = (ctx->unitsPerMetreX + ctx->unitsPerMetreY) * 0.5;
        if (elapsedMs > 0.0 && unitsPerMetre > 0.0)
            w.speed = int32_t(distance / unitsPerMetre * 3600000.0 / elapsedMs);
        w.lastTime = record->utcTime;
        w.advanced = 1;
        w.heading = NormalizeHeadingD(w.heading + turn);
        record->lon = RoundToInt(w.x);
        record->lat = RoundToInt(w.y);
        record->speed = uint32_t(w.speed / 0.5144444444444444);
        record->course = uint16_t(int32_t(w.heading));
        return 0;
    }
    w.heading = NormalizeHeadingD(w.heading + turn);
    return 0;
}

void FeedSensorData(GpsFix* record, int16_t status) {
    PositioningContext* ctx = CurrentPositioning();
    if (ctx == nullptr || record == nullptr) return;
    LockPositioning(ctx);
    DeadReckonWork& w = ctx->drWork;
    w.x = ctx->drX;
    w.y = ctx->drY;
    w.speed = ctx->drSpeed;
    w.heading = NormalizeHeadingD(ctx->drHeading);
    double gyroOffset = ctx->sideGyroOffset;
    double gyroScale = ctx->sideGyroScale;
    int32_t pulseFactor = ctx->sidePulseFactor;
    if (ctx->sensorStateValid != 0)
        std::memcpy(ctx->filter.sensorStateSaved, ctx->sensorState, SENSOR_STATE_BYTES);
    UnlockPositioning(ctx);
    ctx->slowFixCount = 0;

    if (ctx->pulseFactor != 0) {
        uint32_t& flags = ctx->positioningFlags;
        if ((flags & (POS_FLAG_SENSOR_STARTED | POS_FLAG_SENSOR_RESTART)) == 0) {
            bool matched = ctx->matchState == MATCH_ON_ROAD && ctx->junctionMode == 0;
            if ((flags & POS_FLAG_FILTER_UPDATED) != 0 && !matched) {
                w.x = ctx->filter.outX;
                w.y = ctx->filter.outY;
                w.heading = double(int32_t(ctx->filter.outHeading));
            } else {
                w.x = ctx->matchedX;
                w.y = ctx->matchedY;
                w.heading = ctx->matchedHeading;
            }
            flags = (flags | POS_FLAG_SENSOR_STARTED) & ~POS_FLAG_SENSOR_RESTART;
        }
        double rate = (record->gyroSum * 0.01 - gyroOffset) * gyroScale;
        DeadReckonAdvance(ctx, rate, OdometerDistance(record->odometerPulses, pulseFactor), record);
    }

    LockPositioning(ctx);
    ctx->drX = RoundToInt(w.x);
    ctx->drY = RoundToInt(w.y);
    ctx->drSpeed = w.speed;
    ctx->drHeading = w.heading;
    ctx->sensorTime = record->utcTime;
    ctx->odometerAcc += record->odometerPulses;
    ctx->gyroAcc += record->gyroSum;
    ctx->sensorStatus = status;
    if (ctx->positioningFlags & POS_FLAG_FUSION_AVAILABLE)
        std::memcpy(ctx->sensorState, ctx->filter.sensorStateSaved, SENSOR_STATE_BYTES);
    UnlockPositioning(ctx);
}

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

int32_t SetPositioningParam(NavContext* nav, int32_t value) {
    if (nav == nullptr || nav->positioning == nullptr) return -1;
    nav->positioning->minAcceptSpeed = value;
    return 0;
}

int32_t IsReplanBlocked(NavContext* nav) {
    return ((Vehicle(nav)->flags >> 25) & 3u) == 1 ? 1 : 0;
}
