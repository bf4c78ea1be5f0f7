/*
 * Saves and restores two pieces of navigation state across a restart: the planned route with its
 * points, and the car's position with the view settings. The route goes from the planner through a
 * scratch buffer into the file with a digest; on load it goes back to the planner, or is planned
 * again from the saved points if it cannot be used. Position and view travel as one fixed record
 * whose fields are range-checked on load. Planner calls go through g_RoutePlannerLink, and both
 * halves read and write g_MainSettings and g_VehicleState. CheckCurPosSave only decides when a
 * save is due; its caller does the saving.
 */
#include "params/routetemp.h"

#include "render3d/render3d_setup.h"
#include "core/config.h"
#include "core/engine_memory.h"
#include "params/paramfile.h"
#include "core/vehiclestate.h"
#include "platform/le_bytes.h"
#include "platform/scratch.h"
#include "core/frame_state.h"
#include "mapdb/geodesic.h"
#include "platform/osadapt.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_store.h"
#include "routeplan/saved_route.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kRouteTemp[] = "RouteTemp.pxd";
constexpr char kCurPos[] = "CurPos.pxd";

// The route itself is kept as a saved route of the planner; one that does not use every byte
// it was given counts as damaged.
uint32_t SavePlannedRoute(uint8_t* buffer, uint32_t capacity) {
    uint32_t n = 0;
    // A planner failure and an empty route both come back as 0, which SaveRouteTemp takes as no
    // route to write.
    return RoutePlan_SaveRoute(GetNavContext(), 0, buffer, capacity, &n) == 0 ? n : 0;
}
int32_t LoadPlannedRoute(const uint8_t* buffer, uint32_t size) {
    uint32_t n = 0;
    const int32_t rc =
        RoutePlan_LoadRoute(GetNavContext(), 0, -1, const_cast<uint8_t*>(buffer), size, &n);
    if (rc == 0 && n != size) {
        // The planner has already accepted the route at this point, so it has to be cleared again
        // before the failure is reported.
        RoutePlan_ClearRoute(GetNavContext());
        return -1;
    }
    return rc;
}
void ClearPlannedRoute() {
    RoutePlan_ClearRoute(GetNavContext());
}
void NoAvoidedLinks(int32_t) {}
void NoRegionMode() {}

// Where CheckCurPosSave stands between ticks.
struct CurPosSaveState {
    // The latest speed of 10 or more since the last save was due; 0 once that slowdown has been
    // used up.
    double lastMovingKmh;
    // Counts the calls that did not end in a slowdown save; back to 0 when a save falls due.
    int32_t ticks;
    int32_t lastX;
    int32_t lastY;
};
CurPosSaveState s_CurPosSave = {};

// Applies to saving and loading alike. A table of 100 links saved with the traffic service on is
// over the limit of 64 when loaded with it off, and is then skipped whole, not cut.
uint32_t AvoidedLinkLimit() {
    return g_NaviConfig.TrafficServiceEnabled != 0 ? AVOIDED_LINKS_MAX_TRAFFIC : AVOIDED_LINKS_MAX;
}

// Copies the point as it lies in memory. The places in the file are 52 bytes apart (40, 92, 144,
// 196, 248), so a larger RoutePoint would run into the next field.
void PutRoutePoint(uint8_t* at, const RoutePoint& point) {
    std::memcpy(at, &point, sizeof point);
}

} // namespace

// Every entry points to a function from the start, so the calls below need no null check; whoever
// replaces an entry must keep it non-null.
RoutePlannerLink g_RoutePlannerLink = {SavePlannedRoute, LoadPlannedRoute, ClearPlannedRoute,
                                       NoAvoidedLinks,   NoRegionMode,     StartRoutePlan};
int16_t g_SavedScaleLevel = -1;

int16_t PlannedRouteFlag() {
    NavContext* nav = GetNavContext();
    if (nav == nullptr || nav->route == nullptr) return 0;
    int16_t flag;
    std::memcpy(&flag, nav->route, 2);
    return flag;
}

// Without a route store the flag is dropped silently, and PlannedRouteFlag goes on returning 0.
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
    // The route stays in this scratch half until it has been digested and written, so nothing in
    // between may use that buffer.
    if (flag == 1 && g_ScratchHalfB != nullptr)
        n = g_RoutePlannerLink.saveRoute(g_ScratchHalfB, g_ScratchHalfSize);
    if (flag != 1 || n == 0 || n > g_ScratchHalfSize) {
        // No route (or none the planner could write): bytes 4..31 keep what the file held.
        if (!BeginParamFileReplace(&r, kRouteTemp, 1)) return 0;
        int32_t ok = WriteParamAt(r.stream, 0, head, 4);
        // The 60 bytes from 32 to 91 are the flag, the two counts and the start point; they stop
        // just before the destination at 92. With flag 1 but no route bytes this write is skipped
        // and just the first magic word is renewed.
        if (flag != 1) ok = ok && WriteParamAt(r.stream, route_temp::kFlag, head + 32, 60);
        if (!ok) {
            AbortFileReplace(&r);
            return 0;
        }
        return CommitFileReplace(&r);
    }
    PutLe32(head + route_temp::kMagic2, ROUTE_TEMP_MAGIC);
    // The digest covers the route bytes alone, not the head or the avoided links after the route.
    // It fills bytes 8 to 23, up to the car position.
    ParamDigest(g_ScratchHalfB, n, head + route_temp::kDigest);
    PutLe32(head + route_temp::kCarX, uint32_t(g_VehicleState.x));
    PutLe32(head + route_temp::kCarY, uint32_t(g_VehicleState.y));
    PutRoutePoint(head + route_temp::kDestination, s->Destination);
    // Just the first via point and the first avoid point are stored, which is why LoadRouteTemp
    // restores either count as 1.
    PutRoutePoint(head + route_temp::kVia, s->ViaPoints[0]);
    PutRoutePoint(head + route_temp::kAvoid, s->AvoidPoints[0]);
    PutLe32(head + route_temp::kRouteLength, n);
    uint32_t k = 0;
    const void* links = nullptr;
    if (g_EngineParams != nullptr && g_EngineParams->routeRequest.avoidedLinks != nullptr) {
        k = g_EngineParams->routeRequest.avoidedLinkCount;
        // Cut to the limit, since LoadRouteTemp refuses a table whose count is above it.
        if (k > AvoidedLinkLimit()) k = AvoidedLinkLimit();
        links = g_EngineParams->routeRequest.avoidedLinks;
    }
    uint8_t count[4];
    PutLe32(count, k);
    if (!BeginParamFileReplace(&r, kRouteTemp, 0)) return 0;
    // The parts follow each other without gaps. A route of 1000 bytes with 2 links puts the count
    // at 252 + 1000 = 1252, the links at 1256 and the end at 1256 + 2 * 68 = 1392. The first
    // failed write stops the chain.
    int32_t ok = WriteParamAt(r.stream, 0, head, ROUTE_TEMP_ROUTE_OFFSET) &&
                 WriteParamAt(r.stream, ROUTE_TEMP_ROUTE_OFFSET, g_ScratchHalfB, n) &&
                 WriteParamAt(r.stream, ROUTE_TEMP_ROUTE_OFFSET + n, count, 4) &&
                 (k == 0 || WriteParamAt(r.stream, ROUTE_TEMP_ROUTE_OFFSET + n + 4, links,
                                         k * AVOIDED_LINK_RECORD));
    if (!ok) {
        // The new content is dropped as a whole, so a half-written route does not replace the old
        // file.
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
    // The list is rebuilt from nothing, via point first and destination last, because the planner
    // visits the points of the request. Without a point array the count stays 0.
    request->pointCount = 0;
    if (request->points != nullptr) {
        if (s->ViaPoints[0].valid == 1)
            request->points[request->pointCount++] = {s->ViaPoints[0].x, s->ViaPoints[0].y};
        // Added whatever its valid mark says: LoadRouteTemp clears that mark on a damaged route
        // and still plans to these coordinates.
        request->points[request->pointCount++] = {s->Destination.x, s->Destination.y};
    }
    // The avoided links and the region mode are set up before the plan starts, so that they are in
    // place for it.
    g_RoutePlannerLink.buildAvoidedLinks(s->AvoidPointCount);
    g_RoutePlannerLink.setRegionMode();
    return g_RoutePlannerLink.startRoutePlan(request) == 0 ? 1 : 0;
}

void LoadRouteTemp() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    // Comes before the file is opened, so a missing or damaged file leaves no earlier route
    // standing.
    g_RoutePlannerLink.clearRoute();
    Stream* stream = OpenParamFileRead(kRouteTemp);
    if (stream == nullptr) return;
    int32_t length = ParamFileLength(stream);
    uint8_t head[ROUTE_TEMP_ROUTE_OFFSET];
    // The length test comes first: it keeps the magic from being compared in a buffer that was not
    // filled.
    if (length < 4 || !ReadParamAt(stream, 0, head, 4) || GetLe32(head) != ROUTE_TEMP_MAGIC) {
        FileClose(stream);
        ReportDamagedParamFile(kRouteTemp, "head damaged, no route restored");
        return;
    }
    // A file saved without a route holds its head alone: nothing to restore.
    if (length < int32_t(sizeof head) || !ReadParamAt(stream, 0, head, sizeof head) ||
        GetLe32(head + route_temp::kFlag) != 1) {
        FileClose(stream);
        return;
    }
    // Set ahead of the load; the failure path below puts it back to 0 unless a new plan starts.
    SetPlannedRouteFlag(1);
    // A saved count of 0 leaves the count in the settings as it is.
    if (GetLe16(head + route_temp::kViaCount) != 0) s->ViaPointCount = 1;
    if (GetLe16(head + route_temp::kAvoidCount) != 0) s->AvoidPointCount = 1;
    std::memcpy(&s->StartPoint, head + route_temp::kStart, sizeof(RoutePoint));
    std::memcpy(&s->Destination, head + route_temp::kDestination, sizeof(RoutePoint));
    std::memcpy(&s->ViaPoints[0], head + route_temp::kVia, sizeof(RoutePoint));
    std::memcpy(&s->AvoidPoints[0], head + route_temp::kAvoid, sizeof(RoutePoint));

    // A length beyond the route buffer or the file is treated as a damaged route.
    uint32_t n = GetLe32(head + route_temp::kRouteLength);
    uint8_t* buffer = g_MultiRouteSet != nullptr ? g_MultiRouteSet->buffers[0] : nullptr;
    // Both limits matter: the first keeps the read inside the route buffer, the second inside the
    // file. The link table is also located from n, so it is skipped when this fails.
    int32_t sane =
        n <= ROUTE_TEMP_MAX_ROUTE && uint64_t(ROUTE_TEMP_ROUTE_OFFSET) + n <= uint64_t(length);
    int32_t loaded = 0;
    if (sane && buffer != nullptr && ReadParamAt(stream, ROUTE_TEMP_ROUTE_OFFSET, buffer, n) &&
        ParamDigestMatches(buffer, n, head + route_temp::kDigest)) {
        loaded = g_RoutePlannerLink.loadRoute(buffer, n) == 0;
        // A route with a good digest that the planner refuses gets here without a damage report,
        // and the start and destination stay marked valid.
        if (!loaded) g_RoutePlannerLink.clearRoute();
    } else {
        // Without a buffer nothing was read, so the file is not reported as damaged; the route is
        // still planned again.
        if (buffer != nullptr)
            ReportDamagedParamFile(kRouteTemp,
                                   "route %s, route planned again from the saved points",
                                   sane ? "digest mismatch" : "length out of range");
        s->StartPoint.valid = 0;
        s->Destination.valid = 0;
        g_RoutePlannerLink.clearRoute();
    }
    if (!loaded) {
        SetPlannedRouteFlag(0);
        // The new plan starts from where the car was at the save, not from the route's original
        // start point.
        int32_t x = GetLeI32(head + route_temp::kCarX);
        int32_t y = GetLeI32(head + route_temp::kCarY);
        if (PlanRouteFromSavedPoints(x, y)) SetPlannedRouteFlag(1);
    }

    RouteRequest* request = g_EngineParams != nullptr ? &g_EngineParams->routeRequest : nullptr;
    uint8_t word[4];
    // Done after any new planning, so a table taken from the file is what the request holds on
    // return. It needs a plausible route length but not a matching digest.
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
    // The level kept by the view wins; -1 means there is none, and the current setting is stored.
    record.scaleLevel = g_SavedScaleLevel != -1 ? g_SavedScaleLevel : s->ScaleLevel;
    record.viewMode = int16_t(s->MapViewMode);
    record.layerProfileMode = s->LayerProfileMode;
    record.volume = s->Volume;
    record.voiceMuted = s->VoiceMuted;
    // On the simulation screen the position stays 0,0, which LoadCurPos takes as no position
    // saved.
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

namespace {

// The area the map screens can show (the pan bounds): a saved position outside it is damage.
constexpr int32_t kCoveredX0 = 216000000, kCoveredX1 = 561600000;
constexpr int32_t kCoveredY0 = 4800000, kCoveredY1 = 235200000;
// District codes: the province number (1..99) times 10,000 plus the district within it; 0
// stands for none (the search then takes its default).
constexpr uint32_t kDistrictMin = 10000, kDistrictMax = 999999;

// Both ends are included: 10000 and 999999 pass, 9999 and 1000000 do not, and 0 passes as no
// district.
bool IsDistrictCode(uint32_t code) {
    return code == 0 || (code >= kDistrictMin && code <= kDistrictMax);
}

bool InCoveredArea(int32_t x, int32_t y) {
    return x >= kCoveredX0 && x <= kCoveredX1 && y >= kCoveredY0 && y <= kCoveredY1;
}

} // namespace

int32_t LoadCurPos() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return 0;
    Stream* stream = OpenParamFileRead(kCurPos);
    if (stream == nullptr) return 0;
    CurPosRecord record = {};
    const int32_t length = ParamFileLength(stream);
    ReadBytesAt(stream, 0, &record, sizeof record); // a short file leaves zeros
    FileClose(stream);
    if (length != int32_t(sizeof record)) {
        // Not a record this program wrote: nothing of it is taken.
        ReportDamagedParamFile(kCurPos, "%d bytes, not %u: position and view not taken", length,
                               unsigned(sizeof record));
        // Writes a full record from the current state over the damaged one, so the next load finds
        // the expected length.
        SaveCurPos();
        return 1;
    }
    // Each field is checked against its range; one outside takes its default, the rest is
    // taken as saved.
    DamageNote bad = {};
    // Falls back to the configured number of levels while the real count is not above 0.
    const int32_t levels = g_ScaleLevelCount > 0 ? g_ScaleLevelCount : CONFIG_SCALE_LEVELS;
    if (record.scaleLevel >= 0 && record.scaleLevel < levels) {
        s->ScaleLevel = record.scaleLevel;
    } else {
        bad.Add("scale level %d", int(record.scaleLevel));
        s->ScaleLevel = 2;
    }
    if (record.viewMode >= 0 && record.viewMode <= 2) {
        s->MapViewMode = uint16_t(record.viewMode);
    } else {
        bad.Add("view mode %d", int(record.viewMode));
        // The fallback is mode 2 where 3D rendering is available and mode 0 elsewhere.
        s->MapViewMode = g_Render3DAvailable ? 2 : 0;
    }
    if (record.layerProfileMode >= 1 && record.layerProfileMode <= 3) {
        s->LayerProfileMode = record.layerProfileMode;
    } else {
        bad.Add("layer profile %u", unsigned(record.layerProfileMode));
        s->LayerProfileMode = uint32_t(g_NaviConfig.DefaultLayerProfile);
    }
    if (record.volume >= uint32_t(g_MinVolume) && record.volume <= uint32_t(g_MaxVolume)) {
        s->Volume = record.volume;
    } else {
        bad.Add("volume %u", unsigned(record.volume));
        s->Volume = uint32_t(g_MaxVolume / 100 * g_NaviConfig.DefaultVolumePercent);
    }
    if (record.voiceMuted <= 1) {
        s->VoiceMuted = uint8_t(record.voiceMuted);
    } else {
        bad.Add("mute word %u", unsigned(record.voiceMuted));
        s->VoiceMuted = 0;
    }
    // Valid headings run from 0 to 359; 360 is rejected, not turned into 0.
    if (record.heading >= 0 && record.heading < 360) {
        g_VehicleState.heading = record.heading;
    } else {
        bad.Add("heading %d", int(record.heading));
        g_VehicleState.heading = 0;
    }
    if (record.x == 0 && record.y == 0) {
        // Saved on the simulation screen, which keeps no position: the position the settings
        // file gave stays.
    } else if (InCoveredArea(record.x, record.y)) {
        g_VehicleState.x = record.x;
        g_VehicleState.y = record.y;
    } else {
        // Unlike the other fields, the position has no default: the vehicle state keeps what it
        // had.
        bad.Add("position %d,%d", int(record.x), int(record.y));
    }
    if (IsDistrictCode(record.searchDistrict)) {
        s->SearchDistrict = record.searchDistrict;
    } else {
        bad.Add("search district %u", unsigned(record.searchDistrict));
        // The replacement is itself a valid code, so the record saved below passes this check next
        // time.
        s->SearchDistrict = kDistrictMin;
    }
    if (IsDistrictCode(record.secondDistrict)) {
        s->SecondDistrict = record.secondDistrict;
    } else {
        bad.Add("second district %u", unsigned(record.secondDistrict));
        s->SecondDistrict = kDistrictMin;
    }
    // In mode 0 the volume read from the device replaces the one just taken from the record; in
    // the other modes the record's volume is applied to the device.
    if (g_NaviConfig.VolumeMode == 0)
        s->Volume = GetVolume();
    else
        SetVolume(s->Volume);
    if (bad.parts != 0) {
        ReportDamagedParamFile(kCurPos, "%s out of range: %s", bad.text,
                               bad.parts == 1 ? "that field reset" : "those fields reset");
        // Comes after all fields and the volume are settled, so the rewritten file holds the
        // replacements and the same damage is not reported at each start.
        SaveCurPos();
    }
    return 1;
}

void ResetCurPosSaveState() {
    s_CurPosSave = {};
}

int32_t CheckCurPosSave(double speedKmh) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr || s->GpsFixState != 0) return 0;
    CurPosSaveState& st = s_CurPosSave;
    // Remembered while moving and used once by the test below. With speeds 50, 30, 8, 5 the save
    // falls due at 8; at 5 the remembered speed is already 0. A speed of exactly 10 meets both
    // tests and gives 1 at once.
    if (speedKmh >= 10) st.lastMovingKmh = speedKmh;
    int32_t save = 0;
    if (st.lastMovingKmh >= 10 && speedKmh <= 10) {
        save = 1; // just slowed down
    } else if (st.ticks++ >= 10 &&
               GeoDistance(st.lastX, st.lastY, g_VehicleState.x, g_VehicleState.y) >= 200) {
        save = 1;
    }
    if (!save) return 0;
    // The state moves on here and not in SaveCurPos, so a caller that ignores the 1 loses this
    // save and waits for the next trigger.
    st.lastMovingKmh = 0;
    st.ticks = 0;
    st.lastX = g_VehicleState.x;
    st.lastY = g_VehicleState.y;
    return 1;
}
