// What the tools' screens compute without the running program: the around-POI rows' texts and
// counts, the about screen's rows, the engineering options (their steps, the old customer
// library, what applying sends), the screenshots as another reader takes them and the history
// operations of the track list.
#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "hmi/hmi_slots.h"
#include "hmi/resource_file.h"
#include "hmi/screens/map/map_overlays.h"
#include "hmi/screens/menus/settings/around_poi.h"
#include "hmi/screens/menus/settings/around_poi_display_screen.h"
#include "hmi/screens/menus/settings/around_poi_list_screen.h"
#include "hmi/screens/menus/tools/debug_aids.h"
#include "hmi/screens/menus/tools/engineering_screen.h"
#include "hmi/screens/menus/tools/tools_menu_screen.h"
#include "hmi/screens/menus/tracks/track_list_screen.h"
#include "hmi/screens/menus/tracks/track_recording_switch.h"
#include "params/userlists.h"
#include "platform/cusdll.h"
#include "platform/scratch.h"
#include "port/win_file.h"
#include "port/win_time.h"
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace test_tool_screens {

// ---- around-POI rows ----

TEST(AroundPoiRowText, DistanceFormsAtTheKilometreEdges) {
    // Below 1000 metres the row counts metres, exactly 1000 gives "1km" without a decimal, and
    // longer distances carry one decimal that is cut, not rounded: 1999 gives 1.9, where rounding
    // would give 2.0, and 12345 gives 12.3.
    const struct {
        int32_t metres;
        std::u16string text;
    } cases[] = {
        {0, u"停车场(约0m)"},         {999, u"停车场(约999m)"},   {1000, u"停车场(约1km)"},
        {1001, u"停车场(约1.0km)"},   {1050, u"停车场(约1.0km)"}, {1999, u"停车场(约1.9km)"},
        {12345, u"停车场(约12.3km)"},
    };
    for (const auto& c : cases) {
        char16_t out[64];
        AroundPoiRowText(u"停车场", c.metres, out, 64);
        EXPECT_EQ(std::u16string(out), c.text) << c.metres;
    }
    // A short buffer cuts the text and stays terminated.
    char16_t small[5];
    // Five units hold four characters and the terminator, so the cut falls right after the opening
    // bracket, before the first digit.
    AroundPoiRowText(u"停车场", 999, small, 5);
    EXPECT_EQ(std::u16string(small), u"停车场(");
}

TEST(AroundPoiCount, StoredCountsAreClampedToThirty) {
    // make_unique value-initialises the settings, so the counts that the cases don't set start at
    // zero.
    auto settings = std::make_unique<AroundPoiSettings>();
    // The last case has every bit set: compared as a signed number it would be -1 and slip under
    // the limit, so the clamp has to work on the unsigned value before it becomes an int32_t.
    const struct {
        uint32_t stored;
        int32_t used;
    } cases[] = {{0, 0}, {7, 7}, {30, 30}, {31, 30}, {0xFFFFFFFFu, 30}};
    for (const auto& c : cases) {
        settings->resultCount[1] = c.stored;
        EXPECT_EQ(AroundPoiCount(*settings, 1), c.used) << c.stored;
        // The valid results are 0 to count - 1. The index equal to the clamped count gives null,
        // so for a stored 31 the result at index 30 can't be reached, while index 29 still can.
        EXPECT_EQ(AroundPoiResult(*settings, 1, c.used), nullptr);
        if (c.used > 0) {
            EXPECT_NE(AroundPoiResult(*settings, 1, c.used - 1), nullptr);
        }
    }
    EXPECT_EQ(AroundPoiCount(*settings, 3), 0);
    // A negative list index gives zero instead of reading in front of the counts.
    EXPECT_EQ(AroundPoiCount(*settings, -1), 0);
}

TEST(AroundPoiDisplay, SymbolsShowForTenSecondsWhileTheMapDisplayIsOn) {
    // The virtual clock moves only when the test advances it, so the ten-second limit can be
    // checked to the millisecond without waiting.
    port::ClockUseVirtual(1000);
    auto settings = std::make_unique<AroundPoiSettings>();
    settings->showOnMap = 0;
    EXPECT_EQ(DrawAroundPoiResults(0, 0, settings.get()), 0);
    settings->showOnMap = 1;
    EXPECT_EQ(DrawAroundPoiResults(0, 0, settings.get()), 1); // the display starts now
    port::ClockAdvance(10000);
    EXPECT_EQ(DrawAroundPoiResults(0, 0, settings.get()), 1); // 10,000 ms: still shown
    // One millisecond more makes 10,001 since the display started, which is past the limit. The
    // limit itself still counts as shown.
    port::ClockAdvance(1);
    EXPECT_EQ(DrawAroundPoiResults(0, 0, settings.get()), 0);
    // The next call starts a new display; switching the display off ends it.
    EXPECT_EQ(DrawAroundPoiResults(0, 0, settings.get()), 1);
    // Drawing once with the switch off is what forgets the running display. Had the start time
    // been kept, the 20,000 ms added below would be past the limit and the last draw would return
    // 0 instead of 1.
    settings->showOnMap = 0;
    EXPECT_EQ(DrawAroundPoiResults(0, 0, settings.get()), 0);
    settings->showOnMap = 1;
    port::ClockAdvance(20000);
    EXPECT_EQ(DrawAroundPoiResults(0, 0, settings.get()), 1) << "restarted after being off";
    EXPECT_EQ(DrawAroundPoiResults(0, 0, nullptr), 0);
    // The clock is shared by the whole process, so the real one has to be back before other tests
    // run. The checks above are EXPECT and not ASSERT, so this line is reached even when one of
    // them fails.
    port::ClockUseReal();
}

TEST(AroundPoiRadius, OnlyTheTablesRadiiHaveAnIndex) {
    // The second argument is the index to fall back on. Passing 9, which none of these radii has,
    // shows that the result was found in the table and not handed back.
    EXPECT_EQ(AroundPoiRadiusIndex(500, 9), 0);
    EXPECT_EQ(AroundPoiRadiusIndex(2000, 9), 2);
    EXPECT_EQ(AroundPoiRadiusIndex(20000, 9), 4);
    EXPECT_EQ(AroundPoiRadiusIndex(3000, 1), 1); // not in the table: the previous index stays
}

// ---- about ----

TEST(AboutLines, RowsFollowTheScreenHeight) {
    // 800 x 480: d = 41.
    EXPECT_EQ(AboutLineTop(1, 480), 220);
    // Rows 1 and 2 are d apart, as are rows 3 and 4, while 20 more pixels separate the pairs and
    // the last row: 220 + 41 = 261, 261 + 61 = 322, 322 + 41 = 363, 363 + 61 = 424.
    EXPECT_EQ(AboutLineTop(2, 480), 261);
    EXPECT_EQ(AboutLineTop(3, 480), 322);
    EXPECT_EQ(AboutLineTop(4, 480), 363);
    EXPECT_EQ(AboutLineTop(5, 480), 424);
    // 480 x 800: d = 121 (integer division of 485 / 4).
    EXPECT_EQ(AboutLineTop(5, 800), 260 + 4 * 121);
    // Rows count from 1; row 0 gives 0, not a position extrapolated above the first row.
    EXPECT_EQ(AboutLineTop(0, 480), 0);
}

// ---- engineering options ----

std::vector<uint32_t> g_Sent;
std::u16string g_Version;
// Stands in for the library's command entry. The entry is a plain function pointer and can't carry
// state, so the commands go to a global as a flat list of kind, value, kind, value, which the
// tests compare in sending order.
int32_t RecordCommand(void* command) {
    const auto* c = static_cast<const EngineeringCommand*>(command);
    g_Sent.push_back(c->kind);
    g_Sent.push_back(c->value);
    return 1;
}
int32_t GiveVersion(char16_t* text, int32_t size) {
    // Writes the whole version even when it is longer than the buffer's text would hold, as
    // a careless library might; never past the buffer.
    int32_t i = 0;
    // Stops at the buffer's size. A version of 80 characters therefore fills a 64-unit buffer with
    // no terminator, and the reader has to bound its own search for the end.
    for (; i < size && i < int32_t(g_Version.size()); ++i)
        text[i] = g_Version[i];
    if (i < size) text[i] = 0;
    return 1;
}
int32_t s_GestureApplied = 0;
void CountGestureTuning() {
    ++s_GestureApplied;
}

// Replaces the library entries and the gesture slot with recorders and gives the configuration
// known values. All three globals are saved whole and put back, so a test may change any member,
// even set an entry to null.
class EngineeringOptions : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_CusDll;
        config_ = g_NaviConfig;
        slots_ = g_HmiSlots;
        g_CusDll.CusDLL_HMIReserve1 = RecordCommand;
        g_CusDll.CusDLL_GetDLLVersion = GiveVersion;
        g_HmiSlots.ApplyGestureTuning = CountGestureTuning;
        g_Sent.clear();
        s_GestureApplied = 0;
        // The tests count their taps from these values. Reception 1 is at index 1 of its group, so
        // one tap leads to 11 at index 2; volume and log modes equal their index; gesture tuning
        // is its index plus one.
        g_NaviConfig.GpsReceptionMode = 1;
        g_NaviConfig.VolumeMode = 0;
        g_NaviConfig.GpsLogMode = 0;
        g_NaviConfig.GestureTuning = 1;
        g_NaviConfig.GpsPortOption = 0;
        InitEngineeringOptions();
    }
    void TearDown() override {
        g_CusDll = saved_;
        g_NaviConfig = config_;
        g_HmiSlots = slots_;
        // Runs after the configuration is back, in the same order as in SetUp, where the values
        // are also set first.
        InitEngineeringOptions();
    }
    // Opens the screen with the current values, then taps rows.
    static void OpenAndTap(const std::vector<int32_t>& rows) {
        // Opening takes the selections from the configuration again, so taps from an earlier
        // opening don't add up. A row listed several times in `rows` moves on by that many
        // options.
        OpenEngineeringScreen(615, 0);
        for (int32_t r : rows)
            OnEngineeringRowChosen(r);
    }
    CusDllEntries saved_;
    NaviConfig config_;
    HmiSlots slots_;
};

TEST_F(EngineeringOptions, GroupsLabelsAndStepsWrap) {
    EXPECT_EQ(GetEngineeringGroupCount(), 7);
    char16_t label[ENGINEERING_LABEL_UNITS];
    // ASSERT, because the label is read next and would be uninitialised if the call had failed.
    ASSERT_EQ(GetEngineeringOptionLabel(0, 3, label), 0);
    EXPECT_EQ(std::u16string(label), u"GPS收星：103通用格式（配置103）");
    EXPECT_EQ(GetEngineeringOptionLabel(0, 4, label), -1);
    EXPECT_EQ(GetEngineeringOptionLabel(7, 0, label), -1);
    EXPECT_EQ(GetEngineeringOptionLabel(-1, 0, label), -1);
    int32_t index = 1;
    // Group 2 has three options, 0 to 2. From 1 the next is 2, and from 2 it is 0 again. An index
    // of 3 is refused with -1 and not wrapped, as is a group beyond the seven.
    EXPECT_EQ(NextEngineeringOption(2, &index), 2);
    EXPECT_EQ(NextEngineeringOption(2, &index), 0); // wraps after the last
    index = 3;
    EXPECT_EQ(NextEngineeringOption(2, &index), -1);
    EXPECT_EQ(NextEngineeringOption(9, &index), -1);
}

TEST_F(EngineeringOptions, OpeningShowsTheCurrentValues) {
    // `expected` holds option indexes, not configuration values: reception 103 is the fourth
    // option, index 3, and gesture tuning 3 is index 2.
    const struct {
        int32_t reception, volume, log, gesture;
        int32_t expected[4];
    } cases[] = {
        {103, 4, 2, 3, {3, 4, 2, 2}},
        {11, 2, 1, 2, {2, 2, 1, 1}},
        {7, 9, 5, 0, {0, 0, 0, 0}}, // unknown values: the first option
    };
    for (const auto& c : cases) {
        g_NaviConfig.GpsReceptionMode = c.reception;
        g_NaviConfig.VolumeMode = int16_t(c.volume);
        g_NaviConfig.GpsLogMode = c.log;
        g_NaviConfig.GestureTuning = c.gesture;
        OpenEngineeringScreen(615, 0);
        for (int32_t g = 0; g < 4; ++g)
            EXPECT_EQ(EngineeringSelection(g), c.expected[g]) << c.reception << " group " << g;
        EXPECT_EQ(EngineeringSelection(6), 0); // the cold start always starts off
    }
}

TEST_F(EngineeringOptions, OldLibraryByItsVersionDate) {
    // The first two versions are one day apart and lie on either side of the limit. The date is
    // read only from a text of exactly 23 characters, so one character less or more makes the
    // library count as current, as does a letter among the digits.
    const struct {
        std::u16string version;
        int32_t old;
    } cases[] = {
        {u"CusStandin-V120101226-L", 1},  {u"CusStandin-V120101227-L", 0},
        {u"CusStandin-V120110315-L", 0},  {u"CusStandin-V12010122-L", 0}, // 22 characters
        {u"CusStandin-V120101226-LX", 0},                                 // 24
        {u"CusStandin-V12010x226-L", 0},                                  // not a date
        {std::u16string(80, u'7'), 0}, // no terminator within 64 units
    };
    for (const auto& c : cases) {
        g_Version = c.version;
        EXPECT_EQ(IsOldCustomerLibrary(), c.old) << std::string(c.version.begin(), c.version.end());
    }
    // A library that can't tell its version is treated as current, so it isn't held to the few
    // commands an old one gets.
    g_CusDll.CusDLL_GetDLLVersion = nullptr;
    EXPECT_EQ(IsOldCustomerLibrary(), 0);
}

TEST_F(EngineeringOptions, CurrentLibraryGetsEveryChangedSetting) {
    g_Version = u"CusStandin-V120110315-L";
    // Reception 1 -> 11, volume 0 -> 3, log 0 -> 1, gesture 1 -> 2, screenshots on, touch on,
    // cold start.
    OpenAndTap({0, 1, 1, 1, 2, 3, 4, 5, 6});
    ApplyEngineeringOptions();
    // Pairs of kind and value: reception {1, 11}, volume {2, 3}, log mode {0, 1} and cold start
    // {5, 0}. Gesture tuning, screenshots and touch counting were changed too but stay inside the
    // program and send nothing.
    EXPECT_EQ(g_Sent, (std::vector<uint32_t>{1, 11, 2, 3, 0, 1, 5, 0}));
    EXPECT_EQ(g_NaviConfig.GpsReceptionMode, 11);
    EXPECT_EQ(g_NaviConfig.VolumeMode, 3);
    EXPECT_EQ(g_NaviConfig.GpsPortOption, 1); // volume mode 3 sets it
    EXPECT_EQ(g_NaviConfig.GpsLogMode, 1);
    EXPECT_EQ(g_NaviConfig.GestureTuning, 2);
    EXPECT_EQ(s_GestureApplied, 1);
    EXPECT_EQ(g_ScreenshotSwitch, 1);
    EXPECT_EQ(g_TouchCountingOn, 1u);
    // Nothing changed: nothing is sent (the cold start is off again on opening).
    g_Sent.clear();
    OpenAndTap({});
    ApplyEngineeringOptions();
    // Applying compares the selections with the stored values, so this also shows that the first
    // round really stored them. The gesture slot isn't called a second time either.
    EXPECT_TRUE(g_Sent.empty());
    EXPECT_EQ(s_GestureApplied, 1);
}

TEST_F(EngineeringOptions, OldLibraryGetsOnlyTheLogMode) {
    g_Version = u"CusStandin-V120090101-L";
    const struct {
        int32_t logTaps;
        std::vector<uint32_t> sent;
        int32_t screenshot; // a changed log mode leaves before the rest
    } cases[] = {
        {2, {0, 2}, 0},
        {1, {}, 0}, // log mode 1 is stored, nothing sent
        {0, {}, 1}, // unchanged: the rest applies, no command for the others
    };
    for (const auto& c : cases) {
        // Each case starts from log mode 0 with screenshots off, so the number of taps is also the
        // expected log mode, and one tap on row 4 switches screenshots on.
        g_NaviConfig.GpsLogMode = 0;
        g_ScreenshotSwitch = 0;
        g_Sent.clear();
        // Parentheses, not braces: this makes `logTaps` copies of row 2. With braces it would be a
        // list of two rows.
        std::vector<int32_t> rows(size_t(c.logTaps), 2);
        rows.push_back(0); // reception changed too: never sent to an old library
        rows.push_back(4); // screenshots on
        OpenAndTap(rows);
        ApplyEngineeringOptions();
        EXPECT_EQ(g_Sent, c.sent) << c.logTaps;
        EXPECT_EQ(g_NaviConfig.GpsLogMode, c.logTaps);
        // The reception tapped above isn't stored either, so the configuration keeps matching what
        // the old library was told.
        EXPECT_EQ(g_NaviConfig.GpsReceptionMode, 1);
        EXPECT_EQ(g_ScreenshotSwitch, c.screenshot) << c.logTaps;
    }
    // Log mode back from 2 to 0 sends {0, 0}.
    g_NaviConfig.GpsLogMode = 2;
    g_Sent.clear();
    // One tap is enough, as the three log modes wrap from 2 to 0.
    OpenAndTap({2});
    ApplyEngineeringOptions();
    EXPECT_EQ(g_Sent, (std::vector<uint32_t>{0, 0}));
}

TEST_F(EngineeringOptions, TouchCountersRestartWhenSwitched) {
    g_Version = u"CusStandin-V120110315-L";
    // Values other than zero, so that the zeros below can only come from the restart.
    g_TouchUpCount = 5;
    g_TouchDownCount = 6;
    OpenAndTap({5});
    ApplyEngineeringOptions();
    EXPECT_EQ(g_TouchCountingOn, 1u);
    EXPECT_EQ(g_TouchUpCount, 0u);
    EXPECT_EQ(g_TouchDownCount, 0u);
    // The library without the command entry is skipped.
    g_CusDll.CusDLL_HMIReserve1 = nullptr;
    // Row 6, the cold start, would send a command if the entry were there. The list was never
    // cleared in this test, so its being empty also shows that switching touch counting sent
    // nothing.
    OpenAndTap({6});
    ApplyEngineeringOptions();
    EXPECT_TRUE(g_Sent.empty());
}

// ---- screenshots ----

class Screenshots : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_ScratchBuffer;
        // Filled with a known byte, so a test can tell whether the conversion touched the scratch
        // buffer at all.
        buffer_.assign(SCRATCH_BYTES, 0xAA);
        g_ScratchBuffer = buffer_.data();
        // The process id and the test's name keep the folders of tests running side by side apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("navi-bmp-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        port::MountCard(dir_.string());
    }
    // The program's name of a file in the card folder.
    static std::string OnCard(const std::string& name) {
        return std::string(port::kDefaultProgramFolder) + "\\" + name;
    }
    void TearDown() override {
        // The global points into `buffer_`, which dies with the fixture, so it has to be restored
        // here.
        g_ScratchBuffer = saved_;
        std::filesystem::remove_all(dir_);
    }
    // Pillow's reading of the file: "w h" then one "r g b" line per pixel, top row first.
    static std::string ReadWithPillow(const std::string& path) {
        // Error output is joined to the normal output, so when Pillow can't read the file its
        // message shows up in the failed comparison instead of an empty text.
        const std::string command =
            "/usr/bin/python3 -c \"import sys; from PIL import Image; im = "
            "Image.open(sys.argv[1]).convert('RGB'); print(im.size[0], im.size[1]); "
            "[print(*p) for p in im.getdata()]\" " +
            path + " 2>&1";
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        // The empty result can't equal an expected text, which begins with the size, so a failed
        // start counts as a failed test.
        if (pipe == nullptr) return out;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
        return out;
    }
    static bool PillowReady() { return PythonHas("PIL"); }
    uint8_t* saved_ = nullptr;
    std::vector<uint8_t> buffer_;
    std::filesystem::path dir_;
};

// The frame's pixels as the screenshot converts them: 5 and 6 bits shifted up.
std::string Expected(const std::vector<uint16_t>& pixels, int32_t w, int32_t h) {
    std::ostringstream out;
    out << w << " " << h << "\n";
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint16_t p = pixels[size_t(y) * w + x];
            // Red is the top five bits, green the middle six, blue the low five, each moved to the
            // top of its byte with zeros below. 0x1234 becomes 16 68 160, and full white 0xFFFF
            // becomes 248 252 248, not 255.
            out << ((p >> 8) & 0xF8) << " " << ((p >> 3) & 0xFC) << " " << ((p << 3) & 0xF8)
                << "\n";
        }
    return out.str();
}

// Scattered but repeatable pixels: the unsigned products wrap and the shift mixes their bits, so
// swapped colours, mirrored rows or rows shifted by padding don't go unnoticed as they would in an
// even picture.
std::vector<uint16_t> Pattern(int32_t w, int32_t h) {
    std::vector<uint16_t> pixels(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = uint16_t((x * 2654435761u + y * 40503u) >> 7);
    return pixels;
}

TEST_F(Screenshots, AnyWidthIsReadBackAsTheFrame) {
    if (!PillowReady()) GTEST_SKIP() << "no python3-pil";
    // 801 and 3 pixels need row padding; 800 and 4 do not.
    for (int32_t w : {3, 4, 801}) {
        const int32_t h = w > 100 ? 5 : 3;
        const std::vector<uint16_t> pixels = Pattern(w, h);
        // The same file has two names: this host path for Pillow and the file size, and the
        // program's path through OnCard for the writer.
        const std::string path = (dir_ / ("w" + std::to_string(w) + ".bmp")).string();
        ASSERT_EQ(
            WriteBmpFile(OnCard("w" + std::to_string(w) + ".bmp").c_str(), w, h, pixels.data()), 0);
        // A BMP with a positive height stores its bottom row first, while Pillow returns the top
        // row first, so equality also proves the row order.
        EXPECT_EQ(ReadWithPillow(path), Expected(pixels, w, h)) << w;
        // Rows are rounded up to a multiple of four bytes: 3 pixels take 9 bytes and become 12,
        // 801 take 2403 and become 2404. For 3 x 3 the file has 54 + 36 + 2 = 92 bytes, the last
        // two following the pixel rows.
        const int64_t row = (int64_t(w) * 3 + 3) / 4 * 4;
        EXPECT_EQ(int64_t(std::filesystem::file_size(path)), 54 + row * h + 2) << w;
    }
}

TEST_F(Screenshots, HeaderFieldsFollowThePaddedRows) {
    const std::vector<uint16_t> pixels = Pattern(801, 2);
    const std::string path = (dir_ / "h.bmp").string();
    ASSERT_EQ(WriteBmpFile(OnCard("h.bmp").c_str(), 801, 2, pixels.data()), 0);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    // The header is 54 bytes long; stopping here keeps the reads below inside the vector.
    ASSERT_GE(b.size(), 54u);
    // Puts the bytes together lowest first, the order BMP uses, whatever the byte order of the
    // machine.
    auto u32 = [&](size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24;
    };
    auto u16 = [&](size_t at) { return b[at] | b[at + 1] << 8; };
    EXPECT_EQ(u16(0), 0x4D42);
    // The size includes the two closing bytes: 54 + 2 x 2404 + 2 = 4864.
    EXPECT_EQ(u32(2), uint32_t(b.size()));
    EXPECT_EQ(u16(6), 1);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    // The width stays 801 pixels; the padding appears only in the image size at offset 34, 4810
    // bytes with the two closing ones.
    EXPECT_EQ(u32(18), 801u);
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(u16(28), 24);
    EXPECT_EQ(u32(34), 2404u * 2 + 2);
    EXPECT_EQ(u32(38), 2834u);
    EXPECT_EQ(b[b.size() - 1], 0);
    EXPECT_EQ(b[b.size() - 2], 0);
}

TEST_F(Screenshots, TooLargeForTheBufferWritesNothing) {
    const int32_t w = 1200, h = 800; // 2,880,000 bytes of rows: more than the scratch buffer
    // Real pixels of the right number, so the size alone can be the reason for the refusal.
    const std::vector<uint16_t> pixels(size_t(w) * h, 0x1234);
    const std::string path = (dir_ / "big.bmp").string();
    EXPECT_EQ(WriteBmpFile(OnCard("big.bmp").c_str(), w, h, pixels.data()), -1);
    // The size is checked before the file is created and before any pixel is converted, so a
    // refused screenshot leaves neither an empty file nor a changed buffer.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(buffer_[0], 0xAA) << "nothing converted";
    EXPECT_EQ(WriteBmpFile(path.c_str(), 4, 4, nullptr), -2);
    const std::vector<uint16_t> small(16, 0);
    // Pixels and size are fine here, but the folder doesn't exist, so the file can't be opened.
    // This has its own code, apart from -1 for the size and -2 for missing pixels.
    EXPECT_EQ(WriteBmpFile(OnCard("no\\such\\0.bmp").c_str(), 4, 4, small.data()), -3);
}

// ---- history tracks ----

class TrackHistory : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_MainSettings;
        settings_ = std::make_unique<MainSettings>();
        tracks_.assign(HISTORY_TRACK_CAPACITY, HistoryTrack{});
        // The settings only point at the tracks; `tracks_` owns them and must not be resized while
        // a test runs.
        settings_->Tracks = tracks_.data();
        g_MainSettings = settings_.get();
        g_ShownTrack = HistoryTrack{};
    }
    void TearDown() override {
        g_MainSettings = saved_;
        g_TrackListSelection = -1;
        g_ShownTrack = HistoryTrack{};
    }
    // Track i is named by the letter 'A' + i, has 3 + i points and starts at (1000 i, 2000 i), so
    // its origin can be told after a move. Track 2 is the exception with no points. Slots from
    // `count` on are left as they were.
    void Fill(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            HistoryTrack& t = tracks_[size_t(i)];
            t.pointCount = int16_t(i == 2 ? 0 : 3 + i);
            t.name[0] = char16_t(u'A' + i);
            t.points[0] = {1000 * i, 2000 * i};
        }
        settings_->TrackCount = int16_t(count);
    }
    // One letter per track up to the stored count, so a single text shows both the order and the
    // number left.
    std::u16string Names() const {
        std::u16string s;
        for (int32_t i = 0; i < settings_->TrackCount; ++i)
            s += tracks_[size_t(i)].name[0];
        return s;
    }
    MainSettings* saved_ = nullptr;
    std::unique_ptr<MainSettings> settings_;
    std::vector<HistoryTrack> tracks_;
};

TEST_F(TrackHistory, DeletingKeepsOrderAndTheSelectionValid) {
    const struct {
        int32_t count, index, selection;
        std::u16string left;
        int32_t selectionAfter;
    } cases[] = {
        {5, 1, 1, u"ACDE", 1},   {5, 4, 4, u"ABCD", 3}, // the selected last track: the new last one
        {1, 0, 0, u"", -1},                             // the only track: no selection
        {5, 5, 2, u"ABCDE", 2},                         // outside the list: nothing
        {5, -1, 2, u"ABCDE", 2},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left in the slots. The number of elements is unchanged, so
        // the vector keeps its storage and settings_->Tracks stays valid.
        tracks_.assign(HISTORY_TRACK_CAPACITY, HistoryTrack{});
        Fill(c.count);
        g_TrackListSelection = int16_t(c.selection);
        settings_->MapRedrawRequest = 0;
        DeleteHistoryTrack(c.index);
        EXPECT_EQ(Names(), c.left) << c.count << " " << c.index;
        EXPECT_EQ(g_TrackListSelection, c.selectionAfter) << c.count << " " << c.index;
        if (c.left.size() < size_t(c.count)) {
            EXPECT_EQ(settings_->MapRedrawRequest, 1);
            // After a deletion the tracks behind it move down by one, and the old last slot would
            // still hold a second copy. With five tracks that is slot 4, which had 3 + 4 = 7
            // points.
            EXPECT_EQ(tracks_[size_t(c.count - 1)].pointCount, 0) << "the freed slot is zeroed";
        }
    }
}

TEST_F(TrackHistory, ApplyingTheChoiceShowsOneTrack) {
    Fill(5);
    tracks_[0].recording = 1; // a flag left from an earlier choice
    g_TrackListSelection = 3;
    SetTrackRecordingSwitch(1);
    ApplyTrackListSelection();
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(tracks_[size_t(i)].recording, i == 3 ? 1 : 0) << i;
    // g_ShownTrack is a track of its own beside the list, so the flag and the name are checked
    // there as well as in the list.
    EXPECT_EQ(g_ShownTrack.recording, 1);
    EXPECT_EQ(g_ShownTrack.name[0], u'D');
    EXPECT_EQ(g_ShownTrackIndex, 3);
    EXPECT_EQ(settings_->TrackRecording, 1);
    int32_t count = 0;
    const int32_t* points = BrowsedTrackPoints(&count);
    // Track 3 has 3 + 3 = 6 points. The count is in points while the array is flat, x then y, so
    // points[0] and points[1] are the first point, (3000, 6000).
    EXPECT_EQ(count, 6);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points[0], 3000);
    EXPECT_EQ(points[1], 6000);
    // A track without points, or no choice, shows none.
    for (int16_t selection : {int16_t(2), int16_t(-1), int16_t(9)}) {
        // Track 2 has no points, -1 is no choice and 9 lies beyond the five tracks. All three must
        // also undo the track shown before.
        g_TrackListSelection = selection;
        ApplyTrackListSelection();
        EXPECT_EQ(g_ShownTrack.recording, 0) << selection;
        EXPECT_EQ(BrowsedTrackPoints(&count), nullptr);
        // The count still held 6 before the first of these calls, so the function has to write the
        // zero itself even when it returns null.
        EXPECT_EQ(count, 0);
    }
    // The switch isn't among the things TearDown restores, so it is turned off here.
    SetTrackRecordingSwitch(0);
}

TEST_F(TrackHistory, DeletingAllAndACountBeyondTheArray) {
    Fill(4);
    g_TrackListSelection = 2;
    DeleteAllHistoryTracks();
    EXPECT_EQ(settings_->TrackCount, 0);
    EXPECT_EQ(g_TrackListSelection, -1);
    EXPECT_EQ(tracks_[0].pointCount, 0);
    // A damaged count is read as 15 at most.
    Fill(15);
    // Taken at its word, 300 would make the deletion move tracks far behind the array's end.
    // Limited to 15 first, index 14 is the last track and the count becomes 14, not 299.
    settings_->TrackCount = 300;
    DeleteHistoryTrack(14);
    EXPECT_EQ(settings_->TrackCount, 14);
}

} // namespace test_tool_screens
