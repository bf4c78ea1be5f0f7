// libFuzzer target of the traffic file list: the input is TMC/filelist.pxd of the scratch card,
// whose kit traffic file lies at TMC/KIT/LI.DAT; the list is read for the settings' current
// provider and zone and the path it names handed to the traffic overlay, and its text is read
// for other providers and zones.
#include "core/navcontext.h"
#include "render/overlay/tmc_overlay.h"
#include "services/traffic_settings.h"
#include "tests/fuzz/fuzz_map.h"
#include "tools/tmckit/traffic_file.h"

#include <cstring>
#include <memory>

namespace {

FuzzBytes Text(const std::string& s) {
    return FuzzBytes(s.begin(), s.end());
}

FuzzBytes KitTrafficFile() {
    KitTrafficSpec spec;
    spec.x0 = kFuzzVaduzX - 5000;
    spec.y0 = kFuzzVaduzY - 5000;
    spec.x1 = kFuzzVaduzX + 5000;
    spec.y1 = kFuzzVaduzY + 5000;
    return BuildTrafficFile(spec);
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty()) FuzzSeedCardFile(card, "TMC/filelist.pxd");
    FuzzSeed("kit_list", Text(BuildTrafficFileList(4, "KIT", 9, "LI.DAT")));
    FuzzSeed("two_each", Text("#2 2#1 provA\\ #4 KIT\\ #11 zoneA.dat #9 LI.DAT "));
    FuzzSeed("long_name", Text("#1 1#4 " + std::string(300, 'n') + " #9 LI.DAT "));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool map = false;
    if (!map) {
        FuzzPutKitMap();
        const FuzzBytes file = KitTrafficFile();
        FuzzPutFile("TMC/KIT/LI.DAT", file.data(), file.size());
        map = true;
    }
    FuzzPutFile("TMC/filelist.pxd", data, size);
    if (!FuzzMapStart()) return 0;
    NavContext* nav = FuzzNav();
    TmcOverlayInit(nav);
    auto record = std::make_unique<TrafficSettings>();
    std::memset(record.get(), 0, sizeof *record);
    record->entryCount = 1;
    record->currentEntry = 0;
    record->currentZone = 9;
    record->entries[0].zoneId = 9;
    record->entries[0].providerId = 4;
    void* saved = g_TrafficSettings;
    g_TrafficSettings = record.get();
    TrafficLoadFileList();
    g_TrafficSettings = saved;
    for (int32_t id : {-1, 0, 1, 2, 4, 9, 31}) {
        char path[TRAFFIC_PATH_BYTES];
        TrafficFileListPath(reinterpret_cast<const char*>(data), size, id, id, "F\\", path,
                            sizeof path);
    }
    TmcOverlayExit(nav);
    FuzzMapStop();
    return 0;
}
