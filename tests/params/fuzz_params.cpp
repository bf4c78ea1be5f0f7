// libFuzzer target of the user's files: the first byte of the input picks the file (and,
// with its top bit, has the file's header digest sealed again so that the body is read), the
// rest is the file. Start-up's load reads every file (absent ones give their defaults), the
// readers of the files it leaves to later run, then a save of everything and a second load.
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
#include "tests/fuzz/fuzz_support.h"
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

// What the start-up has set before it loads the files, as the parameter tests set it.
void SetUp() {
    g_NaviConfig.DeferSaveToHost = 0;
    g_NaviConfig.VolumeMode = 1;
    g_NaviConfig.DefaultVolumePercent = 50;
    g_NaviConfig.DefaultLayerProfile = 2;
    g_NaviConfig.StartupNoticeOption = 11;
    g_MaxVolume = 1000;
    std::strcpy(g_ParamsVersionText, "V1.0");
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
    for (uint32_t district : {0u, 1u, 110000u, 0xFFFFFFFFu}) {
        ReadFmStation(district);
        GetFmFrequency(district);
        FindFmSelection(district);
    }
}

void SeedFilesOf(const std::string& folder, const std::string& tag) {
    for (size_t i = 0; i < kFileCount; ++i) {
        FuzzBytes bytes = FuzzReadFile(folder + "/" + Relative(kFiles[i]));
        if (bytes.empty()) continue;
        bytes.insert(bytes.begin(), uint8_t(i));
        FuzzSeed(tag + "_" + kFiles[i].name, bytes);
    }
}

} // namespace

// The sample card's user files are the kit's sample user, written with the card's room: the kit's
// seeds below are the same files in this target's room.
void FuzzWriteSeeds(const std::string&) {
    // The kit's sample user in both layouts, and what the system saves of it.
    for (bool older : {false, true}) {
        ClearFiles();
        paramkit::WriteSampleParams(FuzzCard(), older, kAddressCapacity, kPlanCapacity);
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
    FuzzBytes bytes(data + 1, data + size);
    // A header that names its own size and magic gets its digest sealed again.
    if ((data[0] & 0x80) != 0 && bytes.size() >= sizeof(CheckedParamHeader) &&
        GetLe32(bytes.data() + 20) == PARAM_MAGIC && GetLe32(bytes.data() + 16) <= bytes.size())
        SealParamHeader(bytes.data(), GetLe32(bytes.data() + 16));
    FuzzPutFile(Relative(file), bytes.data(), bytes.size());
    LoadEverything();
    SaveParams(SAVE_ALL);
    SaveFmSelections();
    LoadEverything();
    CloseNaviParamsFile();
    CloseQueryHistoryFile();
    return 0;
}
