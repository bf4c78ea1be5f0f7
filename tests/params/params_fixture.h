// A card in a temporary folder with the records the parameter files work on.
#pragma once

#include "core/config.h"
#include "core/engine_memory.h"
#include "platform/cusdll.h"
#include "core/messages.h"
#include "core/navcontext.h"
#include "params/mainsettings.h"
#include "params/naviparams.h"
#include "params/paramfile.h"
#include "params/saveparams.h"
#include "core/vehiclestate.h"
#include "port/win_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

// Gives a test a temporary folder mounted as the card and fresh settings, vehicle and navigation
// records behind the program's global pointers. SetUp fills a known configuration and links the
// records, the test moves bytes with WriteFile and ReadFile, and TearDown clears the pointers
// before the records die with the fixture. The globals are shared with the code under test, so a
// derived fixture runs this SetUp before its own steps and this TearDown after them. SetUp makes
// the card folder but not NaviParamsFile inside it.
class ParamsCard : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes running side by side out of each
        // other's folder; a leftover with the same name is removed before mounting.
        card_ = std::filesystem::temp_directory_path() /
                ("navi_params_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(card_);
        std::filesystem::create_directories(card_);
        ASSERT_EQ(port::MountCard(card_.string()), 1);

        savedConfig_ = g_NaviConfig;
        g_NaviConfig.DeferSaveToHost = 0;
        g_NaviConfig.VolumeMode = 1;
        g_NaviConfig.DefaultVolumePercent = 50;
        g_NaviConfig.StartX = 0;
        g_NaviConfig.StartY = 0;
        g_NaviConfig.IgnoreConfiguredStart = 0;
        g_NaviConfig.TrafficServiceEnabled = 0;
        g_NaviConfig.DefaultLayerProfile = 2;
        g_NaviConfig.StartupNoticeOption = 11;
        savedMaxVolume_ = g_MaxVolume;
        g_MaxVolume = 1000;
        std::strcpy(g_ParamsVersionText, "V1.0");
        std::strcpy(g_PathSep, "\\");
        ClearCusDllEntries(&g_CusDll);
        g_DeferredSaveMask = 0;
        g_ParamFileObserver = nullptr;

        settings_ = std::make_unique<MainSettings>();
        std::memset(settings_.get(), 0, sizeof(MainSettings));
        g_MainSettings = settings_.get();
        engine_ = std::make_unique<EngineParams>();
        g_EngineParams = engine_.get();
        NavContext* nav = NavContextRecord();
        std::memset(nav, 0, sizeof *nav);
        std::strcpy(nav->programFolder, port::kDefaultProgramFolder);
        nav->settings = g_MainSettings;
        nav->vehicle = &g_VehicleState;
        g_NavContext = nav;
        // Zeroing has to come before linkClass is set, because zero bytes would leave it at 0 and
        // not at -1.
        std::memset(&g_VehicleState, 0, sizeof g_VehicleState);
        g_VehicleState.linkClass = -1; // on no road: the main map holds no level
    }

    void TearDown() override {
        g_TrafficSettings = nullptr;
        g_VksSettings = nullptr;
        // Closed while the card is still mounted and its folder exists; the unmount and the
        // removal come last.
        CloseNaviParamsFile();
        g_ParamFileObserver = nullptr;
        ClearCusDllEntries(&g_CusDll);
        g_MainSettings = nullptr;
        g_EngineParams = nullptr;
        g_NavContext = nullptr;
        g_NaviConfig = savedConfig_;
        g_MaxVolume = savedMaxVolume_;
        port::UnmountAll();
        std::filesystem::remove_all(card_);
    }

    // The parameter files' folder and the traffic and one-key settings records their block files
    // save (pointed at by g_TrafficSettings and g_VksSettings until the test ends).
    void UseServiceSettings() {
        std::filesystem::create_directories(card_ / "NaviParamsFile");
        // The globals point into these vectors, so resizing one later in a test would leave its
        // global dangling.
        traffic_.assign(TRAFFIC_SETTINGS_SIZE, 0);
        vks_.assign(VKS_SETTINGS_SIZE, 0);
        g_TrafficSettings = traffic_.data();
        g_VksSettings = vks_.data();
    }

    std::filesystem::path ParamsFile(const char* name = "NaviParams.pxd") const {
        return card_ / "NaviParamsFile" / name;
    }

    // A file that can't be opened gives an empty vector, the same result as a file of no bytes.
    std::vector<uint8_t> ReadFile(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Reads a little-endian word: bytes 78 56 34 12 (hex) give 0x12345678. The caller makes sure
    // that at + 3 is inside the vector.
    static uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }

    const char* Folder() const { return NavContextRecord()->programFolder; }

    std::filesystem::path card_;
    NaviConfig savedConfig_{};
    int32_t savedMaxVolume_ = 0;
    std::unique_ptr<MainSettings> settings_;
    std::unique_ptr<EngineParams> engine_;
    std::vector<uint8_t> traffic_, vks_;
};
