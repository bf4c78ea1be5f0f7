#include "core/config.h"
#include "platform/cusdll.h"
#include "app/cuslib.h"
#include "app/entry.h"
#include "core/navcontext.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "port/win_window.h"
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace test_cuslib {

// Gives a test an empty card, an empty \WINDOWS folder and a zeroed navigation context, then
// undoes the global changes so that the next test starts from the same state.
class CardWithSystemFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name make the folder unique, so test processes running side by side
        // do not delete each other's files.
        root_ = std::filesystem::temp_directory_path() /
                ("navi_cuslib_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "card");
        std::filesystem::create_directories(root_ / "windows");
        ASSERT_EQ(port::MountCard((root_ / "card").string()), 1);
        ASSERT_EQ(port::Mount("\\WINDOWS", (root_ / "windows").string()), 1);
        // The record is shared between tests; zeroing it drops what an earlier test left, and the
        // program folder is then set because paths are built from it.
        NavContext* nav = NavContextRecord();
        std::memset(nav, 0, sizeof *nav);
        std::strcpy(nav->programFolder, port::kDefaultProgramFolder);
        g_NavContext = nav;
        savedConfig_ = g_NaviConfig;
        ::unsetenv("NAVI_SCHEME_TEXT");
    }
    void TearDown() override {
        // The library is released while its mapping still exists; only then are the mappings and
        // mounts removed.
        ReleaseCustomerLibrary();
        port::UnmapLibraries();
        // Restores the module name that one test changes. Tests without a scheme rely on it:
        // navi.exe leads to naviSCH.DLL.
        port::SetModuleFileName(std::string(port::kDefaultProgramFolder) + "\\navi.exe");
        port::UnmountAll();
        g_NavContext = nullptr;
        g_NaviConfig = savedConfig_;
        g_CustomerLibraryLinks = g_DefaultCustomerLibraryLinks;
        ::unsetenv("NAVI_SCHEME_TEXT");
        std::filesystem::remove_all(root_);
    }
    void Write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::filesystem::path root_;
    NaviConfig savedConfig_{};
};

std::u16string Wide(const char16_t* text) {
    return text;
}

// Width and height may come in either order, as 800x480 and 480x800 both give 5. Sizes outside the
// table, even 0x0, give 1, the same code as 320x240.
TEST(ScreenSizeCode, EitherOrientation) {
    struct Case {
        int w, h, code;
    };
    for (Case c : {Case{800, 480, 5}, Case{480, 800, 5}, Case{320, 240, 1}, Case{400, 234, 2},
                   Case{480, 234, 3}, Case{640, 480, 4}, Case{480, 272, 6}, Case{400, 240, 7},
                   Case{292, 240, 8}, Case{480, 240, 11}, Case{1024, 600, 1}, Case{0, 0, 1}})
        EXPECT_EQ(ScreenSizeCodeOf(c.w, c.h), c.code) << c.w << "x" << c.h;
}

// With a scheme the file name is N, the screen size code and the scheme, so 5 and "0001" give
// N50001SCH.DLL. Without one it is the program's own name up to the extension. Both names stay in
// the program's folder.
TEST(CustomerLibraryNames, SchemeAndOwnName) {
    char16_t customer[130];
    char16_t network[130];
    ASSERT_EQ(
        BuildCustomerLibraryNames(u"\\Storage Card\\Navi\\navi.exe", u"0001", 5, customer, network),
        1);
    EXPECT_EQ(Wide(customer), u"\\Storage Card\\Navi\\N50001SCH.DLL");
    EXPECT_EQ(Wide(network), u"\\Storage Card\\Navi\\N50001NET.DLL");

    ASSERT_EQ(BuildCustomerLibraryNames(u"\\SDMMC\\Nav.dll", nullptr, 5, customer, network), 1);
    EXPECT_EQ(Wide(customer), u"\\SDMMC\\NavSCH.DLL");
    EXPECT_EQ(Wide(network), u"\\SDMMC\\NavNET.DLL");

    // A dot only in a folder name, or none at all, gives no name.
    EXPECT_EQ(BuildCustomerLibraryNames(u"\\Card.1\\navi", nullptr, 5, customer, network), 0);
    EXPECT_EQ(BuildCustomerLibraryNames(u"\\Card\\navi", nullptr, 5, customer, network), 0);
    // Too long for the 260-byte path.
    std::u16string longPath = u"\\" + std::u16string(140, u'a') + u"\\navi.exe";
    // The path has 1 + 140 + 9 = 150 characters, or 300 bytes in UTF-16, while the buffers hold
    // 130 units, or 260 bytes.
    EXPECT_EQ(BuildCustomerLibraryNames(longPath.c_str(), u"1111", 5, customer, network), 0);
}

// The value is accepted only from a first line with the exact key SID. Blanks around it are
// dropped, and an empty value or one with path characters is refused.
TEST_F(CardWithSystemFolder, SysInfoSchemeIsTrimmedAndChecked) {
    struct Case {
        const char* text;
        int32_t result;
        const char16_t* scheme;
    };
    const Case cases[] = {
        {"SID = 12\r\n", 1, u"12"},   {"SID=0001\nother=1\n", 1, u"0001"},
        {"sid=12\n", 0, u""},         // keys are case-sensitive
        {"SID=\n", 0, u""},           // no value
        {"SID=..\\x\n", 0, u""},      // a value that could steer a path
        {"SID=ab cd\n", 1, u"ab"},    // cut at the first blank
        {"NAME=x\nSID=12\n", 0, u""}, // only the first line counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write(root_ / "windows" / "SYSINFO.TXT", c.text);
        // Filled beforehand, so a success that failed to write the scheme would show. On failure
        // the content is not compared.
        char16_t scheme[64] = u"zz";
        EXPECT_EQ(ReadSysInfoSchemeId(scheme), c.result);
        if (c.result) {
            EXPECT_EQ(Wide(scheme), c.scheme);
        }
    }
    // A missing file must give the same 0 as an unusable one.
    std::filesystem::remove(root_ / "windows" / "SYSINFO.TXT");
    char16_t scheme[64];
    EXPECT_EQ(ReadSysInfoSchemeId(scheme), 0);
}

// The cases show that success takes two recognised lines, not one of each key: COMMPORT twice
// returns 1, keeps the later port and leaves the baud rate alone. A single COMMPORT returns 0
// although its port has already been stored.
TEST_F(CardWithSystemFolder, GpsPortFileEitherOrder) {
    std::string path = std::string(port::kDefaultProgramFolder) + "\\GPSPORT.TXT";
    struct Case {
        const char* text;
        int32_t result;
        const char* port;
        int32_t baud;
    };
    const Case cases[] = {
        {"COMMPORT=COM2:\nBAUDRATE=9600\n", 1, "COM2:", 9600},
        {"BAUDRATE = 38400\r\nCOMMPORT = FILE:a.nmea\r\n", 1, "FILE:a.nmea", 38400},
        {"COMMPORT=COM1:\nCOMMPORT=COM3:\n", 1, "COM3:", -1},
        {"COMMPORT=COM1:\n", 0, "COM1:", -1},
        {"COMMPORT=COM1:\nSPEED=9600\n", 0, "COM1:", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write(root_ / "card" / "GPSPORT.TXT", c.text);
        char port[50] = "";
        // The value -1 stands out from a parsed rate, which shows that the reader left baud
        // untouched.
        int32_t baud = -1;
        EXPECT_EQ(ReadGpsPortConfig(path.c_str(), port, &baud), c.result);
        EXPECT_STREQ(port, c.port);
        EXPECT_EQ(baud, c.baud);
    }
}

// The block takes its port settings from g_NaviConfig unless SUPCFG.TXT can be read, in which case
// the file's values win. The file is read again on each build, so rewriting it between calls is
// enough.
TEST_F(CardWithSystemFolder, SupportConfigReplacesPortSettingsInTheBlock) {
    g_NaviConfig.GpsBaudRate = 4800;
    g_NaviConfig.GpsReceptionMode = 11;
    std::strcpy(g_NaviConfig.GpsPortName, "COM1:");
    CustomerParamBlock block;
    BuildCustomerParamBlock(&block); // no SUPCFG.TXT
    EXPECT_STREQ(block.gpsPortName, "COM1:");
    EXPECT_EQ(block.gpsBaudRate, 4800);
    EXPECT_EQ(block.gpsReceptionMode, 11);
    EXPECT_STREQ(block.programFolder, port::kDefaultProgramFolder);
    // The library calls back through these pointers, so the block must carry the program's own
    // functions and the address of the live flag, not a copy of its value.
    EXPECT_EQ(block.feedGps, FeedCustomerGpsBytes);
    EXPECT_EQ(block.onEvent, OnCustomerLibraryEvent);
    EXPECT_EQ(block.immediatePromptFlag, &g_ImmediatePromptFlag);

    Write(root_ / "card" / "SUPCFG.TXT", "SID=3\nCOM=COM2:\nBAU=9600\nMOD=1\n");
    BuildCustomerParamBlock(&block);
    EXPECT_STREQ(block.gpsPortName, "COM2:");
    EXPECT_EQ(block.gpsBaudRate, 9600);
    EXPECT_EQ(block.gpsReceptionMode, 1);
    EXPECT_EQ(g_SupportConfig.SID, 3);

    // The same entries with BAU before COM: the order is fixed, so the whole file is rejected, SID
    // goes back to 0 and the configured COM1: and 4800 return.
    Write(root_ / "card" / "SUPCFG.TXT", "SID=3\nBAU=9600\nCOM=COM2:\nMOD=1\n");
    BuildCustomerParamBlock(&block);
    EXPECT_STREQ(block.gpsPortName, "COM1:");
    EXPECT_EQ(block.gpsBaudRate, 4800);
    EXPECT_EQ(g_SupportConfig.SID, 0);

    // A long port name is cut to 15 characters.
    Write(root_ / "card" / "SUPCFG.TXT", "SID=1\nCOM=ABCDEFGHIJKLMNOPQRS\nBAU=1\nMOD=1\n");
    BuildCustomerParamBlock(&block);
    EXPECT_STREQ(block.gpsPortName, "ABCDEFGHIJKLMNO");
}

// The links are plain function pointers and cannot carry test state, so the replacements below
// answer from and record into these globals.
std::vector<std::pair<int, int32_t>> s_Commands; // (screen handler, command)
int32_t s_Screen = 0;
int32_t s_Paused = 0;
int32_t s_Front = 0;
int32_t Screen() {
    return s_Screen;
}
int32_t Paused() {
    return s_Paused;
}
int32_t Front() {
    return s_Front;
}
// Each recorder tags the command with its handler's screen number, so a command sent to the wrong
// handler shows up as a mismatch.
int32_t Simulation(int32_t command) {
    s_Commands.push_back({570, command});
    return 0;
}
int32_t MainMap(int32_t command) {
    s_Commands.push_back({568, command});
    return 0;
}
int32_t Browse(int32_t command) {
    s_Commands.push_back({569, command});
    return 0;
}
std::vector<int32_t> s_Fed;
void RecordFeed(const uint8_t*, int32_t count) {
    s_Fed.push_back(count);
}

// On screen 570, event 1 sends command 3 only when paused and in front, event 2 only when not
// paused, and event 3 only when paused, even behind another window. Event 4 depends on the screen:
// 5 on 570, 3 on 568 and 13 on 569. Events 0 and 5 send nothing.
TEST(CustomerEvents, ScreenCommandsByEventAndScreen) {
    g_CustomerLibraryLinks.CurrentScreen = Screen;
    g_CustomerLibraryLinks.IsDemoDrivePaused = Paused;
    g_CustomerLibraryLinks.IsMainWindowInFront = Front;
    g_CustomerLibraryLinks.HandleRouteSimulationCommand = Simulation;
    g_CustomerLibraryLinks.HandleMainMapCommand = MainMap;
    g_CustomerLibraryLinks.HandleMapBrowseCommand = Browse;
    struct Case {
        int32_t event, screen, paused, front;
        std::vector<std::pair<int, int32_t>> commands;
    };
    const Case cases[] = {
        {1, 570, 1, 1, {{570, 3}}}, {1, 570, 1, 0, {}},          {1, 570, 0, 1, {}},
        {1, 568, 1, 1, {}},         {2, 570, 0, 0, {{570, 3}}},  {2, 570, 1, 0, {}},
        {3, 570, 1, 0, {{570, 3}}}, {3, 570, 0, 0, {}},          {4, 570, 0, 0, {{570, 5}}},
        {4, 568, 0, 0, {{568, 3}}}, {4, 569, 0, 0, {{569, 13}}}, {4, 600, 0, 0, {}},
        {5, 570, 1, 1, {}},         {0, 568, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "event " << c.event << " screen " << c.screen);
        // Cleared for each case, because an expected empty list must not contain the previous
        // case's command.
        s_Commands.clear();
        s_Screen = c.screen;
        s_Paused = c.paused;
        s_Front = c.front;
        RunCustomerLibraryEvent(c.event);
        EXPECT_EQ(s_Commands, c.commands);
    }
    g_CustomerLibraryLinks = g_DefaultCustomerLibraryLinks;
}

// The library's thread only posts; the command runs where the message is handled.
TEST(CustomerEvents, EventsArePostedToTheMainWindow) {
    win::WNDCLASSW wc{};
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = u"CusLibTest";
    win::RegisterClassW(&wc);
    win::HWND window = win::CreateWindowExW(0, u"CusLibTest", u"", 0, 0, 0, 10, 10, nullptr,
                                            nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    g_MainWindow = window;
    g_AppMessageId = APP_MESSAGE_ID;
    g_CustomerLibraryLinks.HandleMainMapCommand = MainMap;
    s_Commands.clear();

    EXPECT_EQ(OnCustomerLibraryEvent(4), 0);
    EXPECT_EQ(OnCustomerLibraryEvent(9), 0); // no event of the table: nothing posted
    // MainMap would have been recorded here if the callback had run the command itself instead of
    // posting it.
    EXPECT_TRUE(s_Commands.empty());
    win::MSG msg{};
    ASSERT_TRUE(win::PeekMessageW(&msg, window, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(msg.message, APP_MESSAGE_ID);
    EXPECT_EQ(msg.wParam, APP_CODE_CUSTOMER_EVENT);
    EXPECT_EQ(msg.lParam, 4);
    // An empty queue after the one message proves that event 9 posted nothing.
    EXPECT_FALSE(win::PeekMessageW(&msg, window, 0, 0, win::PM_REMOVE));

    // Cleared before the window goes, so that later code does not post to a destroyed handle.
    g_MainWindow = nullptr;
    win::DestroyWindow(window);
    g_CustomerLibraryLinks = g_DefaultCustomerLibraryLinks;
}

// The return value is the number of bytes taken: 255 of 600, but all of 80. A zero count or a null
// pointer returns 0 without reaching the feed, so only two calls are recorded.
TEST(CustomerGps, CallbackTakesAtMost255Bytes) {
    g_CustomerLibraryLinks.FeedNmeaData = RecordFeed;
    s_Fed.clear();
    std::vector<uint8_t> bytes(600, '$');
    EXPECT_EQ(FeedCustomerGpsBytes(bytes.data(), 600), 255);
    EXPECT_EQ(FeedCustomerGpsBytes(bytes.data(), 80), 80);
    EXPECT_EQ(FeedCustomerGpsBytes(bytes.data(), 0), 0);
    EXPECT_EQ(FeedCustomerGpsBytes(nullptr, 10), 0);
    EXPECT_EQ(s_Fed, (std::vector<int32_t>{255, 80}));
    g_CustomerLibraryLinks = g_DefaultCustomerLibraryLinks;
}

#if defined(NAVI_HAVE_CUSSTANDIN) && defined(NAVI_HAVE_SCHEME_STANDIN)

// Without scheme library and SYSINFO.TXT the program's own name is used.
TEST_F(CardWithSystemFolder, OwnNameFindsTheLibraryAndBindsEveryEntry) {
    port::SetModuleFileName(std::string(port::kDefaultProgramFolder) + "\\Nav.dll");
    ASSERT_EQ(port::MapLibrary("NavSCH.DLL", CustomerStandInPath()), 1);
    ASSERT_EQ(BindCustomerEntries(), 1);
    EXPECT_NE(g_CusDllModule, nullptr);
    for (int slot = 0; slot < CUSDLL_SLOT_COUNT; ++slot)
        EXPECT_EQ(CusDllSlot(&g_CusDll, slot) != nullptr, g_CusDllEntryNames[slot] != nullptr)
            << slot;
    EXPECT_EQ(Wide(g_NetLibraryPath), u"\\Storage Card\\Navi\\NavNET.DLL");
    // With no scheme found the text falls back to "1111", yet the file names come from the
    // program's own name.
    EXPECT_STREQ(g_SchemeTextNarrow, "1111");
    ReleaseCustomerLibrary();
    EXPECT_EQ(g_CusDllModule, nullptr);
    for (int slot = 0; slot < CUSDLL_SLOT_COUNT; ++slot)
        EXPECT_EQ(CusDllSlot(&g_CusDll, slot), nullptr);
}

TEST_F(CardWithSystemFolder, SchemeLibraryNamesTheLibrary) {
    ::setenv("NAVI_SCHEME_TEXT", "0001", 1);
    ASSERT_EQ(port::MapLibrary("RiviRezidUV.DLL", SchemeStandInPath()), 1);
    // The code is taken from the running display, so the mapped name matches what the binder will
    // look for.
    std::string name = "N" + std::to_string(GetScreenSizeCode()) + "0001SCH.DLL";
    ASSERT_EQ(port::MapLibrary(name, CustomerStandInPath()), 1);
    ASSERT_EQ(BindCustomerEntries(), 1);
    EXPECT_NE(g_CusDll.CusDLL_BeforSysInit, nullptr);
    EXPECT_STREQ(g_SchemeTextNarrow, "0001");
    std::u16string net(g_NetLibraryPath);
    // The last 13 characters are the file name: N, one digit and the 11 of 0001NET.DLL. This holds
    // only for a one-digit screen size code.
    EXPECT_EQ(net.substr(net.size() - 13),
              u"N" + std::u16string(1, char16_t(u'0' + GetScreenSizeCode())) + u"0001NET.DLL");
}

// A library without the entries leaves every slot 0 and the program runs without them.
TEST_F(CardWithSystemFolder, MissingEntriesAreSkipped) {
    ASSERT_EQ(port::MapLibrary("naviSCH.DLL", SchemeStandInPath()), 1);
    ASSERT_EQ(BindCustomerEntries(), 1);
    for (int slot = 0; slot < CUSDLL_SLOT_COUNT; ++slot)
        EXPECT_EQ(CusDllSlot(&g_CusDll, slot), nullptr);
    InitCustomerLibrary(); // no CusDLL_BeforSysInit: nothing is called
    NotifyAfterSysInit();
}

// Here binding reports 0, and the entries must be null so that callers can test them before use.
TEST_F(CardWithSystemFolder, NoLibraryAtAll) {
    EXPECT_EQ(BindCustomerEntries(), 0);
    EXPECT_EQ(g_CusDllModule, nullptr);
    EXPECT_EQ(g_CusDll.CusDLL_IsPlaySound, nullptr);
}

// The block reaches the library, whose events come back through the callback.
TEST_F(CardWithSystemFolder, BlockReachesTheLibrary) {
    ASSERT_EQ(port::MapLibrary("naviSCH.DLL", CustomerStandInPath()), 1);
    // No separate bind is needed: InitCustomerLibrary loads the library itself before handing over
    // the block.
    InitCustomerLibrary();
    ASSERT_NE(g_CusDllModule, nullptr);
    auto fire = reinterpret_cast<int32_t (*)(int32_t)>(
        win::GetProcAddress(g_CusDllModule, "CusStandin_FireEvent"));
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire(4), 0); // OnCustomerLibraryEvent answers 0
    EXPECT_EQ(g_CusDll.CusDLL_SetSysTime(2026, 5, 4, 3, 2, 1, 0), 3);
    // Both 16-bit halves hold 0x40, so the reading below does not depend on which half is
    // returned.
    g_CusDll.CusDLL_SetVolume(0x00400040);
    EXPECT_EQ(g_CusDll.CusDLL_GetVolume(0), 0x40u);
}

#endif

} // namespace test_cuslib
