#include "params/saveparams.h"

#include "core/config.h"
#include "core/engine_memory.h"
#include "platform/cusdll.h"
#include "core/navcontext.h"
#include "params/addrparams.h"
#include "params/blockfiles.h"
#include "core/mainsettings.h"
#include "params/naviparams.h"
#include "params/paramfile.h"
#include "params/plugin_poi_layer.h"
#include "params/shown_categories.h"
#include "platform/card_lock.h"
#include "platform/card_notice.h"
#include "platform/debuglog.h"
#include "params/routetemp.h"
#include "params/updateinfo.h"
#include "params/userlists.h"
#include "platform/osadapt.h"
#include "port/win_handle.h"
#include "services/traffic_routing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

uint16_t g_DeferredSaveMask = 0;
ParamFileObserver g_ParamFileObserver = nullptr;

namespace {

const char* NavFolder() {
    NavContext* nav = GetNavContext();
    return nav != nullptr ? nav->programFolder : "";
}

void Observe(const char* file) {
    if (g_ParamFileObserver != nullptr) g_ParamFileObserver(file);
}

// The more serious result wins: -1, then -2, then -3, then 0.
int32_t Worse(int32_t a, int32_t b) {
    if (a == 0) return b;
    if (b == 0) return a;
    return a > b ? a : b;
}

int32_t BlockResult(int32_t written) {
    return written ? 0 : PARAMS_WRITE_FAILED;
}

// The files' own savers give 1 when written and 0 when not; any other code is passed on.
int32_t FileResult(int32_t result) {
    if (result == 1) return 0;
    if (result == 0) return PARAMS_WRITE_FAILED;
    return result;
}

void ClearErrors() {
    errno = 0;
    win::SetLastError(0);
}

// One log line for each file a save could not write, with the reason the system gave: the C
// library's, else the file layer's (a write-protected card refuses before any write).
int32_t Reported(const char* file, int32_t result, int error) {
    if (result == 0) return 0;
    const win::DWORD code = win::GetLastError();
    char reason[64];
    if (error != 0)
        std::snprintf(reason, sizeof reason, "%s", std::strerror(error));
    else if (code == win::ERROR_ACCESS_DENIED)
        std::snprintf(reason, sizeof reason, "access denied");
    else if (code != 0)
        std::snprintf(reason, sizeof reason, "system error %u", unsigned(code));
    else
        std::snprintf(reason, sizeof reason, "write refused");
    RunLog("save: %s not written: %s", file, reason);
    return result;
}

// Runs one file's saver and reports it when it failed.
int32_t SaveOne(const char* file, int32_t (*save)()) {
    ClearErrors();
    const int32_t result = FileResult(save());
    return Reported(file, result, errno);
}

int32_t SaveRouteFiles(uint32_t*) {
    TrafficRestoreCostCount();
    Observe("RouteTemp.pxd");
    int32_t result = SaveOne("RouteTemp.pxd", SaveRouteTemp);
    Observe("MutiRoutes.pxd");
    // Without the alternative-route set there is nothing to save.
    if (g_MultiRouteSet == nullptr) return result;
    return Worse(result, SaveOne("MutiRoutes.pxd", SaveMultiRoutes));
}

// Blocks of NaviParams.pxd this save takes from memory; the file is written once, at the end.
uint32_t s_NaviBlocks = 0;

int32_t SaveVehicle(uint32_t*) {
    Observe("NaviParams.pxd:VehicleState");
    s_NaviBlocks |= NAVI_BLOCK_VEHICLE;
    return 0;
}

int32_t SaveSettings(uint32_t* mask) {
    Observe("NaviParams.pxd:MainSettings");
    *mask |= SAVE_CUR_POS;
    s_NaviBlocks |= NAVI_BLOCK_SETTINGS;
    return 0;
}

template <const char* Name, int32_t (*Save)()>
int32_t SaveFile(uint32_t*) {
    Observe(Name);
    return SaveOne(Name, Save);
}

constexpr char kOldDest[] = "OldDest.pxd";
constexpr char kSavedCurPos[] = "CurPos.pxd";
constexpr char kTmc[] = "TMC.pxd";
constexpr char kVks[] = "VKS.pxd";
constexpr char kAddr[] = "AddrParams.pxd";
constexpr char kHisTrack[] = "HisTrackParams.pxd";
constexpr char kRoutePlans[] = "RPParams.pxd";
constexpr char kCameras[] = "CustomCamera.pxd";
constexpr char kQueryHistory[] = "QueryHistory.pxd";

// The route-plan list is read and written back as it is.
int32_t SaveRoutePlansAgain() {
    return EditRoutePlanList(0, 0);
}

struct SaveBit {
    uint32_t bit;
    int32_t (*save)(uint32_t* mask);
};

// Served in this order; the settings bit adds the position file further down.
const SaveBit kSaveBits[] = {
    {SAVE_ROUTE, SaveRouteFiles},
    {SAVE_VEHICLE, SaveVehicle},
    {SAVE_SETTINGS, SaveSettings},
    {SAVE_OLD_DEST, SaveFile<kOldDest, SaveOldDestinations>},
    {SAVE_CUR_POS, SaveFile<kSavedCurPos, SaveCurPos>},
    {SAVE_TRAFFIC, SaveFile<kTmc, SaveTrafficState>},
    {SAVE_VKS, SaveFile<kVks, SaveVksFile>},
    {SAVE_ADDRESS, SaveFile<kAddr, SaveAddrBookAll>},
    {SAVE_TRACKS, SaveFile<kHisTrack, SaveHisTrack>},
    {SAVE_TRACK_POINTS, SaveFile<kHisTrack, SaveHisTrack>},
    {SAVE_ROUTE_PLANS, SaveFile<kRoutePlans, SaveRoutePlansAgain>},
    {SAVE_CAMERAS, SaveFile<kCameras, SaveCustomCameras>},
    {SAVE_QUERY_HISTORY, SaveFile<kQueryHistory, SaveQueryHistory>},
};

int32_t SoundIsPlaying() {
    return g_CusDll.CusDLL_IsPlaySound != nullptr && g_CusDll.CusDLL_IsPlaySound(0) == 1;
}

} // namespace

namespace {

int32_t WriteParams(uint32_t mask) {
    ClearErrors();
    Stream* stream = OpenNaviParamsFile(NavFolder());
    if (stream == nullptr) return Reported("NaviParams.pxd", PARAMS_NO_MAIN_FILE, errno);
    int32_t result = 0;
    if (mask == SAVE_ALL) {
        // The header goes out with the whole file below (SAVE_ALL selects both blocks).
        Observe("NaviParams.pxd:Header");
        TrafficRestoreCostCount();
    }
    s_NaviBlocks = 0;
    for (const SaveBit& entry : kSaveBits)
        if ((mask & entry.bit) != 0) result = Worse(result, entry.save(&mask));
    if (s_NaviBlocks != 0) {
        Observe("NaviParams.pxd:Directory");
        ClearErrors();
        const int32_t written = BlockResult(SaveNaviParamsFile(NavFolder(), s_NaviBlocks));
        result = Worse(result, Reported("NaviParams.pxd", written, errno));
    }
    CloseNaviParamsFile();
    return result;
}

} // namespace

namespace {

// A driver must not lose the address book unknowingly: the session's first failed save says
// so, after the card lock is left (the notice waits for the user).
int32_t Told(int32_t result) {
    if (result == PARAMS_NO_MAIN_FILE || result == PARAMS_WRITE_FAILED)
        ShowCardNotWritableNoticeOnce();
    return result;
}

} // namespace

int32_t SaveParams(uint32_t mask) {
    int32_t result;
    {
        CardFilesLock lock;
        mask &= 0xFFFF;
        if (g_NaviConfig.DeferSaveToHost == 1 && SoundIsPlaying()) {
            g_DeferredSaveMask = uint16_t(g_DeferredSaveMask | mask);
            return 0;
        }
        result = WriteParams(mask);
    }
    return Told(result);
}

int32_t WriteDeferredSaves() {
    int32_t result;
    {
        CardFilesLock lock;
        const uint32_t mask = g_DeferredSaveMask;
        g_DeferredSaveMask = 0;
        result = mask != 0 ? WriteParams(mask) : 0;
    }
    return Told(result);
}

void ReissueDeferredSave() {
    if (g_NaviConfig.DeferSaveToHost != 1 || g_DeferredSaveMask == 0) return;
    SaveParams(g_DeferredSaveMask);
    if (g_CusDll.CusDLL_IsPlaySound != nullptr && g_CusDll.CusDLL_IsPlaySound(0) == 0)
        g_DeferredSaveMask = 0;
}

int32_t LoadAllParamFiles(const char* programFolder) {
    char path[260];
    CloseNaviParamsFile();
    // At start-up a missing file means a first start: defaults, not the records in memory.
    RemoveStaleParamCopies();
    if (BuildNaviParamsPath(programFolder, path, sizeof path)) {
        g_NaviParamsStream = FileOpen(path, "r+b");
        // A write-protected card still has the user's settings to read.
        if (g_NaviParamsStream == nullptr) g_NaviParamsStream = FileOpen(path, "rb");
    }
    if (g_NaviParamsStream == nullptr) {
        CreateNaviParams();
    } else if (LoadNaviParams() == 0) {
        LoadRouteTemp();
    }
    LoadOldDestinations();
    LoadMultiRoutes();
    LoadHisTrack();
    LoadRoutePlanFile();
    LoadCustomCameras();
    LoadAddrBookFile();
    LoadTrafficState();
    LoadVksFile();
    LoadPluginPoiLayer();
    return 0;
}

int32_t LoadParams(const char* programFolder) {
    CardFilesLock lock;
    LoadUpdateInfo();
    LoadAllParamFiles(programFolder);
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return 0;
    int32_t count = s->MapContentIdCount;
    if (count > 200) count = 200;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (s->MapContentIds[i] != 1210) s->MapContentIds[kept++] = s->MapContentIds[i];
    for (int32_t i = kept; i < count; ++i)
        s->MapContentIds[i] = 0;
    s->MapContentIdCount = kept < 1 ? 0 : kept;
    RebuildShownCategoryList();
    return 0;
}
