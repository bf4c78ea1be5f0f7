// The FM library's binding over the transmitter stand-in (host/standins/fm): a station entry tunes
// the transmitter to its frequency in kHz; an entry whose kHz figure does not fit the rate's word
// (a damaged RARUDI.PXD) leaves it where it was.
#include "services/fm_library.h"

#include "params/updateinfo.h"
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace test_fm_library {

TEST(FmLibrary, AnEntryTunesTheTransmitterOnlyToAFrequencyItsRateCanCarry) {
    const std::filesystem::path card =
        std::filesystem::temp_directory_path() / ("navi_fm_library_" + std::to_string(::getpid()));
    std::filesystem::create_directories(card);
    ASSERT_EQ(port::MountCard(card.string()), 1);
    ASSERT_EQ(port::MapLibrary("NaviResFile/RaruDI.dll",
                               NaviBinaryDir() + "/host/standins/fm/libfmstandin.so"),
              1);
    ASSERT_EQ(LoadFmLibrary(), 1);
    auto transmitter = reinterpret_cast<void (*)(int32_t*, uint32_t*, uint32_t*)>(
        win::GetProcAddress(static_cast<win::HMODULE>(GetFmLibrary()->module), "FmStandin_State"));
    ASSERT_NE(transmitter, nullptr);
    struct Case {
        uint32_t frequency; // 0.1 MHz
        uint32_t khz;       // the transmitter's afterwards
    };
    const Case cases[] = {
        {875, 87500}, // switched on first, then tuned
        {1080, 108000},
        {42949672, 4294967200u}, // the largest that fits
        {42949673, 4294967200u}, // would wrap to 4: kept
        {0xFFFFFFFFu, 4294967200u},
        {1012, 101200},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> entry(FM_STATION_RECORD_SIZE, 0);
        PutLe32(entry.data() + 4, 990100);
        PutLe32(entry.data() + 8, c.frequency);
        FmApplyFrequency(entry.data());
        int32_t on = 0;
        uint32_t khz = 0, calls = 0;
        transmitter(&on, &khz, &calls);
        EXPECT_EQ(on, 1) << c.frequency;
        EXPECT_EQ(khz, c.khz) << c.frequency;
    }
    UnloadFmLibrary();
    port::UnmapLibraries();
    port::UnmountAll();
    std::filesystem::remove_all(card);
}

} // namespace test_fm_library
