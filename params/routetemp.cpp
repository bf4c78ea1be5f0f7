#include "params/routetemp.h"

#include "core/config.h"
#include "core/engine_memory.h"
#include "params/paramfile.h"
#include "core/vehiclestate.h"
#include "platform/le_bytes.h"
#include "platform/scratch.h"
#include "core/frame_state.h"
#include "mapdb/geodesic.h"
#include "platform/osadapt.h"

#include <cstring>

namespace {

constexpr char kRouteTemp[] = "RouteTemp.pxd";
constexpr char kCurPos[] = "CurPos.pxd";

uint32_t NoSavedRoute(uint8_t*, uint32_t) {
    return 0;
}
int32_t NoLoadedRoute(const uint8_t*, uint32_t) {
    return 1;
}
void NoClear() {}
void NoAvoidedLinks(int32_t) {}
void NoRegionMode() {}
int32_t NoPlan(RouteRequest*) {
    return 1;
}

// Where CheckCurPosSave stands between ticks.
struct CurPosSaveState {
    double lastMovingKmh;
    int32_t ticks;
    int32_t lastX;
    int32_t lastY;
};
CurPosSaveState s_CurPosSave = {};

uint32_t AvoidedLinkLimit() {
    return g_NaviConfig.TrafficServiceEnabled != 0 ? AVOIDED_LINKS_MAX_TRAFFIC : AVOIDED_LINKS_MAX;
}

void PutRoutePoint(uint8_t* at, const RoutePoint& point) {
    std::memcpy(at, &point, sizeof point);
}

} // namespace

RoutePlannerLink g_RoutePlannerLink = {NoSavedRoute,   NoLoadedRoute, NoClear,
                                       NoAvoidedLinks, NoRegionMode,  NoPlan};
int16_t g_SavedScaleLevel = -1;

int16_t PlannedRouteFlag() {
    NavContext* nav = GetNavContext();
    if (nav == nullptr || nav->route == nullptr) return 0;
    int16_t flag;
    std::memcpy(&flag, nav->route, 2);
    return flag;
}

void SetPlannedRouteFlag(int16_t flag) {
    NavContext* nav = GetNavContext();
    if (nav != nullptr && nav->route != nullptr) std::memcpy(nav->route, &flag, 2);
}

int32_t SaveRouteTemp() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return 0;
    int16_t flag = PlannedRouteFlag();
    uint8_t head[ROUTE_TEMP_ROUTE_OFFSET + 4] = {};
    PutLe32(head + route_temp::kMagic, ROUTE_TEMP_MAGIC);
    PutLe32(head + route_temp::kFlag, uint32_t(flag));
    PutLe16(head + route_temp::kViaCount, uint16_t(s->ViaPointCount));
    PutLe16(head + route_temp::kAvoidCount, uint16_t(s->AvoidPointCount));
    PutRoutePoint(head + route_temp::kStart, s->StartPoint);

    ParamFileReplace r;
    uint32_t n = 0;
    if (flag == 1 && g_ScratchHalfB != nullptr)
        n = g_RoutePlannerLink.saveRoute(g_ScratchHalfB, g_ScratchHalfSize);
    if (flag != 1 || n == 0 || n > g_ScratchHalfSize) {
        // No route (or none the planner could write): bytes 4..31 keep what the file held.
        if (!BeginParamFileReplace(&r, kRouteTemp, 1)) return 0;
        int32_t ok = WriteParamAt(r.stream, 0, head, 4);
        if (flag != 1) ok = ok && WriteParamAt(r.stream, route_temp::kFlag, head + 32, 60);
        if (!ok) {
            AbortFileReplace(&r);
            return 0;
        }
        return CommitFileReplace(&r);
    }
    PutLe32(head + route_temp::kMagic2, ROUTE_TEMP_MAGIC);
    ParamDigest(g_ScratchHalfB, n, head + route_temp::kDigest);
    PutLe32(head + route_temp::kCarX, uint32_t(g_VehicleState.x));
    PutLe32(head + route_temp::kCarY, uint32_t(g_VehicleState.y));
    PutRoutePoint(head + route_temp::kDestination, s->Destination);
    PutRoutePoint(head + route_temp::kVia, s->ViaPoints[0]);
    PutRoutePoint(head + route_temp::kAvoid, s->AvoidPoints[0]);
    PutLe32(head + route_temp::kRouteLength, n);
    uint32_t k = 0;
    const void* links = nullptr;
    if (g_EngineParams != nullptr && g_EngineParams->routeRequest.avoidedLinks != nullptr) {
        k = g_EngineParams->routeRequest.avoidedLinkCount;
        if (k > AvoidedLinkLimit()) k = AvoidedLinkLimit();
        links = g_EngineParams->routeRequest.avoidedLinks;
    }
    uint8_t count[4];
    PutLe32(count, k);
    if (!BeginParamFileReplace(&r, kRouteTemp, 0)) return 0;
    int32_t ok = WriteParamAt(r.stream, 0, head, ROUTE_TEMP_ROUTE_OFFSET) &&
                 WriteParamAt(r.stream, ROUTE_TEMP_ROUTE_OFFSET, g_ScratchHalfB, n) &&
                 WriteParamAt(r.stream, ROUTE_TEMP_ROUTE_OFFSET + n, count, 4) &&
                 (k == 0 || WriteParamAt(r.stream, ROUTE_TEMP_ROUTE_OFFSET + n + 4, links,
                                         k * AVOIDED_LINK_RECORD));
    if (!ok) {
        AbortFileReplace(&r);
        return 0;
    }
    return CommitFileReplace(&r);
}

int32_t PlanRouteFromSavedPoints(int32_t x, int32_t y) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr || g_EngineParams == nullptr) return 0;
    RouteRequest* request = &g_EngineParams->routeRequest;
    request->startX = x;
    request->startY = y;
    request->pointCount = 0;
    if (request->points != nullptr) {
        if (s->ViaPoints[0].valid == 1)
            request->points[request->pointCount++] = {s->ViaPoints[0].x, s->ViaPoints[0].y};
        request->points[request->pointCount++] = {s->Destination.x, s->Destination.y};
    }
    g_RoutePlannerLink.buildAvoidedLinks(s->AvoidPointCount);
    g_RoutePlannerLink.setRegionMode();
    return g_RoutePlannerLink.startRoutePlan(request) == 0 ? 1 : 0;
}

void LoadRouteTemp() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    g_RoutePlannerLink.clearRoute();
    Stream* stream = OpenParamFileRead(kRouteTemp);
    if (stream == nullptr) return;
    int32_t length = ParamFileLength(stream);
    uint8_t head[ROUTE_TEMP_ROUTE_OFFSET];
    if (length < int32_t(sizeof head) || !ReadParamAt(stream, 0, head, sizeof head) ||
        GetLe32(head) != ROUTE_TEMP_MAGIC || GetLe32(head + route_temp::kFlag) != 1) {
        FileClose(stream);
        return;
    }
    SetPlannedRouteFlag(1);
    if (GetLe16(head + route_temp::kViaCount) != 0) s->ViaPointCount = 1;
    if (GetLe16(head + route_temp::kAvoidCount) != 0) s->AvoidPointCount = 1;
    std::memcpy(&s->StartPoint, head + route_temp::kStart, sizeof(RoutePoint));
    std::memcpy(&s->Destination, head + route_temp::kDestination, sizeof(RoutePoint));
    std::memcpy(&s->ViaPoints[0], head + route_temp::kVia, sizeof(RoutePoint));
    std::memcpy(&s->AvoidPoints[0], head + route_temp::kAvoid, sizeof(RoutePoint));

    // A length beyond the route buffer or the file is treated as a damaged route.
    uint32_t n = GetLe32(head + route_temp::kRouteLength);
    uint8_t* buffer = g_MultiRouteSet != nullptr ? g_MultiRouteSet->buffers[0] : nullptr;
    int32_t sane =
        n <= ROUTE_TEMP_MAX_ROUTE && uint64_t(ROUTE_TEMP_ROUTE_OFFSET) + n <= uint64_t(length);
    int32_t loaded = 0;
    if (sane && buffer != nullptr && ReadParamAt(stream, ROUTE_TEMP_ROUTE_OFFSET, buffer, n) &&
        ParamDigestMatches(buffer, n, head + route_temp::kDigest)) {
        loaded = g_RoutePlannerLink.loadRoute(buffer, n) == 0;
        if (!loaded) g_RoutePlannerLink.clearRoute();
    } else {
        s->StartPoint.valid = 0;
        s->Destination.valid = 0;
        g_RoutePlannerLink.clearRoute();
    }
    if (!loaded) {
        SetPlannedRouteFlag(0);
        int32_t x = GetLeI32(head + route_temp::kCarX);
        int32_t y = GetLeI32(head + route_temp::kCarY);
        if (PlanRouteFromSavedPoints(x, y)) SetPlannedRouteFlag(1);
    }

    RouteRequest* request = g_EngineParams != nullptr ? &g_EngineParams->routeRequest : nullptr;
    uint8_t word[4];
    if (sane && request != nullptr && ReadParamAt(stream, ROUTE_TEMP_ROUTE_OFFSET + n, word, 4)) {
        uint32_t k = GetLe32(word);
        // The table is read only when its count fits it and the file holds it all.
        uint64_t end =
            uint64_t(ROUTE_TEMP_ROUTE_OFFSET) + n + 4 + uint64_t(k) * AVOIDED_LINK_RECORD;
        if (k <= AvoidedLinkLimit() && end <= uint64_t(length) &&
            request->avoidedLinks != nullptr &&
            ReadParamAt(stream, ROUTE_TEMP_ROUTE_OFFSET + n + 4, request->avoidedLinks,
                        k * AVOIDED_LINK_RECORD))
            request->avoidedLinkCount = uint16_t(k);
    }
    FileClose(stream);
}

int32_t SaveCurPos() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return 0;
    CurPosRecord record = {};
    record.scaleLevel = g_SavedScaleLevel != -1 ? g_SavedScaleLevel : s->ScaleLevel;
    record.viewMode = int16_t(s->MapViewMode);
    record.layerProfileMode = s->LayerProfileMode;
    record.volume = s->Volume;
    record.voiceMuted = s->VoiceMuted;
    if (GetCurrentScreen() != ROUTE_SIMULATION_SCREEN) {
        record.heading = g_VehicleState.heading;
        record.x = g_VehicleState.x;
        record.y = g_VehicleState.y;
    }
    record.searchDistrict = s->SearchDistrict;
    record.secondDistrict = s->SecondDistrict;
    char path[260];
    if (!BuildParamPath(kCurPos, path, sizeof path)) return 0;
    return ReplaceParamFileBytes(path, &record, sizeof record);
}

int32_t LoadCurPos() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return 0;
    Stream* stream = OpenParamFileRead(kCurPos);
    if (stream == nullptr) return 0;
    CurPosRecord record = {};
    ReadBytesAt(stream, 0, &record, sizeof record); // a short file leaves zeros
    FileClose(stream);
    s->ScaleLevel = record.scaleLevel;
    s->MapViewMode = uint16_t(record.viewMode);
    s->LayerProfileMode = record.layerProfileMode;
    s->Volume = record.volume;
    s->VoiceMuted = uint8_t(record.voiceMuted);
    g_VehicleState.heading = record.heading;
    g_VehicleState.x = record.x;
    g_VehicleState.y = record.y;
    s->SearchDistrict = record.searchDistrict;
    s->SecondDistrict = record.secondDistrict;
    if (g_NaviConfig.VolumeMode == 0)
        s->Volume = GetVolume();
    else
        SetVolume(s->Volume);
    return 1;
}

void ResetCurPosSaveState() {
    s_CurPosSave = {};
}

int32_t CheckCurPosSave(double speedKmh) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr || s->GpsFixState != 0) return 0;
    CurPosSaveState& st = s_CurPosSave;
    if (speedKmh >= 10) st.lastMovingKmh = speedKmh;
    int32_t save = 0;
    if (st.lastMovingKmh >= 10 && speedKmh <= 10) {
        save = 1; // just slowed down
    } else if (st.ticks++ >= 10 &&
               GeoDistance(st.lastX, st.lastY, g_VehicleState.x, g_VehicleState.y) >= 200) {
        save = 1;
    }
    if (!save) return 0;
    st.lastMovingKmh = 0;
    st.ticks = 0;
    st.lastX = g_VehicleState.x;
    st.lastY = g_VehicleState.y;
    return 1;
}
