/*
 * Checks the platform layer by calling its functions and reading the result back from the `port`
 * layer, which stands in for the device: display pixels, the message box log, the virtual clock
 * and the sound clip count. Most tests follow one path: set the port state or a global, call the
 * function, then compare. Much of that state is process-wide (module name, display size, clock,
 * `g_NaviConfig`, `g_CusDll`), so tests that change these put a usable value back before they end.
 * Several functions come in pairs under two names, and the tests check that both give the same
 * result.
 */
#include "platform/osadapt.h"

#include "core/config.h"
#include "platform/cusdll.h"
#include "port/win_display.h"
#include "port/win_library.h"
#include "port/win_sound.h"
#include "port/win_thread.h"
#include "port/win_time.h"
#include "port/win_window.h"

#include "card_fixture.h"
#include "tests/platform/window_fixture.h"

#include <cstring>
#include <string>
#include <vector>

TEST(OsAdapt, ProgramDirIsTheExecutablesFolder) {
    struct Case {
        const char* module; // UTF-8
        const char* folder; // GBK
    };
    const Case cases[] = {
        {"\\Storage Card\\Navi\\host.exe", "\\Storage Card\\Navi"},
        {"host.exe", "host.exe"}, // no backslash: the whole name
        {"\\a\\b\\", "\\a\\b"},
        // 乗 is 81 5C in GBK: its trail byte is no separator.
        {"\\Card\\\xE4\xB9\x97", "\\Card"},
        {"\\Card\\\xE4\xB9\x97\\navi.exe", "\\Card\\\x81\x5C"},
    };
    for (const Case& c : cases) {
        port::SetModuleFileName(c.module);
        EXPECT_STREQ(GetProgramDir(), c.folder) << c.module;
        EXPECT_EQ(GetProgramDir(), GetProgramDirAlias()); // one static buffer
        char dest[200];
        // Filled with other characters first, so the later comparison shows that both the
        // backslash and its terminator were written.
        char separator[4] = "xyz";
        EXPECT_EQ(GetModuleDirNarrow(dest, separator), dest);
        EXPECT_STREQ(dest, c.folder);
        EXPECT_STREQ(separator, "\\");
    }
    // The module name outlives the test, so it ends on a path in the folder the file tests use.
    port::SetModuleFileName("\\Storage Card\\Navi\\navi.exe");
}

TEST_F(WindowTest, GpsTickIsSentAsCommand777) {
    EXPECT_NE(SendGpsTickMessage(), 0);
    // Comparing the whole vector also fails on a second or stray command.
    EXPECT_EQ(g_Commands, std::vector<win::WPARAM>{777});
}

TEST_F(WindowTest, BlitCopiesTheFrameToTheWindowOrigin) {
    EXPECT_EQ(g_PlatformWindow, window_);
    ASSERT_NE(g_WindowDc, nullptr);
    ASSERT_NE(g_MemoryDc, nullptr);
    // All six values differ, so swapped rows or columns would show: pixel (1, 1) must be
    // `pixels[4]`, 0x1234.
    const uint16_t pixels[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x1234, 0x8410};
    uint32_t presented = port::DisplayPresentCount();
    BlitRgb565ToWindow(pixels, 3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(port::DisplayPixel(x, y), pixels[y * 3 + x]);
    EXPECT_GT(port::DisplayPresentCount(), presented);
}

TEST(OsAdapt, PortraitScreen) {
    struct Case {
        int width, height, portrait;
    };
    // A square screen counts as portrait; of these sizes only 800x480, wider than high, gives 0.
    for (Case c : {Case{800, 480, 0}, Case{480, 800, 1}, Case{480, 480, 1}}) {
        port::DisplayInit("headless", c.width, c.height, nullptr);
        EXPECT_EQ(IsPortraitScreen(), c.portrait) << c.width << "x" << c.height;
    }
    port::DisplayInit("headless", 800, 480, nullptr);
}

TEST(OsAdapt, DebugPopupCutsLongTextsAt768Bytes) {
    port::MessageBoxLogClear();
    std::string text(1000, 'x');
    // Index 767 is the 768th byte, the last one kept; the marker shows a cut that falls one byte
    // short.
    text[767] = 'L';
    // The popup shortens the text in place, so it needs a writable, terminated copy.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    EXPECT_EQ(DebugPopup(buffer.data()), win::IDOK);
    EXPECT_EQ(std::strlen(buffer.data()), 768u); // the caller's text is cut
    std::vector<port::MessageBoxRecord> log = port::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].caption, "DEBUG POPUP MESSAGE");
    EXPECT_EQ(log[0].text, text.substr(0, 768));
    EXPECT_EQ(log[0].type, win::MB_OK);
    char gbk[] = "\xB0\xA1";
    OsDebugPopup(gbk);
    EXPECT_EQ(port::MessageBoxLog().back().text, "\xE5\x95\x8A"); // 啊 as UTF-8
}

class OsFilesTest : public CardTest {};

TEST_F(OsFilesTest, ExistsAndDelete) {
    WriteHostFile("Temp.pxd", "x");
    std::filesystem::create_directory(host_ + "/NaviParamsFile");
    EXPECT_EQ(FileExistsWide(u""), 0);
    EXPECT_EQ(FileExistsWide(nullptr), 0);
    EXPECT_EQ(FileExistsWide(u"\\Storage Card\\Navi\\Temp.pxd"), 1);
    // A directory counts as existing too.
    EXPECT_EQ(FileExistsWide(u"\\Storage Card\\Navi\\NaviParamsFile"), 1);
    EXPECT_EQ(FileExistsWide(u"\\Storage Card\\Navi\\Absent.pxd"), 0);
    EXPECT_NE(DeleteFileNarrow("\\Storage Card\\Navi\\Temp.pxd"), 0);
    EXPECT_FALSE(HostFileExists("Temp.pxd"));
    EXPECT_EQ(DeleteFileNarrow("\\Storage Card\\Navi\\Temp.pxd"), 0);
    // Only the first 127 bytes of the path are used.
    std::string longPath = "\\Storage Card\\Navi\\" + std::string(200, 'a');
    // The path is 219 bytes long (19 + 200) and names no file, so the call must return 0.
    EXPECT_EQ(DeleteFileNarrow(longPath.c_str()), 0);
}

namespace test_osadapt {

std::vector<uint32_t> g_SetVolumeCalls;
int32_t RecordSetVolume(uint32_t volume) {
    g_SetVolumeCalls.push_back(volume);
    return 1;
}

TEST(OsAdapt, RestoreSystemVolumeOnlyInVolumeMode2) {
    // Both globals are copied whole and restored at the end; EXPECT failures don't leave the test
    // early, so the restore is still reached.
    NaviConfig saved = g_NaviConfig;
    CusDllEntries savedDll = g_CusDll;
    g_SystemVolumeAtStart = 0x00300030;
    g_SetVolumeCalls.clear();
    g_CusDll.CusDLL_SetVolume = RecordSetVolume;
    for (int16_t mode : {0, 1, 3}) {
        g_NaviConfig.VolumeMode = mode;
        RestoreSystemVolume();
    }
    EXPECT_TRUE(g_SetVolumeCalls.empty());
    g_NaviConfig.VolumeMode = 2;
    RestoreSystemVolume();
    EXPECT_EQ(g_SetVolumeCalls, std::vector<uint32_t>{0x00300030});
    g_CusDll.CusDLL_SetVolume = nullptr; // the library lacks the entry
    RestoreSystemVolume();
    // Still one call: a null entry is skipped, even in mode 2.
    EXPECT_EQ(g_SetVolumeCalls.size(), 1u);
    g_CusDll = savedDll;
    g_NaviConfig = saved;
}

TEST(OsAdapt, WaveVolumeRoundTrip) {
    // Each setter is read back through the other name's getter, which shows that both pairs work
    // on the same volume.
    OsSetWaveVolume(0x80004000);
    EXPECT_EQ(GetWaveVolume(), 0x80004000u);
    SetWaveVolume(0xFFFFFFFF);
    EXPECT_EQ(OsGetWaveVolume(), 0xFFFFFFFFu);
}

TEST(OsAdapt, UnitTypeDigits) {
    NaviConfig saved = g_NaviConfig;
    g_NaviConfig.UnitType = 1234567;
    // Counting from the right, 4 is the thousands digit (1234567 / 1000 % 10) and 23 the two
    // digits above it (1234567 / 10000 % 100).
    EXPECT_EQ(GetUnitTypeDigit(), 4);
    EXPECT_EQ(GetUnitTypeGroup(), 23);
    g_NaviConfig = saved;
}

TEST(OsAdapt, LocalTimeFieldsInSystemTimeOrder) {
    port::ClockUseVirtual(1000); // 2026-01-01 00:00 UTC, local UTC + 8 h
    uint16_t t[8];
    ReadLocalTime(t);
    // The weekday comes before the day of the month, with Sunday as 0.
    const uint16_t expected[8] = {2026, 1, 4 /* Thursday */, 1, 8, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(t[i], expected[i]) << i;
    // 61500 ms is 1 min 1 s 500 ms, which moves 08:00:00.000 to 08:01:01.500 and the tick count
    // from 1000 to 62500.
    port::ClockAdvance(61500);
    OsGetLocalTime(t);
    EXPECT_EQ(t[5], 1);
    EXPECT_EQ(t[6], 1);
    EXPECT_EQ(t[7], 500);
    EXPECT_EQ(OsTickCount(), 62500u);
    EXPECT_EQ(GetTickCountApp(), OsGetTickCount());
    port::ClockUseReal();
}

// Builds a 44-byte header followed by one byte per sample. The RIFF size leaves out its own first
// 8 bytes, hence 36 + samples.
std::vector<uint8_t> WavImage(uint32_t samples) {
    std::vector<uint8_t> w;
    // WAV numbers are little-endian: 8000 (0x1F40) becomes 40 1F 00 00.
    auto u32 = [&w](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            w.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&w](uint16_t v) {
        w.push_back(uint8_t(v));
        w.push_back(uint8_t(v >> 8));
    };
    auto tag = [&w](const char* t) { w.insert(w.end(), t, t + 4); };
    tag("RIFF");
    u32(36 + samples);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);    // PCM
    u16(1);    // mono
    u32(8000); // Hz
    u32(8000); // bytes per second
    u16(1);
    u16(8);
    tag("data");
    u32(samples);
    // 0x80 is the midpoint of unsigned 8-bit samples, so the clip is silent.
    w.insert(w.end(), samples, 0x80);
    return w;
}

TEST(OsAdapt, PlayWaveImagePlaysAMemoryImage) {
    port::SoundInit("headless");
    int before = port::SoundClipCount();
    std::vector<uint8_t> wav = WavImage(800);
    EXPECT_NE(PlayWaveImage(wav.data()), 0);
    EXPECT_EQ(port::SoundClipCount(), before + 1);
    std::vector<uint8_t> damaged = wav;
    // Byte 20 is the low byte of the format tag: 12 bytes of RIFF header plus 8 of the "fmt "
    // chunk header come before it.
    damaged[20] = 3; // no PCM
    EXPECT_EQ(PlayWaveImage(damaged.data()), 0);
    port::SoundStop();
}

} // namespace test_osadapt
