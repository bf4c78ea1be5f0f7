// libFuzzer target of the traffic service's reply: the input is a reply as the network library
// hands it over, checked as it came and once more with its CRC made right (so that the fuzzer
// reaches the sizes, counts and zlib data behind the checksum); a good snapshot's records go to
// the overlay over the kit's traffic file and map and are drawn at stage 2 of a frame, its events
// and time are read as the screens read them, and routing reads it: the levels of the roads
// around the car, and the congested records' links (any cell the reply names) as avoided links.
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "mapdb/road_records.h"
#include "mapdb/road_topology.h"
#include "platform/le_bytes.h"
#include "render/overlay/tmc_overlay.h"
#include "render/overlay/tmc_traffic.h"
#include "render/view/map_view.h"
#include "routeplan/route_plan.h"
#include "services/traffic_routing.h"
#include "services/traffic_service.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"
#include "tests/fuzz/fuzz_map.h"
#include "tools/tmckit/card_traffic.h"
#include "tools/tmckit/traffic_file.h"

#include "mapdb/cell_grid.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char* kFile = "TMC/KIT/LI.DAT";
constexpr const char* kPath = "\\Storage Card\\Navi\\TMC\\KIT\\LI.DAT";

FuzzBytes KitFile() {
    KitTrafficSpec spec = TrafficSpecOverCell(CellIdAtPoint(3, kFuzzVaduzX, kFuzzVaduzY));
    spec.groups = {{1, 0, 0}};
    spec.locationCount = 1;
    const uint32_t cell = uint32_t(CellIdAtPoint(1, kFuzzVaduzX, kFuzzVaduzY));
    KitTrafficShape s{101, cell, 0, 1, {}};
    for (int32_t i = 0; i < 4; ++i)
        s.points.push_back({kFuzzVaduzX + 300 * i, kFuzzVaduzY - 100 * i});
    spec.cells.push_back({cell, {s}});
    return BuildTrafficFile(spec);
}

FuzzBytes KitRecords() {
    const uint32_t cell = uint32_t(CellIdAtPoint(1, kFuzzVaduzX, kFuzzVaduzY));
    return BuildTrafficRecords({{101, cell, 10}, {101, cell, 45}, {999, cell, 80}});
}

// Routing's records, in static storage (the library's records are never heap-held here).
MainSettings g_Main;
EngineParams g_Params;
AvoidedLinkEntry g_Avoided[564];

void Route() {
    MainSettings* savedMain = g_MainSettings;
    EngineParams* savedParams = g_EngineParams;
    std::memset(static_cast<void*>(&g_Main), 0, sizeof g_Main);
    std::memset(static_cast<void*>(&g_Params), 0, sizeof g_Params);
    g_Main.StartPoint.x = g_Main.Destination.x = kFuzzVaduzX + 200000;
    g_Main.StartPoint.y = g_Main.Destination.y = kFuzzVaduzY;
    g_Params.routeRequest.avoidedLinks = g_Avoided;
    g_MainSettings = &g_Main;
    g_EngineParams = &g_Params;
    g_VehicleState.x = kFuzzVaduzX;
    g_VehicleState.y = kFuzzVaduzY;
    LinkRef near[16];
    int32_t n = 16;
    if (FindLinksNearPoint(kFuzzVaduzX, kFuzzVaduzY, 20000, 16, &n, near) == 0)
        for (int32_t i = 0; i < n && i < 16; ++i)
            TrafficLevelAt(near[i].cell, int16_t(near[i].link));
    ApplyTrafficToRouting();
    TrafficRestoreCostCount();
    ClearTrafficCostTable();
    g_MainSettings = savedMain;
    g_EngineParams = savedParams;
}

void DrawTrafficAtStage2(int16_t surface, const ViewTransform* view, int32_t stage) {
    if (stage == 2 && IsTrafficDataStale() == 0) TmcDrawTraffic(GetNavContext(), view, surface);
}

void Use(NavContext* nav, uint8_t* snapshot, const TrafficSnapshotInfo& info) {
    TrafficSnapshotTake(snapshot, info);
    SetTrafficDataValid(1);
    const uint8_t* records = nullptr;
    int32_t count = 0;
    if (GetTrafficSnapshotData(&records, &count) == 0)
        TmcSetTrafficRecords(nav, snapshot + TRAFFIC_REPLY_HEAD_BYTES, count);
    for (int32_t i = -1; i <= GetTrafficEventCount(); ++i) {
        TrafficEvent event;
        GetTrafficEvent(i, &event);
    }
    TrafficSnapshotTimeText();
    Route();
    FuzzMapFrames(kFuzzVaduzX, kFuzzVaduzY, 5000);
    TmcSetTrafficRecords(nav, nullptr, 0);
    SetTrafficDataValid(0);
    TrafficSnapshotTake(nullptr, TrafficSnapshotInfo{});
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    // The sample card's reply, which the service's server keeps beside the card.
    if (!card.empty()) {
        const FuzzBytes reply = FuzzReadFile(
            KitRepliesFolder(card) + "/" +
            TrafficReplyPath(KIT_TRAFFIC_HOST, ReadKitTrafficZone(card), KIT_TRAFFIC_PROVIDER));
        if (!reply.empty()) FuzzSeed("card_reply", reply);
    }
    FuzzSeed("kit_reply", BuildTrafficReply(KitRecords(), {"Stau"}));
    FuzzSeed("kit_plain", BuildTrafficReply(KitRecords(), {"Stau", "Unfall"}, false));
    FuzzSeed("error_code", FuzzBytes{'1', '0', '0', '1'});
    FuzzBytes counts = BuildTrafficReply(KitRecords(), {}, false);
    PutLe16(counts.data() + 10, 0xFFFF);
    PutLe16(counts.data() + 14, 0xFFFF);
    FuzzSeed("kit_counts_past", counts);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        FuzzPutKitMap();
        const FuzzBytes file = KitFile();
        FuzzPutFile(kFile, file.data(), file.size());
        ready = true;
    }
    if (!FuzzMapStart()) return 0;
    NavContext* nav = FuzzNav();
    TmcOverlayInit(nav);
    const TrafficLevelEntry levels[3] = {{59, 10013}, {29, 10012}, {0, 10014}};
    TmcSetLevelTable(nav, 3, levels);
    TmcOpenFile(nav, kPath);
    MapViewSetStageHook(nullptr, DrawTrafficAtStage2);
    auto settings = std::make_unique<TrafficSettings>();
    std::memset(settings.get(), 0, sizeof *settings);
    settings->useForRouting = 1;
    void* saved = g_TrafficSettings;
    g_TrafficSettings = settings.get();
    std::vector<uint8_t> snapshot(TRAFFIC_SNAPSHOT_BYTES);
    FuzzBytes reply(data, data + size);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            if (reply.size() < 8 || !FuzzFixDigests(true)) break;
            PutLe32(reply.data(), uint32_t(crc32(0, reply.data() + 4, uInt(reply.size() - 4))));
        }
        TrafficSnapshotInfo info{};
        if (TrafficCheckReply(reply.data(), uint32_t(reply.size()), snapshot.data(),
                              uint32_t(snapshot.size()), &info) == TRAFFIC_REPLY_SNAPSHOT)
            Use(nav, snapshot.data(), info);
    }
    g_TrafficSettings = saved;
    MapViewSetStageHook(nullptr, nullptr);
    TmcOverlayExit(nav);
    FuzzMapStop();
    return 0;
}
