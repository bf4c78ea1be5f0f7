// The traffic service's download and the network library around it, through a library of fake
// entries: a reply handed over on the main thread (an error code or a damaged reply leaves the
// drawn records, a payload that fails after its CRC empties the overlay), the eleventh failure
// switching the service off unless a pop-up may not interrupt, shut-down with a transfer that
// ignores the stop; the SMS trust list and the SMS read; the zone choice on a district file;
// payloads of other zlib encoders; the settings a damaged TMC.pxd could hold.
#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "platform/memory.h"
#include "port/win_debug.h"
#include "port/win_thread.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "services/net_library.h"
#include "services/services_slots.h"
#include "services/traffic_routing.h"
#include "services/traffic_service.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"
#include "services/vks_interrupt.h"
#include "tests/build_paths.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tools/mapkit/district_writer.h"
#include "tests/services/reply_fixture.h"
#include "tools/tmckit/traffic_file.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace test_traffic_download {

// What the fake library's transfer answers, and whether it waits to be let go.
Bytes g_Reply;
int32_t g_Result = 1;
std::atomic<bool> g_Hold{false};
std::atomic<bool> g_Held{false};
std::atomic<int32_t> g_Stops{0};
std::atomic<int32_t> g_Downloads{0};

int32_t FakeDownload(const char*, int32_t, uint8_t* buffer, uint32_t* size) {
    ++g_Downloads;
    if (g_Hold) {
        // A library that ignores the stop: it comes back only when the test lets it.
        port::ParkedScope parked;
        g_Held = true;
        while (g_Hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const uint32_t n = uint32_t(std::min<size_t>(*size, g_Reply.size()));
    if (n > 0) std::memcpy(buffer, g_Reply.data(), n);
    *size = g_Result != 0 ? n : 0;
    return g_Result;
}
void FakeStop() {
    ++g_Stops;
}

int32_t g_Saves;
int32_t g_Notices;
std::u16string g_Notice;
int32_t CountSave(uint32_t) {
    ++g_Saves;
    return 0;
}
void KeepNotice(const char16_t* text) {
    ++g_Notices;
    g_Notice = text;
}

class TrafficDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings_ = g_TrafficSettings;
        savedMain_ = g_MainSettings;
        savedSlots_ = g_ServicesSlots;
        record_ = std::make_unique<TrafficSettings>();
        std::memset(record_.get(), 0, sizeof *record_);
        record_->intervalMinutes = 5;
        record_->currentZone = 9;
        record_->entryCount = 1;
        record_->currentEntry = 0;
        record_->entries[0].zoneId = 9;
        record_->entries[0].providerId = 4;
        g_TrafficSettings = record_.get();
        g_MainSettings = &main_;
        std::memset(static_cast<void*>(&lib_), 0, sizeof lib_);
        lib_.ops.HttpDownload = FakeDownload;
        lib_.ops.StopDownload = FakeStop;
        g_NetLibrary = &lib_;
        g_ServicesSlots.SaveParams = CountSave;
        g_ServicesSlots.ShowNotice = KeepNotice;
        g_Saves = g_Notices = 0;
        g_Result = 1;
        g_Hold = false;
        TrafficInit();
        ASSERT_NE(g_TrafficContext, nullptr);
    }
    void TearDown() override {
        TrafficShutdown();
        SetCurrentScreen(0);
        g_NetLibrary = nullptr;
        g_TrafficSettings = savedSettings_;
        g_MainSettings = savedMain_;
        g_ServicesSlots = savedSlots_;
    }
    // One poll: the transfer on its thread, then its end handed to the main thread's handler.
    void Poll(const Bytes& reply, int32_t result = 1) {
        g_Reply = reply;
        g_Result = result;
        TrafficOnPollTimer(nullptr, 0, TRAFFIC_POLL_TIMER, 0);
        ASSERT_NE(g_TrafficContext->thread, nullptr);
        ASSERT_EQ(win::WaitForSingleObject(g_TrafficContext->thread, 10000), win::WAIT_OBJECT_0);
        TrafficOnDownloadDone();
    }
    void* savedSettings_ = nullptr;
    MainSettings* savedMain_ = nullptr;
    ServicesSlots savedSlots_{};
    MainSettings main_{};
    NetLibrary lib_;
    std::unique_ptr<TrafficSettings> record_;
};

TEST_F(TrafficDownloadTest, ACheckedReplyBecomesTheSnapshotAndAFailedOneNeverLeavesUncheckedBytes) {
    const Bytes good = BuildTrafficReply(traffic_reply_fixture::Records(6), {"Stau"});
    Poll(good);
    EXPECT_EQ(GetTrafficState(), TRAFFIC_FRESH);
    EXPECT_EQ(IsTrafficDataValid(), 1u);
    const uint8_t* records = nullptr;
    int32_t count = 0;
    ASSERT_EQ(GetTrafficSnapshotData(&records, &count), 0);
    EXPECT_EQ(count, 6);
    const std::vector<uint8_t> kept(records, records + 6 * 28);
    EXPECT_STREQ(TrafficSnapshotTimeText(), "2013-08-03 08:30");
    Bytes flipped = good;
    flipped[50] ^= 1;
    Bytes lying = good;
    PutLe16(lying.data() + 10, 1000);
    Bytes garbage = good;
    for (size_t i = 40; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 7);
    const struct {
        const char* name;
        Bytes reply;
        bool recordsKept;   // the reply never reaches the snapshot's records
        std::string logged; // the run log's one line on it
    } cases[] = {
        {"error code", Bytes{'1', '0', '0', '1'}, true,
         "traffic: the service answered the error code 1001"},
        {"a changed byte", flipped, true,
         "traffic: a reply of " + std::to_string(good.size()) +
             " bytes refused (its CRC does not match)"},
        {"three bytes", Bytes(good.begin(), good.begin() + 3), true,
         "traffic: a reply of 3 bytes refused (its head or counts do not hold)"},
        {"39 bytes", Bytes(good.begin(), good.begin() + 39), true,
         "traffic: a reply of 39 bytes refused (its head or counts do not hold)"},
        {"records the payload does not hold", traffic_reply_fixture::Resealed(lying), false,
         "traffic: a reply of " + std::to_string(good.size()) +
             " bytes does not unpack (its head or counts do not hold); the map shows no traffic"},
        {"no zlib stream", traffic_reply_fixture::Resealed(garbage), false,
         "traffic: a reply of " + std::to_string(good.size()) +
             " bytes does not unpack (its head or counts do not hold); the map shows no traffic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Poll(good);
        ASSERT_EQ(IsTrafficDataValid(), 1u);
        port::DebugOutputClear();
        Poll(c.reply);
        const std::vector<std::string> lines = port::DebugOutputLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.logged), 1);
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_EQ(GetTrafficState(), TRAFFIC_CHECKING);
        EXPECT_EQ(IsTrafficDataValid(), 0u);
        EXPECT_EQ(GetTrafficSnapshotData(&records, &count), -1);
        EXPECT_STREQ(TrafficSnapshotTimeText(), "");
        const uint8_t* snapshot = TrafficSnapshotBuffer() + TRAFFIC_REPLY_HEAD_BYTES;
        if (c.recordsKept) {
            EXPECT_EQ(std::memcmp(snapshot, kept.data(), kept.size()), 0);
        }
    }
    // An error code writes its four bytes only.
    EXPECT_EQ(TrafficFailureCount(), 0u);
}

TEST_F(TrafficDownloadTest, TheEleventhFailureSwitchesOffUnlessAPopUpMayNotInterrupt) {
    for (int32_t i = 1; i <= 10; ++i) {
        Poll({}, 0);
        EXPECT_EQ(TrafficFailureCount(), uint32_t(i));
        EXPECT_EQ(GetTrafficState(), TRAFFIC_IDLE);
    }
    // The message box is up: the service stays on and tries again.
    for (int32_t screen : {613, 582, 670}) {
        SetCurrentScreen(screen);
        EXPECT_EQ(VksMayInterrupt(), 0);
        Poll({}, 0);
        EXPECT_EQ(IsTrafficOff(), 0) << screen;
    }
    SetCurrentScreen(568);
    EXPECT_EQ(VksMayInterrupt(), 1);
    Poll({}, 0);
    EXPECT_EQ(IsTrafficOff(), 1);
    EXPECT_EQ(g_Saves, 1);
    EXPECT_EQ(g_Notices, 1);
    EXPECT_EQ(g_Notice, u"连接失败,交通路况自动关闭,请稍后再试.(错误代码:0)");
    EXPECT_EQ(TrafficFailureCount(), 0u);
}

TEST_F(TrafficDownloadTest, AGoodReplyBetweenFailuresStartsTheCountAgain) {
    for (int i = 0; i < 7; ++i)
        Poll({}, 0);
    Poll(BuildTrafficReply(traffic_reply_fixture::Records(2)));
    EXPECT_EQ(TrafficFailureCount(), 0u);
    for (int i = 0; i < 10; ++i)
        Poll({}, 0);
    EXPECT_EQ(IsTrafficOff(), 0);
}

// A transfer that has ended but whose done message still waits in the main thread's queue: a
// poll then starts no second transfer (the handler would wait for it under the lock and take its
// reply for the first's); once the message is handled, the next poll fetches.
TEST_F(TrafficDownloadTest, APollWhileTheLastDoneMessageWaitsStartsNoTransfer) {
    win::WNDCLASSW wc = {};
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = u"TrafficOverlap";
    win::RegisterClassW(&wc);
    g_MainWindow = win::CreateWindowExW(0, u"TrafficOverlap", u"", 0, 0, 0, 8, 8, nullptr, nullptr,
                                        nullptr, nullptr);
    ASSERT_NE(g_MainWindow, nullptr);
    struct Window {
        ~Window() {
            win::DestroyWindow(g_MainWindow);
            win::UnregisterClassW(u"TrafficOverlap", nullptr);
            g_MainWindow = nullptr;
        }
    } window;
    const int32_t before = g_Downloads;
    g_Reply = BuildTrafficReply(traffic_reply_fixture::Records(6));
    TrafficOnPollTimer(nullptr, 0, TRAFFIC_POLL_TIMER, 0);
    win::HANDLE first = g_TrafficContext->thread;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(win::WaitForSingleObject(first, 10000), win::WAIT_OBJECT_0);
    // The thread has ended; its 24 is queued, not handled. The server has new data meanwhile.
    g_Reply = BuildTrafficReply(traffic_reply_fixture::Records(9));
    TrafficOnPollTimer(nullptr, 0, TRAFFIC_POLL_TIMER, 0);
    ASSERT_EQ(win::WaitForSingleObject(g_TrafficContext->thread, 10000), win::WAIT_OBJECT_0);
    EXPECT_EQ(g_Downloads - before, 1);
    win::MSG msg{};
    ASSERT_NE(win::PeekMessageW(&msg, g_MainWindow, g_AppMessageId, g_AppMessageId, win::PM_REMOVE),
              0);
    EXPECT_EQ(msg.wParam, 22u);
    ASSERT_NE(win::PeekMessageW(&msg, g_MainWindow, g_AppMessageId, g_AppMessageId, win::PM_REMOVE),
              0);
    EXPECT_EQ(msg.wParam, 24u);
    TrafficOnDownloadDone();
    const uint8_t* records = nullptr;
    int32_t count = 0;
    ASSERT_EQ(GetTrafficSnapshotData(&records, &count), 0);
    EXPECT_EQ(count, 6) << "the first transfer's reply";
    // Handled: the next poll fetches again.
    Poll(g_Reply);
    EXPECT_EQ(g_Downloads - before, 2);
    ASSERT_EQ(GetTrafficSnapshotData(&records, &count), 0);
    EXPECT_EQ(count, 9);
}

// A library that ignores the stop: shut-down waits its ten seconds (on the virtual clock), says
// so and frees nothing the thread still uses; the library stays loaded under it. The default
// memory strategy never gives a block back, so a buffer freed under the thread would stay
// readable and the thread's writes would look sound: the service's buffers come from the shared
// mapping here, whose count of live blocks shows every free.
TEST_F(TrafficDownloadTest, ShutDownFreesNothingUnderAThreadThatIgnoresTheStop) {
    TrafficShutdown();
    struct SharedMapping {
        int32_t savedMode = g_NaviConfig.MemoryMode;
        SharedMapping() { g_NaviConfig.MemoryMode = 1; }
        ~SharedMapping() { g_NaviConfig.MemoryMode = savedMode; }
    } sharedMapping;
    // Keeps the mapping while the test looks at it, whatever the service gives back.
    void* keep = MemAlloc(16);
    ASSERT_NE(keep, nullptr);
    const uint32_t liveBefore = g_SharedMapLiveCount;
    TrafficInit();
    ASSERT_NE(g_TrafficContext, nullptr);
    const uint32_t liveWithService = g_SharedMapLiveCount;
    ASSERT_EQ(liveWithService, liveBefore + 2) << "the snapshot and the context";
    port::ClockUseVirtual(1000);
    g_Hold = true;
    g_Reply = BuildTrafficReply(traffic_reply_fixture::Records(2));
    TrafficOnPollTimer(nullptr, 0, TRAFFIC_POLL_TIMER, 0);
    TrafficContext* ctx = g_TrafficContext;
    uint8_t* snapshot = TrafficSnapshotBuffer();
    while (!g_Held)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int32_t stopsBefore = g_Stops;
    // The shut-down on a thread of its own, the clock moved on while it waits and no longer:
    // the test's thread waits where the port sees it, so every step settles at once.
    win::HANDLE shutDown = win::CreateThread(
        nullptr, 0,
        [](void*) -> win::DWORD {
            TrafficShutdown();
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(shutDown, nullptr);
    const uint64_t began = port::ClockNow();
    for (int i = 0; i < 12 && win::WaitForSingleObject(shutDown, 0) != win::WAIT_OBJECT_0; ++i)
        port::ClockAdvance(1000);
    const bool shutDownEnded = win::WaitForSingleObject(shutDown, 0) == win::WAIT_OBJECT_0;
    EXPECT_TRUE(shutDownEnded) << "the shut-down still waits 12 s after it began";
    if (!shutDownEnded) {
        g_Hold = false; // let it end, so the failure does not hang the program
        win::WaitForSingleObject(shutDown, win::INFINITE);
    }
    win::CloseHandle(shutDown);
    EXPECT_EQ(port::ClockNow() - began, 10000u)
        << "the thread's grace before the shut-down gives up";
    EXPECT_EQ(g_Stops, stopsBefore + 1);
    EXPECT_EQ(g_TrafficContext, nullptr);
    EXPECT_EQ(g_SharedMapLiveCount, liveWithService) << "a buffer freed under the running thread";
    // The library too stays: the transfer still runs inside it.
    UnloadNetLibrary();
    EXPECT_EQ(g_NetLibrary, nullptr);
    EXPECT_EQ(lib_.ops.HttpDownload, FakeDownload);
    g_Hold = false;
    ASSERT_EQ(win::WaitForSingleObject(ctx->thread, win::INFINITE), win::WAIT_OBJECT_0);
    // The thread wrote into the buffers it was given, which stayed allocated.
    EXPECT_EQ(ctx->replySize, uint32_t(g_Reply.size()));
    EXPECT_EQ(g_SharedMapLiveCount, liveWithService);
    port::ClockUseReal();
    win::CloseHandle(ctx->thread);
    // What the shut-down left is the test's to give back (once: a second free would make the
    // count wrap for the tests after this one).
    if (g_SharedMapLiveCount == liveWithService) {
        win::DeleteCriticalSection(&ctx->lock);
        MemFree(ctx);
        MemFree(snapshot);
    }
    EXPECT_EQ(g_SharedMapLiveCount, liveBefore);
    MemFree(keep);
    g_NetLibrary = &lib_;
}

// ---- the network library ----

class NetSmsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(static_cast<void*>(&lib_), 0, sizeof lib_);
        win::InitializeCriticalSection(&lib_.lock);
        lib_.smsEvent = win::CreateEventW(nullptr, 0, 0, nullptr);
        std::memcpy(lib_.keywords, u"(REG,#(TNC,#", sizeof u"(REG,#(TNC,#");
        g_NetLibrary = &lib_;
    }
    void TearDown() override {
        g_NetLibrary = nullptr;
        win::CloseHandle(lib_.smsEvent);
        win::DeleteCriticalSection(&lib_.lock);
    }
    NetLibrary lib_;
};

TEST_F(NetSmsTest, OnlyTrustedSendersAreKeptComparedByTheirDigits) {
    EXPECT_EQ(NetSetTrustedSmsSenders("10086,+86 138-0013-8000, 0086 21 5555 1234,,x"), 3);
    const struct {
        const char16_t* sender;
        int32_t kept;
    } cases[] = {
        {u"10086", 1},
        {u"+8610086", 1},
        {u"008610086", 1},
        {u"13800138000", 1},
        {u"+86 13800138000", 1},
        {u"(021) 5555-1234", 0},
        {u"2155551234", 1},
        {u"8610086", 0},
        {u"100860", 0},
        {u"", 0},
        {nullptr, 0},
        {u"+1 10086", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnNetSmsReceived(0, u"(TNC,002,x)", c.sender), c.kept)
            << (c.sender != nullptr
                    ? std::string(c.sender, c.sender + std::char_traits<char16_t>::length(c.sender))
                    : "null");
    // A trusted sender still needs a keyword.
    EXPECT_EQ(OnNetSmsReceived(0, u"TNC,002", u"10086"), 0);
    // An empty list drops every SMS.
    EXPECT_EQ(NetSetTrustedSmsSenders(""), 0);
    EXPECT_EQ(OnNetSmsReceived(0, u"(REG,ok)", u"10086"), 0);
    EXPECT_EQ(NetSetTrustedSmsSenders(nullptr), 0);
    EXPECT_EQ(OnNetSmsReceived(0, u"(REG,ok)", u"10086"), 0);
}

TEST_F(NetSmsTest, AReadCopiesAtMostLengthLessOneAndTerminates) {
    NetSetTrustedSmsSenders("10086");
    std::u16string longText = u"(TNC,002,";
    while (longText.size() < 90)
        longText += u'7';
    ASSERT_EQ(OnNetSmsReceived(0, longText.c_str(), u"10086"), 1);
    EXPECT_EQ(lib_.smsText[NET_TEXT_CHARS], 0); // 70 characters kept, then the terminator
    const struct {
        uint32_t length, copied;
    } cases[] = {{1, 0}, {2, 1}, {10, 9}, {70, 69}, {71, 70}, {200, 70}};
    for (const auto& c : cases) {
        std::vector<char16_t> buffer(c.length + 4, u'#');
        ASSERT_EQ(OnNetSmsReceived(0, longText.c_str(), u"10086"), 1);
        uint32_t length = c.length;
        ASSERT_EQ(NetReadSms(buffer.data(), &length, 10), 1) << c.length;
        EXPECT_EQ(length, c.copied);
        EXPECT_EQ(buffer[c.copied], 0) << c.length;
        EXPECT_EQ(buffer[c.length], u'#') << c.length; // nothing past the length given
    }
    // A second read waits: the event was set once.
    uint32_t length = 10;
    char16_t buffer[10];
    EXPECT_EQ(NetReadSms(buffer, &length, 10), 0);
}

// ---- the zone choice ----

std::vector<KitPoint> Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A province of two cities side by side; the west city has a county.
std::vector<KitDistrict> Districts() {
    const int32_t X = kVaduzX, Y = kVaduzY;
    return {
        {990000, 0, u"深省", 1, {X, Y}, {{Box(X - 100000, Y - 100000, X + 100000, Y + 100000)}}},
        {990100,
         990000,
         u"西市",
         2,
         {X - 50000, Y},
         {{Box(X - 100000, Y - 100000, X, Y + 100000)}}},
        {990200,
         990000,
         u"东市",
         2,
         {X + 50000, Y},
         {{Box(X, Y - 100000, X + 100000, Y + 100000)}}},
        {990101,
         990100,
         u"一区",
         3,
         {X - 50000, Y},
         {{Box(X - 90000, Y - 50000, X - 10000, Y + 50000)}}},
    };
}

int32_t g_Follows = 1;
int32_t Follows() {
    return g_Follows;
}

class TrafficZoneTest : public MapCardTest {
protected:
    void SetUp() override {
        MapCardTest::SetUp();
        WriteCard(nullptr, [&](std::vector<KitMapFile>& files) {
            files.push_back({"NAVIDIST.PXD", 10, KitDistrictFile(Districts()), 0});
        });
        Open();
        savedSettings_ = g_TrafficSettings;
        savedMain_ = g_MainSettings;
        savedSlots_ = g_ServicesSlots;
        savedVehicle_ = g_VehicleState;
        record_ = std::make_unique<TrafficSettings>();
        std::memset(record_.get(), 0, sizeof *record_);
        g_TrafficSettings = record_.get();
        g_MainSettings = &main_;
        g_ServicesSlots.MapFollowsVehicle = Follows;
    }
    void TearDown() override {
        g_TrafficSettings = savedSettings_;
        g_MainSettings = savedMain_;
        g_ServicesSlots = savedSlots_;
        g_VehicleState = savedVehicle_;
        MapCardTest::TearDown();
    }
    void* savedSettings_ = nullptr;
    MainSettings* savedMain_ = nullptr;
    ServicesSlots savedSlots_{};
    VehicleState savedVehicle_{};
    MainSettings main_{};
    std::unique_ptr<TrafficSettings> record_;
};

TEST_F(TrafficZoneTest, TheCarsCityOrTheBrowsedCityWhenAnEntryServesIt) {
    const int32_t west = kVaduzX - 50000, east = kVaduzX + 50000, nowhere = kVaduzX + 500000;
    const struct {
        const char* name;
        int32_t carX; // the car; the map centre at mapX while the map is browsed
        int32_t follows;
        int32_t mapX;
        std::vector<int32_t> entries; // zones
        int32_t zone, entry;          // before
        int32_t result, zoneAfter, entryAfter;
    } cases[] = {
        {"the car's city (through its county)", west, 1, 0, {990100}, 0, 0, 1, 990100, 0},
        {"unchanged", west, 1, 0, {990100}, 990100, 0, 0, 990100, 0},
        {"the car in the east city", east, 1, 0, {990100}, 990100, 0, 1, 990200, 0},
        {"the entry follows the zone", east, 1, 0, {990100, 990200}, 990100, 0, 1, 990200, 1},
        {"browsing a city an entry serves",
         west,
         0,
         east,
         {990100, 990200},
         990100,
         0,
         1,
         990200,
         1},
        {"browsing a city no entry serves", west, 0, east, {990100}, 990100, 0, 0, 990100, 0},
        {"browsing off the map", west, 0, nowhere, {990200}, 5, 0, 1, 990100, 0},
        {"the car in no district", nowhere, 1, 0, {990100}, 990200, 0, -1, 990200, 0},
        {"the car in none, browsing a served city",
         nowhere,
         0,
         east,
         {990100, 990200},
         990100,
         0,
         -1,
         990100,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(record_.get(), 0, sizeof *record_);
        for (size_t i = 0; i < c.entries.size(); ++i)
            record_->entries[i].zoneId = c.entries[i];
        record_->entryCount = int32_t(c.entries.size());
        record_->currentZone = c.zone;
        record_->currentEntry = c.entry;
        g_VehicleState.x = c.carX;
        g_VehicleState.y = kVaduzY;
        g_Follows = c.follows;
        main_.MapCentreX = c.mapX;
        main_.MapCentreY = kVaduzY;
        EXPECT_EQ(TrafficSelectZoneEntry(), c.result);
        EXPECT_EQ(record_->currentZone, c.zoneAfter);
        EXPECT_EQ(record_->currentEntry, c.entryAfter);
    }
    g_TrafficSettings = nullptr;
    EXPECT_EQ(TrafficSelectZoneEntry(), -1);
}

// ---- the payload ----

// zlib's own encoder with these settings, as Python's zlib.compressobj() drives it: a stream
// packed without the kit's code.
static Bytes DeflatedByZlib(const Bytes& in, int level, int memLevel, int strategy) {
    z_stream z{};
    Bytes out;
    if (deflateInit2(&z, level, Z_DEFLATED, 15, memLevel, strategy) != Z_OK) return out;
    out.resize(deflateBound(&z, uLong(in.size())));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(rc == Z_STREAM_END ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}

// External truth: the CRC-32 of the check string, and the kit's payload packed by other zlib
// encoders (zlib's stored, fixed Huffman and run-length; pigz) inflating to its bytes.
TEST(TrafficPayload, TheCheckCrcAndStreamsOfOtherEncodersInflateToTheKitsBytes) {
    EXPECT_EQ(uint32_t(crc32(0, reinterpret_cast<const Bytef*>("123456789"), 9)), 0xCBF43926u);
    const Bytes plain =
        BuildTrafficReply(traffic_reply_fixture::Records(300), {"Stau", "Unfall"}, false);
    const Bytes payload(plain.begin() + 40, plain.end());
    char dir[] = "/tmp/navi-payload-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string in = std::string(dir) + "/payload";
    {
        std::ofstream out(in, std::ios::binary);
        out.write(reinterpret_cast<const char*>(payload.data()), std::streamsize(payload.size()));
    }
    const struct {
        const char* name;
        int level, memLevel, strategy; // zlib's settings, or
        std::string command;           // a program writing the stream to OUT
    } encoders[] = {
        {"stored", 0, 8, Z_DEFAULT_STRATEGY, ""},
        {"fixed Huffman", 9, 9, Z_FIXED, ""},
        {"run-length", 9, 9, Z_RLE, ""},
        {"pigz -11 -z", 0, 0, 0, "sh -c 'pigz -11 -z -c \"$0\" > \"$1\"'"},
    };
    for (const auto& e : encoders) {
        SCOPED_TRACE(e.name);
        Bytes stream;
        if (e.command.empty()) {
            stream = DeflatedByZlib(payload, e.level, e.memLevel, e.strategy);
        } else {
            const std::string out = std::string(dir) + "/stream";
            std::remove(out.c_str());
            const std::string command = e.command + " '" + in + "' '" + out + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            std::ifstream s(out, std::ios::binary);
            stream.assign(std::istreambuf_iterator<char>(s), {});
        }
        ASSERT_GT(stream.size(), 2u);
        Bytes reply(plain.begin(), plain.begin() + 40);
        PutLe32(reply.data() + 24, uint32_t(stream.size()));
        reply.insert(reply.end(), stream.begin(), stream.end());
        reply = traffic_reply_fixture::Resealed(reply);
        std::vector<uint8_t> snapshot(TRAFFIC_SNAPSHOT_BYTES);
        TrafficSnapshotInfo info{};
        ASSERT_EQ(TrafficCheckReply(reply.data(), uint32_t(reply.size()), snapshot.data(),
                                    uint32_t(snapshot.size()), &info),
                  TRAFFIC_REPLY_SNAPSHOT);
        EXPECT_EQ(info.recordCount, 300u);
        EXPECT_EQ(info.eventCount, 2u);
        EXPECT_EQ(std::memcmp(snapshot.data() + 40, payload.data(), payload.size()), 0);
    }
    std::filesystem::remove_all(dir);
}

// ---- the settings a loaded TMC.pxd holds ----

TEST(TrafficSettingsLoaded, CountsEntriesAndNamesAreMadeSafeToRead) {
    auto s = std::make_unique<TrafficSettings>();
    const struct {
        int32_t count, current;
        int32_t countAfter, currentAfter, changed;
    } cases[] = {{1, 0, 1, 0, 0},  {100, 99, 100, 99, 0}, {101, 5, 100, 5, 1}, {-3, 0, 0, -1, 1},
                 {2, 2, 2, -1, 1}, {2, -2, 2, -1, 1},     {0, -1, 0, -1, 0},   {7, 1000, 7, -1, 1}};
    for (const auto& c : cases) {
        std::memset(s.get(), 0, sizeof *s);
        s->entryCount = c.count;
        s->currentEntry = c.current;
        EXPECT_EQ(ClampTrafficSettings(s.get()), c.changed) << c.count << " " << c.current;
        EXPECT_EQ(s->entryCount, c.countAfter);
        EXPECT_EQ(s->currentEntry, c.currentAfter);
    }
    std::memset(s.get(), 0, sizeof *s);
    for (char16_t& u : s->entries[42].providerName)
        u = u'x';
    EXPECT_EQ(ClampTrafficSettings(s.get()), 1);
    EXPECT_EQ(std::char_traits<char16_t>::length(s->entries[42].providerName), 31u);
}

} // namespace test_traffic_download
