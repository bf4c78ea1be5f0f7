// libFuzzer target of the user's files: the first byte of the input picks the file (and, with
// its top bit, has the file's digests fixed, its bodies' and then its head's, as the card kit
// seals it, so that damaged bodies are read), the rest is the file. Start-up's load reads every
// file (absent ones give their defaults) with the traffic and one-key services on and the
// alternative routes' set in place, the readers of the files it leaves to later run, then a
// save of everything and a second load.
#include "core/config.h"
#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/messages.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "params/addrparams.h"
#include "params/blockfiles.h"
#include "params/naviparams.h"
#include "params/paramfile.h"
#include "params/routetemp.h"
#include "params/saveparams.h"
#include "params/updateinfo.h"
#include "params/userlists.h"
#include "platform/cusdll.h"
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "platform/textenc.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/paramkit/navi_params.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// The files by the folder they lie in.
struct UserFile {
    const char* folder;
    const char* name;
};
constexpr UserFile kFiles[] = {
    {"NaviParamsFile", "NaviParams.pxd"},
    {"NaviParamsFile", "RouteTemp.pxd"},
    {"NaviParamsFile", "CurPos.pxd"},
    {"NaviParamsFile", "AddrParams.pxd"},
    {"NaviParamsFile", "RPParams.pxd"},
    {"NaviParamsFile", "HisTrackParams.pxd"},
    {"NaviParamsFile", "CustomCamera.pxd"},
    {"NaviParamsFile", "QueryHistory.pxd"},
    {"NaviParamsFile", "OldDest.pxd"},
    {"NaviParamsFile", "VKS.pxd"},
    {"NaviParamsFile", "TMC.pxd"},
    {"NaviParamsFile", "MutiRoutes.pxd"},
    {"NaviParamsFile", "fmselections.pxd"},
    {"", "NaviUpdateInfo.pxd"},
    {"", "NaviBackupTip.pxd"},
    {"", "RARUDI.PXD"},
};
constexpr size_t kFileCount = std::size(kFiles);

std::string Relative(const UserFile& f) {
    return f.folder[0] != 0 ? std::string(f.folder) + "/" + f.name : std::string(f.name);
}

// The address book's and the route plans' room as a unit configures it, small: the files' size
// and a save's work follow it (the sample card's 2,000 entries and 1,000 plans made seeds of
// 0.4 and 1.2 MB, and a load cleared a plan buffer of 1.2 MB).
constexpr int32_t kAddressCapacity = 40;
constexpr int32_t kPlanCapacity = 16;

std::unique_ptr<MainSettings> s_Settings;
std::unique_ptr<EngineParams> s_Engine;
std::vector<uint8_t> s_AddressEntries;
std::vector<uint8_t> s_Tracks;
std::vector<uint8_t> s_Traffic, s_Vks, s_Route;
MultiRouteSet s_Routes;

// What the start-up has set before it loads the files, as the parameter tests set it.
void SetUp() {
    g_NaviConfig.DeferSaveToHost = 0;
    g_NaviConfig.VolumeMode = 1;
    g_NaviConfig.DefaultVolumePercent = 50;
    g_NaviConfig.DefaultLayerProfile = 2;
    g_NaviConfig.StartupNoticeOption = 11;
    g_MaxVolume = 1000;
    // The version text of the program the kit's files are written for (a file with another one
    // loads as defaults).
    UnicodeToGbk(paramkit::NaviParamsRecord{}.versionText.c_str(), g_ParamsVersionText);
    std::strcpy(g_PathSep, "\\");
    ClearCusDllEntries(&g_CusDll);
    g_DeferredSaveMask = 0;
    if (!s_Settings) s_Settings = std::make_unique<MainSettings>();
    if (!s_Engine) s_Engine = std::make_unique<EngineParams>();
    std::memset(s_Settings.get(), 0, sizeof(MainSettings));
    g_MainSettings = s_Settings.get();
    // The user data buffers start-up allocates before the load: without them the address book's
    // entries and the saved tracks are never read.
    s_AddressEntries.assign(size_t(kAddressCapacity) * ADDRESS_ENTRY_BYTES, 0);
    s_Tracks.assign(TRACK_BUFFER_BYTES, 0);
    g_MainSettings->AddrEntries = s_AddressEntries.data();
    g_MainSettings->Tracks = s_Tracks.data();
    g_AddrEntryCapacity = kAddressCapacity;
    g_RoutePlanCapacity = kPlanCapacity;
    // The services' records and the alternative routes' set, as a unit with both services
    // allocates them; of the routes only the first buffer, which the route template's route
    // is read into.
    s_Traffic.assign(TRAFFIC_SETTINGS_SIZE, 0);
    s_Vks.assign(VKS_SETTINGS_SIZE, 0);
    s_Route.assign(MULTI_ROUTE_BUFFER_SIZE, 0);
    s_Routes = MultiRouteSet{};
    s_Routes.buffers[0] = s_Route.data();
    g_TrafficSettings = s_Traffic.data();
    g_VksSettings = s_Vks.data();
    g_MultiRouteSet = &s_Routes;
    g_EngineParams = s_Engine.get();
    NavContext* nav = NavContextRecord();
    std::memset(nav, 0, sizeof *nav);
    std::strcpy(nav->programFolder, port::kDefaultProgramFolder);
    nav->settings = g_MainSettings;
    nav->vehicle = &g_VehicleState;
    g_NavContext = nav;
    std::memset(&g_VehicleState, 0, sizeof g_VehicleState);
}

void ClearFiles() {
    CloseNaviParamsFile();
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(FuzzCard()) / "NaviParamsFile", ignored);
    std::filesystem::create_directories(std::filesystem::path(FuzzCard()) / "NaviParamsFile");
    for (const UserFile& f : kFiles)
        if (f.folder[0] == 0) FuzzRemoveFile(f.name);
}

void LoadEverything() {
    LoadParams(NavContextRecord()->programFolder);
    LoadCurPos();
    LoadQueryHistory();
    LoadQueryHistoryAlias();
    LoadFmSelections();
    uint8_t tip[BACKUP_TIP_SIZE];
    ReadBackupTip(tip);
    const int32_t capacity = RoutePlanCapacity();
    if (capacity > 0 && capacity <= 4000) {
        std::vector<uint8_t> plans(size_t(capacity) * ROUTE_PLAN_ENTRY_SIZE);
        LoadRoutePlanList(plans.data());
    }
    DateTimeRecord first;
    UpdateInfoFirstGpsDate(&first);
    ForgetFmStationCache();
    for (uint32_t district :
         {0u, 1u, 110000u, paramkit::SAMPLE_FM_CITY, paramkit::SECOND_FM_CITY, 0xFFFFFFFFu}) {
        ReadFmStation(district);
        GetFmFrequency(district);
        FindFmSelection(district);
    }
}

// The input of a file: its index with the top bit (digests fixed), then its bytes.
FuzzBytes Input(size_t file, const FuzzBytes& bytes) {
    FuzzBytes input{uint8_t(0x80 | file)};
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

// Where each file's first body begins: a damaged seed has eight bytes there made 0xFF (counts,
// kinds and texts that the body's readers must bound).
struct Body {
    const char* name;
    size_t at;
};
constexpr Body kBodies[] = {
    {"NaviParams.pxd", 384},   {"RouteTemp.pxd", 252},     {"AddrParams.pxd", 160},
    {"RPParams.pxd", 96},      {"HisTrackParams.pxd", 96}, {"CustomCamera.pxd", 96},
    {"QueryHistory.pxd", 88},  {"OldDest.pxd", 84},        {"VKS.pxd", 88},
    {"TMC.pxd", 128 + 16},     {"fmselections.pxd", 64},   {"NaviUpdateInfo.pxd", 64},
    {"NaviBackupTip.pxd", 64},
};

void SeedFilesOf(const std::string& folder, const std::string& tag) {
    for (size_t i = 0; i < kFileCount; ++i) {
        const FuzzBytes bytes = FuzzReadFile(folder + "/" + Relative(kFiles[i]));
        if (bytes.empty()) continue;
        FuzzSeed(tag + "_" + kFiles[i].name, Input(i, bytes));
        for (const Body& body : kBodies) {
            if (std::strcmp(body.name, kFiles[i].name) != 0 || bytes.size() < body.at + 8) continue;
            FuzzBytes damaged = bytes;
            std::memset(damaged.data() + body.at, 0xFF, 8);
            FuzzSeed(tag + "_damaged_" + kFiles[i].name, Input(i, damaged));
            // The same with its digests as they came: the loader's fall-back.
            FuzzBytes kept = Input(i, damaged);
            kept[0] &= 0x7F;
            FuzzSeed(tag + "_digest_" + kFiles[i].name, kept);
        }
    }
}

// The files the kit's sample user leaves out: a route template with route bytes, the services'
// records, the reminder records.
void WriteOtherKitFiles(const std::string& card) {
    const std::string folder = card + "/NaviParamsFile/";
    paramkit::Bytes route = paramkit::RouteTempFile(
        410000000, 81000000, paramkit::OldDestination(400000000, 80000000, u"起点"),
        paramkit::OldDestination(415000000, 81500000, u"途经"),
        paramkit::OldDestination(420000000, 82000000, u"终点"));
    route.resize(252 + 64, 0x5A);
    paramkit::Put32(route, 248, 64);
    paramkit::SealUserFileAgain("RouteTemp.pxd", &route);
    paramkit::WriteFile(folder + "RouteTemp.pxd", route);
    paramkit::WriteFile(folder + "TMC.pxd",
                        paramkit::TrafficFile(TMC_VERSION, paramkit::TrafficSettingsRecord(
                                                               990100, u"Vaduz", 1, u"KIT")));
    paramkit::WriteFile(folder + "VKS.pxd",
                        paramkit::BlockFile("Peltrino VKSParams",
                                            paramkit::Bytes(VKS_SETTINGS_SIZE, 7),
                                            VKS_SETTINGS_SIZE));
    paramkit::WriteFile(folder + "fmselections.pxd",
                        paramkit::FmSelectionsFile({{paramkit::SAMPLE_FM_CITY, 955}}));
    paramkit::WriteFile(card + "/NaviUpdateInfo.pxd",
                        paramkit::UpdateInfoFile({2011, 6, 4, 9}, paramkit::Bytes(16, 3)));
    paramkit::WriteFile(card + "/NaviBackupTip.pxd", paramkit::BackupTipFile(20110101, 20110601));
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    // The sample card's own user files, written with the card's room (2,000 entries, 1,000
    // plans), which this target's room holds fewer of.
    if (!card.empty()) {
        for (const char* name :
             {"NaviParams.pxd", "AddrParams.pxd", "CustomCamera.pxd", "HisTrackParams.pxd",
              "OldDest.pxd", "QueryHistory.pxd", "RPParams.pxd", "RARUDI.PXD"})
            for (size_t i = 0; i < kFileCount; ++i)
                if (std::strcmp(kFiles[i].name, name) == 0)
                    FuzzSeed(std::string("card_") + name,
                             Input(i, FuzzCardFile(card, Relative(kFiles[i]))));
    }
    // The kit's sample user in both layouts, and what the system saves of it.
    for (bool older : {false, true}) {
        ClearFiles();
        paramkit::WriteSampleParams(FuzzCard(), older, kAddressCapacity, kPlanCapacity);
        if (!older) WriteOtherKitFiles(FuzzCard());
        SeedFilesOf(FuzzCard(), older ? "kit_older" : "kit");
        SetUp();
        LoadEverything();
        SaveParams(SAVE_ALL);
        SaveFmSelections();
        SaveQueryHistory();
        SeedFilesOf(FuzzCard(), older ? "saved_older" : "saved");
    }
    CloseNaviParamsFile();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    ClearFiles();
    SetUp();
    const UserFile& file = kFiles[(data[0] & 0x7F) % kFileCount];
    paramkit::Bytes bytes(data + 1, data + size);
    if (FuzzFixDigests((data[0] & 0x80) != 0)) paramkit::SealUserFileAgain(file.name, &bytes);
    FuzzPutFile(Relative(file), bytes.data(), bytes.size());
    LoadEverything();
    SaveParams(SAVE_ALL);
    SaveFmSelections();
    LoadEverything();
    CloseNaviParamsFile();
    CloseQueryHistoryFile();
    return 0;
}
