// The start-up sequence on a card made with the card kit: the order it brings the system up in,
// its pauses and progress bar, and how it ends when data or memory is missing.
#include "guidance/layer_profile.h"
#include "mapdb/cell_grid.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/speech_text.h"
#include "app/service_message.h"
#include "locate/gps/demo_drive.h"
#include "platform/osadapt.h"
#include "mapdb/map_instance.h"
#include "mapdb/picture_store.h"
#include "mapdb/road_records.h"
#include "mapdb/map_overlays.h"
#include "tests/build_paths.h"
#include "tests/harness/startable_card.h"
#include "tests/harness/sample_map.h"
#include "tests/osmkit/sample_extract.h"
#include "tools/mapkit/kit_tables.h"
#include "tools/mapkit/map_header.h"
#include "tools/mapkit/picture_writer.h"
#include "app/config.h"
#include "app/cuslib.h"
#include "platform/cusdll.h"
#include "app/engine_memory.h"
#include "guidance/guidance_context.h"
#include "render3d/render3d_setup.h"
#include "render/view/map_view.h"
#include "app/entry.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "params/saveparams.h"
#include "core/vehiclestate.h"
#include "app/shutdown.h"
#include "app/startup_progress.h"
#include "app/system_init.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "port/win_memory.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/fontkit/fontkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace test_system_init {

namespace fs = std::filesystem;

std::vector<std::string> s_Steps;
std::vector<uint32_t> s_Sleeps;
std::string s_FailAtStep;

void RecordStep(const char* step) {
    s_Steps.push_back(step);
    if (s_FailAtStep == step) port::MemoryFailNext(port::kFailVirtualAlloc, 1);
}
void RecordSleep(uint32_t ms) {
    s_Sleeps.push_back(ms);
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A directory header with an edition text; the map database itself is not on the card.
void WriteMapHeader(const fs::path& card) {
    ASSERT_EQ(WriteMapHeaderFile(card.c_str(), MapHeaderSpec{}), 0);
}

// Small glyph fonts: a few CJK codes are enough for the loader.
void WriteFonts(const fs::path& card) {
    KitBuiltinFont builtin;
    KitBuiltinInit(&builtin);
    ASSERT_EQ(KitWriteBuiltinFont((card / "ZEBFONT.BIN").c_str(), builtin), 0);
    const int sizes[] = {20, 24, 28};
    for (int size : sizes) {
        KitPrfFont font;
        KitPrfInit(&font, 0x4E00, 0x4E20, uint16_t(size), uint16_t(size), true, false);
        std::fill(KitPrfGlyph(&font, 0x4E00), KitPrfGlyph(&font, 0x4E00) + size * size, 0x80);
        std::string base = (card / ("ZEBFNT" + std::to_string(size))).string();
        ASSERT_EQ(KitWritePrfFont((base + ".PRF").c_str(), font), 0);
        ASSERT_EQ(KitWritePchFile((base + ".PCH").c_str(), font, {0x4E00, 0x4E01}), 0);
    }
}

class SystemInitTest : public ::testing::Test {
protected:
    // The skin takes a while to draw (once per test run, by the sample card's fixture) and the
    // fonts a moment: made once, copied onto every card.
    static const fs::path& KitFiles() {
        static const fs::path kit = [] {
            fs::path dir =
                fs::temp_directory_path() / ("navi_sysinit_kit_" + std::to_string(::getpid()));
            fs::remove_all(dir);
            fs::create_directories(dir / "NaviResFile");
            fs::copy(SampleSkinFolder(1) + "/NaviResFile", dir / "NaviResFile",
                     fs::copy_options::recursive);
            WriteFonts(dir);
            return dir;
        }();
        return kit;
    }
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '_');
        card_ =
            fs::temp_directory_path() / ("navi_sysinit_" + std::to_string(::getpid()) + "_" + test);
        fs::remove_all(card_);
        fs::create_directories(card_ / "NaviResFile");
        fs::create_directories(card_ / "NaviParamsFile");
        fs::create_directories(card_ / "POI_DATA");
        ASSERT_EQ(port::MountCard(card_.string()), 1);
        port::DisplayInit("headless", 800, 480, nullptr);
        port::MessageBoxLogClear();
        port::MessageBoxScript({});

        fs::copy(KitFiles(), card_, fs::copy_options::recursive);
        for (const char* name : {"NAVIBG.PXD", "NAVICODE.PXD", "NAVIDIST.PXD", "NAVIPOI.PXD",
                                 "NAVIROAD.PXD", "Phrase2.dll", "VOICEWAVE.VPK", "Resource4_8.irf"})
            WriteBytes(card_ / name, {});
        WriteMapHeader(card_);

        config_ = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config_.get());
        ConfigSetNumber(config_.get(), "SplashDelayMs", 0);

        wc_.lpfnWndProc = win::DefWindowProcW;
        wc_.lpszClassName = u"SysInitTest";
        win::RegisterClassW(&wc_);
        window_ = win::CreateWindowExW(0, u"SysInitTest", u"", win::WS_VISIBLE, 0, 0, 800, 480,
                                       nullptr, nullptr, nullptr, nullptr);
        g_MainWindow = window_;

        s_Steps.clear();
        s_Sleeps.clear();
        s_FailAtStep.clear();
        g_StartupStepObserver = RecordStep;
        savedSleep_ = g_StartupSleep;
        g_StartupSleep = RecordSleep;
        g_SearchRequestPrepared = 0;
    }

    // Configuration and graphics as the entry has them when it calls SystemInit.
    void Prepare() {
        ASSERT_EQ(ConfigWriteFile(config_.get(), (card_ / "NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
        ASSERT_EQ(LoadConfiguration(), 1);
        GfxSetScreenSize(800, 480, window_);
        GfxSetLayerCode(IsExtraSurfaceOn() ? "0100" : "2110");
        GfxInit();
        ASSERT_NE(g_GfxContext, nullptr);
    }

    // The system closed as the user closes it, then set up again as the entry does.
    void Restart() {
        SystemShutdown();
        GfxExit();
        CloseResourceFiles();
        port::MessageBoxLogClear();
        g_SearchRequestPrepared = 0;
        Prepare();
    }

    void TearDown() override {
        port::MemoryFailReset();
        SystemShutdown();
        port::UnmapLibraries();
        GfxExit();
        CloseResourceFiles();
        SetCurrentScreen(MAIN_MAP_SCREEN);
        g_StartupStepObserver = nullptr;
        g_StartupSleep = savedSleep_;
        g_MainWindow = nullptr;
        win::DestroyWindow(window_);
        win::UnregisterClassW(u"SysInitTest", nullptr);
        g_NaviConfig = NaviConfig{};
        port::UnmountAll();
        fs::remove_all(card_);
    }

    bool Reached(const std::string& step) const {
        return std::find(s_Steps.begin(), s_Steps.end(), step) != s_Steps.end();
    }
    std::vector<std::string> ProgressSteps() const {
        std::vector<std::string> out;
        for (const std::string& s : s_Steps)
            if (s.rfind("Progress ", 0) == 0) out.push_back(s.substr(9));
        return out;
    }

    fs::path card_;
    std::unique_ptr<ConfigWriter> config_;
    win::WNDCLASSW wc_{};
    win::HWND window_ = nullptr;
    StartupSleepFn savedSleep_ = nullptr;
};

// The kit files go when the whole program is done.
class KitCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        fs::remove_all(fs::temp_directory_path() /
                       ("navi_sysinit_kit_" + std::to_string(::getpid())));
    }
};
[[maybe_unused]] const ::testing::Environment* const s_KitCleanup =
    ::testing::AddGlobalTestEnvironment(new KitCleanup);

// What each step needs was made by the steps before it.
TEST_F(SystemInitTest, BringsTheSystemUpInOrderOnAKitCard) {
    Prepare();
    ASSERT_EQ(SystemInit(window_), STARTUP_OK);
    for (const auto& box : port::MessageBoxLog())
        ADD_FAILURE() << box.caption << ": " << box.text;

    const std::vector<std::string> order = {
        "PlanEngineMemory", "InitMessageTexts",     "InitCustomerLibrary", "ShowStartupSplash",
        "Progress 1",       "CheckStorageWritable", "CheckRequiredFiles",  "LoadResourceFiles",
        "Progress 2",       "MapInstance",          "Progress 3",          "Progress 5",
        "Progress 7",       "Init3DMode",           "GetMapDataInfo",      "InitMultiRouteSet",
        "Progress 10",      "AddressBook",          "TrackBuffer",         "Progress 11",
        "AvoidedLinks",     "InitPositioning",      "LoadParams",          "Progress 14",
        "Progress 17",      "Progress 21",          "Progress 26",         "AttachGpsFix",
        "Progress 31",      "FirstScreen",          "SaveParams",          "StartHeartbeat",
        "RedrawScreen",     "AfterSysInit",         "StartSearchWorker"};
    EXPECT_EQ(s_Steps, order);

    NavContext* nav = GetNavContext();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(std::string(nav->programFolder), port::kDefaultProgramFolder);
    EXPECT_NE(nav->mapInstance, nullptr);
    EXPECT_EQ(nav->mapInstanceSize, uint32_t(g_NaviConfig.MapMemorySize));
    // Positioning, planner and guidance set-up installed the road hooks.
    EXPECT_EQ(nav->mapInstance->roadRecordSize, &RoadRecordSize);
    EXPECT_EQ(nav->mapInstance->roadUnitFixup, &FixupRoadCell);
    // The write test and the first save reached the card.
    EXPECT_TRUE(fs::exists(card_ / "Temp.pxd"));
    EXPECT_TRUE(fs::exists(card_ / "NaviParamsFile" / "NaviParams.pxd"));
    // The sample unit ticks fast and starts with the notice.
    EXPECT_EQ(g_TickIntervalMs, 1000u);
    EXPECT_EQ(GetCurrentScreen(), 632);
    EXPECT_TRUE(win::KillTimer(window_, 10));
    ASSERT_NE(g_MainSettings, nullptr);
    EXPECT_EQ(g_MainSettings->GpsFixState, 1);
    EXPECT_EQ(g_MainSettings->DemoSpeed, 4);
    EXPECT_EQ(g_MainSettings->TtsVoiceOn, 1);
    EXPECT_EQ(g_MainSettings->SearchRequest.regionDistrict, 10000u);
    EXPECT_NE(g_MainSettings->AddrEntries, nullptr);
    EXPECT_NE(g_MainSettings->Tracks, nullptr);
    EXPECT_EQ(g_EngineParams->drawParams->mapSurface, 1);
    EXPECT_EQ(g_EngineParams->drawParams->displaySurface, 2);
    EXPECT_EQ(g_EngineParams->drawParams->anchorSurface, 3);
    EXPECT_EQ(g_EngineParams->drawParams->screenWidth, 800);
    EXPECT_EQ(g_EngineParams->drawParams->defaultScale, 4000);
    EXPECT_NE(g_EngineParams->routeRequest.avoidedLinks, nullptr);
    EXPECT_EQ(g_ScaleLevelCount, 15);
    // Both direction-mark spacings are 50.
    const uint32_t detail = g_EngineParams->renderOptions->detailFlags;
    EXPECT_EQ((detail & 0x1FFFCu) >> 2, 50u);
    EXPECT_EQ(detail >> 17, 50u);

    // The first screen was drawn into the display surface: more than one colour.
    const uint16_t* display = GfxSurfaceBits(2);
    ASSERT_NE(display, nullptr);
    std::set<uint16_t> colours(display, display + 800 * 480);
    EXPECT_GT(colours.size(), 1u);
}

// A save cut short by a crash leaves its "<file>.new" copy behind; the next start removes every
// one. A card locked afterwards still starts on the user's settings, and nothing on it is
// written.
TEST_F(SystemInitTest, WriteProtectedCardStartsOnTheSavedSettings) {
    const fs::path params = card_ / "NaviParamsFile" / "NaviParams.pxd";
    std::vector<fs::path> stale = {card_ / "NaviUpdateInfo.pxd.new"};
    for (const char* name :
         {"NaviParams.pxd", "RouteTemp.pxd", "CurPos.pxd", "AddrParams.pxd", "RPParams.pxd",
          "HisTrackParams.pxd", "CustomCamera.pxd", "QueryHistory.pxd", "OldDest.pxd", "VKS.pxd",
          "TMC.pxd", "MutiRoutes.pxd", "fmselections.pxd"})
        stale.push_back(card_ / "NaviParamsFile" / (std::string(name) + ".new"));
    for (const fs::path& copy : stale)
        WriteBytes(copy, std::vector<uint8_t>(300, 7));
    Prepare();
    ASSERT_EQ(SystemInit(window_), STARTUP_OK);
    for (const fs::path& copy : stale)
        EXPECT_FALSE(fs::exists(copy)) << copy;
    ASSERT_NE(g_MainSettings, nullptr);
    ASSERT_NE(g_MainSettings->SpeedAlarmLimits[3], 100);
    g_MainSettings->SpeedAlarmLimits[3] = 100;
    ASSERT_EQ(SaveParams(SAVE_SETTINGS), 0);
    const auto saved = fs::last_write_time(params);

    Restart();
    port::SetCardWriteProtected(1);
    ASSERT_EQ(SystemInit(window_), STARTUP_OK);
    EXPECT_EQ(g_MainSettings->SpeedAlarmLimits[3], 100);
    EXPECT_EQ(fs::last_write_time(params), saved);
    // The storage check told the user why nothing will be kept.
    auto boxes = port::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "卡写保护,文件不能正常保存!");
}

// The picture store opens for the 800 x 480 screen, or else for the 801 x 480 set, on a kit
// card whose map carries a picture index; the picture file may go by its short name; without
// either set the start-up goes on without it.
TEST_F(SystemInitTest, PictureStoreOpensForTheScreen) {
    struct Case {
        uint32_t set, width;
        int32_t rc;
        const char* name = "RUDIDOV%02u.PXD";
    } cases[] = {{1, 800, 0}, {2, 801, 0}, {3, 480, 205}, {4, 800, 0, "RUDID%02u.PXD"}};
    Prepare();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        int32_t cell = CellIdAtPoint(2, 419475240, 169707600);
        KitPictureIndex index;
        index.screens = {{c.set, c.width, 480}};
        index.kindCodes = {PICTURE_KIND_DAY, PICTURE_KIND_NIGHT};
        index.records = {KitPictureRecord{7, {{1, PICTURE_KIND_DAY}, {2, PICTURE_KIND_NIGHT}}, {}}};
        index.cells = {
            KitCell{cell, {BuildPictureUnit(cell, {KitPictureItem{1, 0, {{4001, 0, 0, {}}}}})}}};
        std::vector<KitMapFile> files;
        for (int32_t role : {0, 1, 2, 4}) {
            KitLayerSpec empty;
            empty.role = uint8_t(role);
            empty.subBlocks = 1;
            files.push_back({role == 0   ? "NAVIBG.PXD"
                             : role == 1 ? "NAVIROAD.PXD"
                             : role == 2 ? "NAVIPOI.PXD"
                                         : "NAVICODE.PXD",
                             role, BuildLayerFile(empty, nullptr)});
        }
        files.push_back({"NAVIPIC.PXD", 3, BuildPictureIndex(index), KIT_PICTURE_BLOCK_TABLE_AT});
        // Written here: the kit's own file writer clashes with the skin kit's.
        WriteBytes(card_ / "NAVIMAP.PXD", BuildNavimap(KitMapSpec{}, files));
        for (const KitMapFile& f : files)
            WriteBytes(card_ / f.name, f.bytes);
        std::vector<KitPicture> pictures = {{1, 800, 480, 0xFF00FF, 1, Bytes(900, 1)},
                                            {2, 800, 480, 0xFF00FF, 1, Bytes(700, 2)}};
        char name[32];
        std::snprintf(name, sizeof name, c.name, c.set);
        WriteBytes(card_ / name, BuildPictureFile(pictures, 0));

        ASSERT_EQ(SystemInit(window_), STARTUP_OK);
        PictureHandle handle;
        ASSERT_EQ(GetItemPicture(cell, 1, 4001, &handle), c.rc);
        if (c.rc == 0) {
            std::vector<uint8_t> night(1000);
            PictureImage image{};
            image.buffer = night.data();
            image.capacity = int32_t(night.size());
            EXPECT_EQ(GetPictureImage(&handle, PICTURE_KIND_NIGHT, 1, &image), 0);
            EXPECT_EQ(image.unpackedSize, 700u);
            EXPECT_EQ(night[699], 2);
        }
        Restart();
        fs::remove(card_ / name);
    }
}

// The sample card's map as the kit compiles it (roads, background, picture index) and its
// junction pictures (once per test run, for the sample card): after the start-up every
// pictured junction reads its day picture as drawn.
TEST_F(SystemInitTest, SampleMapJunctionPicturesAfterTheStartUp) {
    if (CachedSampleExtract().empty())
        GTEST_SKIP() << "no OpenStreetMap extract (scripts/fetch_osm_extract.sh)";
    const std::string card = card_.string();
    ASSERT_EQ(LaySampleMap(card), "");
    const std::string drawn = LaySamplePictures(card);
    ASSERT_NE(drawn, "") << "the sample card has no junction pictures (python3-pil)";
    std::ifstream in(card + ".junctions.json");
    std::string json((std::istreambuf_iterator<char>(in)), {});

    Prepare();
    ASSERT_EQ(SystemInit(window_), STARTUP_OK);
    int32_t junctions = 0;
    for (size_t at = json.find("{\"junction\":"); at != std::string::npos;
         at = json.find("{\"junction\":", at + 1)) {
        auto field = [&](const char* name) {
            return std::atoll(json.c_str() + json.find(std::string("\"") + name + "\":", at) +
                              std::strlen(name) + 3);
        };
        PictureHandle handle;
        ASSERT_EQ(GetItemPicture(int32_t(field("cell")), int32_t(field("item")),
                                 uint32_t(field("firstExit")), &handle),
                  0);
        std::vector<uint8_t> day(800 * 480 * 2);
        PictureImage image{};
        image.buffer = day.data();
        image.capacity = int32_t(day.size());
        ASSERT_EQ(GetPictureImage(&handle, PICTURE_KIND_DAY, 1, &image), 0);
        std::ifstream jpeg(drawn + "/" + std::to_string(field("day")) + ".jpg", std::ios::binary);
        std::vector<uint8_t> expected((std::istreambuf_iterator<char>(jpeg)), {});
        ASSERT_EQ(image.unpackedSize, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), day.begin()));
        ++junctions;
    }
    EXPECT_EQ(junctions, 5);
    for (const char* beside : {".junctions.json", ".manifest.jsonl", ".moved.osm.pbf", ".names.tsv",
                               ".traffic.records", ".traffic.tsv"})
        fs::remove(card + beside);
}

// A profile that differs from the defaults switches the settings and the prompt switches.
TEST_F(SystemInitTest, LayerProfileOfTheSettingsIsApplied) {
    ConfigSetText(config_.get(), "LayerProfile2", "0001000001");
    Prepare();
    ASSERT_EQ(SystemInit(window_), STARTUP_OK);
    ASSERT_EQ(g_MainSettings->LayerProfileMode, 2u);
    EXPECT_EQ(g_MainSettings->GpsPromptOn, 0);
    EXPECT_EQ(g_MainSettings->AutoRecentre, 1);
    EXPECT_EQ(g_ReadBracketedNames, 1);
    EXPECT_EQ(g_AllCameraTypesEnabled, 0);
    EXPECT_EQ(g_CameraAlertsEnabled, 0);
    EXPECT_EQ(g_NoticeVoiceEnabled, 0);
}

#if defined(NAVI_HAVE_CUSSTANDIN)

// The block the customer library stand-in was handed at start-up.
CustomerParamBlock BlockOfTheLibrary() {
    CustomerParamBlock block{};
    auto get = reinterpret_cast<int32_t (*)(CustomerParamBlock*)>(
        g_CusDllModule != nullptr ? win::GetProcAddress(g_CusDllModule, "CusStandin_GetBlock")
                                  : nullptr);
    EXPECT_NE(get, nullptr);
    if (get != nullptr) {
        EXPECT_EQ(get(&block), 1);
    }
    return block;
}

// The library starts with the program folder known, so the card's SUPCFG.TXT is read and its
// port settings replace the configuration's in what the library gets.
TEST_F(SystemInitTest, CustomerLibraryGetsTheSupportConfigOfTheCard) {
    ASSERT_EQ(port::MapLibrary("naviSCH.DLL", CustomerStandInPath()), 1);
    ASSERT_EQ(WriteSupportConfigFile(card_.c_str(), {7, "COM3:", 19200, 2}), CFGKIT_OK);
    Prepare();
    ASSERT_EQ(SystemInit(window_), STARTUP_OK);
    EXPECT_EQ(g_SupportConfig.SID, 7);
    const CustomerParamBlock block = BlockOfTheLibrary();
    EXPECT_STREQ(block.programFolder, port::kDefaultProgramFolder);
    EXPECT_STREQ(block.gpsPortName, "COM3:");
    EXPECT_EQ(block.gpsBaudRate, 19200);
    EXPECT_EQ(block.gpsReceptionMode, 2);
}

// The sample unit's first start sets 60 % of the host's volume scale, in the settings and in
// the library; the library's callbacks give that volume and the unit's clock (no fix yet).
TEST_F(SystemInitTest, FirstStartIsAudibleAndTheLibraryAsksRealValues) {
    ASSERT_EQ(port::MapLibrary("naviSCH.DLL", CustomerStandInPath()), 1);
    Prepare();
    ASSERT_EQ(SystemInit(window_), STARTUP_OK);
    const uint32_t expected = 65535 / 100 * 60;
    EXPECT_EQ(g_MainSettings->Volume, expected);
    ASSERT_NE(g_CusDll.CusDLL_GetVolume, nullptr);
    EXPECT_EQ(g_CusDll.CusDLL_GetVolume(0), expected);

    const CustomerParamBlock block = BlockOfTheLibrary();
    ASSERT_NE(block.currentVolume, nullptr);
    EXPECT_EQ(block.currentVolume(), expected);
    ASSERT_NE(block.getTimeOfDay, nullptr);
    ASSERT_NE(g_MainSettings->GpsFixState, 0);
    int32_t hour = -1, minute = -1, second = -1, fromGps = -1;
    win::SYSTEMTIME before{};
    win::GetLocalTime(&before);
    block.getTimeOfDay(&hour, &minute, &second, &fromGps);
    win::SYSTEMTIME after{};
    win::GetLocalTime(&after);
    EXPECT_EQ(fromGps, 0);
    const int32_t got = hour * 3600 + minute * 60 + second;
    const int32_t from = before.wHour * 3600 + before.wMinute * 60 + before.wSecond;
    const int32_t to = after.wHour * 3600 + after.wMinute * 60 + after.wSecond;
    EXPECT_TRUE(from <= to ? got >= from && got <= to : got >= from || got <= to) << got;
}

#endif

// The demo-drive thread's messages after a real start: the fix follows the thread's point, the
// car its saved and start positions, and the end returns to the map.
TEST_F(SystemInitTest, DemoDriveMessagesMoveTheFixTheCarAndTheScreen) {
    Prepare();
    ASSERT_EQ(SystemInit(window_), STARTUP_OK);
    // The main map's start-up questions belong to its first paints, which this window (never
    // shown) does not get: they are over, so the end of the drive shows the map itself.
    g_StartupPromptStage = 3;
    g_SimulationSavedX = 1000;
    g_SimulationSavedY = 2000;
    g_SimulationSavedHeading = 90;
    g_MainSettings->StartPoint.x = 3000;
    g_MainSettings->StartPoint.y = 4000;
    int32_t point[4] = {5000, 6000, 45, 0}; // x, y, course, end
    const auto lParam = reinterpret_cast<win::LPARAM>(point);
    const GpsFix& fix = g_EngineParams->gpsFix;

    OnServiceMessage(0, lParam); // start
    EXPECT_EQ(g_EngineParams->start.x, 1000);
    EXPECT_EQ(g_EngineParams->start.y, 2000);
    EXPECT_EQ(g_VehicleState.x, 3000);
    EXPECT_EQ(g_VehicleState.y, 4000);

    OnServiceMessage(2, lParam); // fix: the thread's point, not where the car was left
    EXPECT_EQ(fix.lon, 5000);
    EXPECT_EQ(fix.lat, 6000);
    EXPECT_EQ(fix.satellites, 6);
    EXPECT_EQ(fix.speed, 10000u);
    EXPECT_EQ(g_MainSettings->GpsFixState, 2);

    OnServiceMessage(5, lParam); // reset to the saved position
    EXPECT_EQ(g_VehicleState.x, 1000);
    EXPECT_EQ(g_VehicleState.y, 2000);
    EXPECT_EQ(g_VehicleState.heading, 90);
    EXPECT_EQ(g_EngineParams->start.x, 1000);

    SetCurrentScreen(570);
    g_VehicleState.stateByte = 2;
    OnServiceMessage(4, lParam); // end
    EXPECT_EQ(GetCurrentScreen(), MAIN_MAP_SCREEN);
    EXPECT_EQ(g_MainSettings->GpsFixState, 1);
    EXPECT_EQ(fix.satellites, 0);
    EXPECT_EQ(g_VehicleState.stateByte, 0);
}

// Asked to close while the splash is up (the launcher's --quit-after, the user's close), the
// start-up skips its remaining splash pauses, nearly 18 s here, and leaves the close waiting
// for the message loop.
TEST_F(SystemInitTest, CloseDuringTheSplashSkipsItsPauses) {
    ConfigSetNumber(config_.get(), "SplashDelayMs", 3100);
    Prepare();
    g_StartupSleep = savedSleep_;
    ASSERT_TRUE(win::PostMessageW(window_, win::WM_CLOSE, 0, 0));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(SystemInit(window_), STARTUP_OK);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(9));
    win::MSG msg;
    EXPECT_TRUE(win::PeekMessageW(&msg, window_, win::WM_CLOSE, win::WM_CLOSE, win::PM_REMOVE));
}

TEST_F(SystemInitTest, WithoutTheNoticeTheMainMapComesFirst) {
    ConfigSetNumber(config_.get(), "StartupNoticeOption", 0);
    Prepare();
    ASSERT_EQ(SystemInit(window_), STARTUP_OK);
    EXPECT_EQ(GetCurrentScreen(), MAIN_MAP_SCREEN);
}

// Progress n pauses (delay / 31) x n ms; the splash itself pauses the whole delay first.
TEST_F(SystemInitTest, ProgressPausesFollowTheSplashDelay) {
    ConfigSetNumber(config_.get(), "SplashDelayMs", 3100);
    Prepare();
    ASSERT_EQ(SystemInit(window_), STARTUP_OK);
    const std::vector<uint32_t> expected = {3100, 100,  200,  300,  500,  700, 1000,
                                            1100, 1400, 1700, 2100, 2600, 3100};
    EXPECT_EQ(s_Sleeps, expected);
    uint32_t progressTotal = 0;
    for (size_t i = 1; i < s_Sleeps.size(); ++i)
        progressTotal += s_Sleeps[i];
    EXPECT_EQ(progressTotal, 14800u);
    // The work surface keeps the bar: 31 blocks over the splash, nothing after them.
    const uint16_t* work = GfxSurfaceBits(3);
    ASSERT_NE(work, nullptr);
    auto pixel = [work](int x, int y) { return work[y * 800 + x]; };
    const uint16_t fill = g_ProgressBlock[7 * PROGRESS_BLOCK_W + 5];
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(pixel(PROGRESS_BAR_X + PROGRESS_BLOCK_STEP * i + 5, PROGRESS_BAR_Y + 7), fill)
            << i;
    EXPECT_NE(pixel(PROGRESS_BAR_X + PROGRESS_BLOCK_STEP * 31 + 5, PROGRESS_BAR_Y + 7), fill);
    // Block corners are see-through: the splash shows there.
    EXPECT_NE(pixel(PROGRESS_BAR_X, PROGRESS_BAR_Y), PROGRESS_KEY_565);
}

TEST_F(SystemInitTest, ProgressSwitchedOffNeitherDrawsNorPauses) {
    ConfigSetNumber(config_.get(), "ShowStartupProgress", 0);
    ConfigSetNumber(config_.get(), "SplashDelayMs", 3100);
    Prepare();
    ASSERT_EQ(SystemInit(window_), STARTUP_OK);
    EXPECT_TRUE(s_Sleeps.empty());
    const uint16_t* work = GfxSurfaceBits(3);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work[(PROGRESS_BAR_Y + 7) * 800 + PROGRESS_BAR_X + 5], 0);
}

struct MissingDataCase {
    const char* name;
    void (*spoil)(const fs::path& card);
    const char* caption;
    const char* text;
    const char* lastStep;
};

const MissingDataCase kMissingData[] = {
    {"NoMapDirectory", [](const fs::path& c) { fs::remove(c / "NAVIMAP.PXD"); }, "",
     "NAVIMAP.PXD文件不存在，系统不能正常运行。", "CheckRequiredFiles"},
    {"NoSearchFolder", [](const fs::path& c) { fs::remove(c / "POI_DATA"); }, "",
     "POI_DATA文件夹不存在，系统不能正常运行。", "CheckRequiredFiles"},
    {"MapHeaderCutShort",
     [](const fs::path& c) { WriteBytes(c / "NAVIMAP.PXD", std::vector<uint8_t>(100, 1)); },
     "DEBUG POPUP MESSAGE", "No Map Data!", "GetMapDataInfo"},
};

class MissingData : public SystemInitTest, public ::testing::WithParamInterface<MissingDataCase> {};

TEST_P(MissingData, EndsWithMinusTwoAfterItsMessage) {
    GetParam().spoil(card_);
    Prepare();
    EXPECT_EQ(SystemInit(window_), STARTUP_NO_DATA);
    auto log = port::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, GetParam().text);
    if (GetParam().caption[0] != 0) {
        EXPECT_EQ(log[0].caption, GetParam().caption);
    }
    ASSERT_FALSE(s_Steps.empty());
    EXPECT_EQ(s_Steps.back(), GetParam().lastStep);
    EXPECT_FALSE(win::KillTimer(window_, 10));
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingData, ::testing::ValuesIn(kMissingData),
                         [](const auto& info) { return std::string(info.param.name); });

// Memory runs out at the step named: -1, and nothing after that step runs. Each of these
// allocations is written into without a check later on, so none may be left empty.
class OutOfMemory : public SystemInitTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OutOfMemory, EndsWithMinusOne) {
    // Page allocations go through the host, which the port can make fail.
    ConfigSetNumber(config_.get(), "MemoryMode", 0);
    Prepare();
    s_FailAtStep = GetParam();
    EXPECT_EQ(SystemInit(window_), STARTUP_NO_MEMORY);
    ASSERT_FALSE(s_Steps.empty());
    EXPECT_EQ(s_Steps.back(), GetParam());
    EXPECT_TRUE(port::MessageBoxLog().empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, OutOfMemory,
                         ::testing::Values("PlanEngineMemory", "MapInstance", "InitMultiRouteSet",
                                           "AddressBook", "TrackBuffer", "AvoidedLinks"));

TEST(SearchRequest, FirstResetClearsAndStoresTheCallbacksLaterOnesKeepTheRest) {
    struct Case {
        int32_t options;
        bool callbacks;
        uint32_t step;
    };
    const Case cases[] = {{0, false, 0}, {10, true, 0}, {123410, true, 123}, {123400, false, 0}};
    MainSettings* saved = g_MainSettings;
    auto settings = std::make_unique<MainSettings>();
    g_MainSettings = settings.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        g_NaviConfig.SearchOptions = c.options;
        g_SearchRequestPrepared = 0;
        std::memset(static_cast<void*>(settings.get()), 0xAB, sizeof(MainSettings));
        settings->AddrEntries = nullptr;
        settings->Tracks = nullptr;
        std::fill(std::begin(settings->searchCallbacks), std::end(settings->searchCallbacks),
                  nullptr);
        SearchRequest& r = settings->SearchRequest;
        ResetSearchRequest(&r);
        EXPECT_EQ(r.regionDistrict, 10000u);
        EXPECT_EQ(r.maxResults, 200u);
        const uint8_t expected[16] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0};
        EXPECT_EQ(std::vector<uint8_t>(r.options, r.options + 16),
                  std::vector<uint8_t>(expected, expected + 16));
        EXPECT_EQ(r.progressSlot, 0u);
        EXPECT_EQ(r.progressStep, c.step);
        EXPECT_EQ(settings->searchCallbacks[0] != nullptr, c.callbacks);
        EXPECT_EQ(settings->searchCallbacks[2] != nullptr, c.callbacks);

        // A later reset sets the same fields and leaves every other byte alone.
        std::memset(r.options, 0x5C, sizeof r.options);
        r.progressStep = 77;
        ResetSearchRequest(&r);
        EXPECT_EQ(r.options[0], 1);
        EXPECT_EQ(r.options[3], 0x5C);
        EXPECT_EQ(r.options[8], 0);
        EXPECT_EQ(r.options[11], 255);
        EXPECT_EQ(r.options[15], 0x5C);
        EXPECT_EQ(r.progressStep, 77u);
    }
    g_MainSettings = saved;
    g_NaviConfig = NaviConfig{};
}

// The start-up names the newest map patch of the card as its service pack.
TEST_F(SystemInitTest, MapPatchesNameTheServicePack) {
    struct Case {
        std::vector<std::string> tables;
        int32_t number;
        std::u16string text;
        std::string version;
    } cases[] = {
        {{}, 0, u"", "KIT01 SAMPLE"},
        {{"01C"}, 1, u"(SP1)", "KIT01 SAMPLE.1"},
        {{"04A", "02C"}, 2, u"(SP2)", "KIT01 SAMPLE.2"},
    };
    bool first = true;
    for (const Case& c : cases) {
        fs::remove_all(card_ / "PATCHES");
        for (const std::string& t : c.tables) {
            fs::create_directories(card_ / "PATCHES");
            ASSERT_TRUE(WriteKitPatchTable((card_ / "PATCHES" / ("KIT01 SAMPLE_" + t)).string(),
                                           {KitPatchRecordOf(1, 2, Bytes(80, 7))}));
        }
        if (first)
            Prepare();
        else
            Restart();
        first = false;
        ASSERT_EQ(SystemInit(window_), STARTUP_OK);
        EXPECT_EQ(g_ServicePackNumber, c.number);
        EXPECT_EQ(std::u16string(ServicePackText()), c.text);
        char text[48] = {};
        GetMapVersionText(text, sizeof text);
        EXPECT_EQ(std::string(text), c.version);
    }
}

TEST(ServicePack, TextNamesThePatchNumber) {
    const std::pair<int32_t, std::u16string> cases[] = {{0, u""}, {3, u"(SP3)"}, {12, u"(SP12)"}};
    for (const auto& [number, text] : cases) {
        g_ServicePackNumber = number;
        EXPECT_EQ(std::u16string(ServicePackText()), text);
    }
    g_ServicePackNumber = 0;
}

} // namespace test_system_init
