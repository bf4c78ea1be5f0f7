// The card slot: the present flag on files and volume names, notification records into a
// message queue, WM_DEVICECHANGE to the top-level windows, and reads with a time-out on the
// virtual clock.
#include "port/win_device.h"
#include "port/win_file.h"
#include "port/win_thread.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "test_file_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace test_device {

using portsys_test::TempDir;
using portsys_test::WriteHostFile;

// The limit of 160 bytes a message is what makes the 161-byte write fail in the queue test, and
// the notification test reads into buffers of the same size.
win::MSGQUEUEOPTIONS Options(win::DWORD maxMessages = 5) {
    win::MSGQUEUEOPTIONS o{};
    o.dwSize = sizeof o;
    o.dwMaxMessages = maxMessages;
    o.cbMaxMessage = 160;
    o.bReadAccess = 1;
    return o;
}

struct Record {
    win::GUID cls;
    uint32_t attached;
    std::u16string name;
};

// Field by field, as the program reads it.
Record Parse(const uint8_t* b, win::DWORD size) {
    Record r{};
    EXPECT_GE(size, 28u);
    std::memcpy(&r.cls, b, 16);
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    // The 4 bytes at 16 are stepped over: the class takes bytes 0 to 15, this flag 20 to 23, the
    // name's length 24 to 27, and the name starts at 28.
    r.attached = u32(20);
    // The length counts bytes, not characters, and nothing may follow the name: 12 bytes of name
    // need a record of exactly 40.
    const uint32_t bytes = u32(24);
    EXPECT_EQ(size, 28 + bytes);
    // Two bytes make one UTF-16 unit, low byte first. Testing i + 1 leaves out an odd last byte,
    // and zero units are dropped so that a terminator does not spoil the comparison.
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        char16_t c = char16_t(b[28 + i] | b[29 + i] << 8);
        if (c != 0) r.name += c;
    }
    return r;
}

// Filled by Proc, which has no test object to write to. It outlives a test, so it is cleared
// before events are caused.
std::vector<win::UINT> s_DeviceEvents;
win::LRESULT Proc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_DEVICECHANGE) s_DeviceEvents.push_back(win::UINT(wParam));
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

// The mounts, the card's presence, its device name and the clock belong to the process, not to the
// fixture, so what SetUp or a test changes TearDown must put back.
class CardSlot : public ::testing::Test {
protected:
    TempDir root;
    std::string card;
    void SetUp() override {
        card = root / "card";
        // MountCard shows this folder as \Storage Card\Navi, so a.dll is reached both by that full
        // path and by the relative NaviResFile\a.dll.
        std::filesystem::create_directories(card + "/NaviResFile");
        WriteHostFile(card + "/NaviResFile/a.dll", "abc");
        ASSERT_EQ(port::MountCard(card), 1);
        ASSERT_EQ(port::Mount("\\StorageCard", card), 1);
        ASSERT_EQ(port::Mount("\\SDMMC", card), 1);
        port::CardSetDeviceName(u"DSK2:");
        port::ClockUseVirtual(1000);
    }
    void TearDown() override {
        // The notification test ends with the card out, so it goes back in before another test
        // starts.
        port::CardInsert();
        port::CardSetDeviceName(u"DSK1:");
        port::ClockUseReal();
        port::UnmountAll();
    }
    static bool Opens(const char16_t* path) {
        win::HANDLE h =
            win::CreateFileW(path, win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING, 0, nullptr);
        if (h == win::INVALID_HANDLE_VALUE || h == nullptr) return false;
        win::CloseHandle(h);
        return true;
    }
    static bool FindsAny(const char16_t* pattern) {
        win::WIN32_FIND_DATAW d{};
        win::HANDLE h = win::FindFirstFileW(pattern, &d);
        if (h == win::INVALID_HANDLE_VALUE || h == nullptr) return false;
        win::FindClose(h);
        return true;
    }
};

TEST_F(CardSlot, NothingOnTheCardOpensWhileItIsOut) {
    const char16_t* programFiles = u"\\Storage Card\\Navi\\*.*";
    ASSERT_TRUE(FindsAny(programFiles));
    ASSERT_TRUE(Opens(u"\\StorageCard\\Vol:"));
    ASSERT_TRUE(Opens(u"\\SDMMC\\Vol:"));
    // Held open across the removal, to be closed while the card is still out.
    FILE* open = win::PortFopen("\\Storage Card\\Navi\\NaviResFile\\a.dll", "rb");
    ASSERT_NE(open, nullptr);
    port::CardRemove();
    EXPECT_EQ(port::CardPresent(), 0);
    EXPECT_FALSE(FindsAny(programFiles));
    EXPECT_FALSE(Opens(u"\\StorageCard\\Vol:"));
    EXPECT_FALSE(Opens(u"\\SDMMC\\Vol:"));
    EXPECT_EQ(win::PortFopen("NaviResFile\\a.dll", "rb"), nullptr);
    EXPECT_EQ(win::PortFopen("\\Storage Card\\Navi\\new.pxd", "wb"), nullptr);
    win::PortFclose(open);
    port::CardInsert();
    EXPECT_TRUE(FindsAny(programFiles));
    EXPECT_TRUE(Opens(u"\\StorageCard\\Vol:"));
    FILE* again = win::PortFopen("NaviResFile\\a.dll", "rb");
    EXPECT_NE(again, nullptr);
    if (again != nullptr) win::PortFclose(again);
}

TEST_F(CardSlot, RemovalAndInsertionAreNotifiedAndBroadcast) {
    win::WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"CardSlotTest";
    win::RegisterClassW(&wc);
    win::HWND w = win::CreateWindowExW(0, u"CardSlotTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    s_DeviceEvents.clear();
    win::MSGQUEUEOPTIONS o = Options();
    win::HANDLE q = win::CreateMsgQueue(nullptr, &o);
    ASSERT_NE(q, nullptr);
    win::HANDLE n = win::RequestDeviceNotifications(&win::BLOCK_DRIVER_GUID, q, 1);
    ASSERT_NE(n, nullptr);
    uint8_t b[160];
    win::DWORD read = 0, flags = 0;
    // Asked for all: the card present now is announced first.
    ASSERT_TRUE(win::ReadMsgQueue(q, b, sizeof b, &read, 0, &flags));
    Record r = Parse(b, read);
    EXPECT_EQ(std::memcmp(&r.cls, &win::BLOCK_DRIVER_GUID, 16), 0);
    EXPECT_EQ(r.attached, 1u);
    EXPECT_EQ(r.name, u"DSK2:");
    port::CardRemove();
    port::CardRemove(); // already out: nothing more
    port::CardInsert();
    // Exactly two records are due, 0 for out and 1 for in. One from the second CardRemove would
    // come as another 0 here.
    for (uint32_t want : {0u, 1u}) {
        ASSERT_TRUE(win::ReadMsgQueue(q, b, sizeof b, &read, 0, &flags)) << want;
        EXPECT_EQ(Parse(b, read).attached, want);
    }
    // A time-out of 0 does not wait: an empty queue fails at once with ERROR_TIMEOUT.
    EXPECT_FALSE(win::ReadMsgQueue(q, b, sizeof b, &read, 0, &flags));
    EXPECT_EQ(win::GetLastError(), win::ERROR_TIMEOUT);
    win::MSG msg;
    // The messages are pumped before the list is compared. The removal gives 0x8004, the insertion
    // 0x8000, and the doubled removal adds nothing.
    while (win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_REMOVE))
        win::DispatchMessageW(&msg);
    EXPECT_EQ(s_DeviceEvents, (std::vector<win::UINT>{0x8004, 0x8000}));
    // Stopped: later events go nowhere; the queue's handle is refused once closed.
    ASSERT_TRUE(win::StopDeviceNotifications(n));
    port::CardRemove();
    EXPECT_FALSE(win::ReadMsgQueue(q, b, sizeof b, &read, 0, &flags));
    ASSERT_TRUE(win::CloseMsgQueue(q));
    EXPECT_FALSE(win::ReadMsgQueue(q, b, sizeof b, &read, 0, &flags));
    win::DestroyWindow(w);
    win::UnregisterClassW(u"CardSlotTest", nullptr);
}

TEST_F(CardSlot, QueueKeepsItsLimitsAndAReadWaitsOnTheClock) {
    win::MSGQUEUEOPTIONS o = Options(2);
    win::HANDLE q = win::CreateMsgQueue(nullptr, &o);
    ASSERT_NE(q, nullptr);
    const uint8_t small[4] = {1, 2, 3, 4};
    std::vector<uint8_t> big(161, 0);
    // 161 bytes is one over the limit. The refused message must not take a place either, or the
    // two writes after it would not both fit.
    EXPECT_FALSE(win::WriteMsgQueue(q, big.data(), win::DWORD(big.size()), 0, 0));
    EXPECT_TRUE(win::WriteMsgQueue(q, small, 4, 0, 0));
    EXPECT_TRUE(win::WriteMsgQueue(q, small, 3, 0, 0));
    EXPECT_FALSE(win::WriteMsgQueue(q, small, 2, 0, 0)) << "two at most";
    uint8_t b[4];
    win::DWORD read = 0, flags = 0;
    // A buffer of 2 is too short for the 4-byte message at the head. The message stays queued: the
    // next read, with room for it, still gets all 4 bytes.
    EXPECT_FALSE(win::ReadMsgQueue(q, b, 2, &read, 0, &flags)) << "does not fit";
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(win::ReadMsgQueue(q, b, sizeof b, &read, 0, &flags));
    EXPECT_EQ(read, 4u);
    ASSERT_TRUE(win::ReadMsgQueue(q, b, sizeof b, &read, 0, &flags));
    EXPECT_EQ(read, 3u);
    // A reader on another thread waits until a message comes, not until its time-out.
    struct Ctx {
        win::HANDLE q;
        win::BOOL ok = 0;
        uint64_t at = 0;
    } ctx{q};
    win::HANDLE t = win::CreateThread(
        nullptr, 0,
        [](void* p) -> win::DWORD {
            auto* c = static_cast<Ctx*>(p);
            uint8_t buf[8];
            win::DWORD n = 0, f = 0;
            c->ok = win::ReadMsgQueue(c->q, buf, sizeof buf, &n, 5000, &f);
            c->at = port::ClockNow();
            return 0;
        },
        &ctx, 0, nullptr);
    // The reader has to be waiting before the clock moves, or its time-out would count from a
    // later time.
    ASSERT_TRUE(port::WaitIdle(2000));
    ASSERT_TRUE(port::ClockAdvance(300));
    const uint64_t sent = port::ClockNow();
    EXPECT_TRUE(win::WriteMsgQueue(q, small, 1, 0, 0));
    EXPECT_EQ(win::WaitForSingleObject(t, 2000), win::WAIT_OBJECT_0);
    EXPECT_TRUE(ctx.ok);
    // The virtual clock stands still between advances, so equal times show that the write woke the
    // reader, 300 into its 5000.
    EXPECT_EQ(ctx.at, sent);
    win::CloseHandle(t);
    // With nothing coming the time-out runs out on the clock.
    ctx = Ctx{q};
    t = win::CreateThread(
        nullptr, 0,
        [](void* p) -> win::DWORD {
            auto* c = static_cast<Ctx*>(p);
            uint8_t buf[8];
            win::DWORD n = 0, f = 0;
            c->ok = win::ReadMsgQueue(c->q, buf, sizeof buf, &n, 1000, &f);
            c->at = port::ClockNow();
            return 0;
        },
        &ctx, 0, nullptr);
    ASSERT_TRUE(port::WaitIdle(2000));
    // Taken once the reader is blocked, so the read must fail at start + 1000: for a start of
    // 1300, at 2300.
    const uint64_t start = port::ClockNow();
    ASSERT_TRUE(port::ClockAdvance(1000));
    EXPECT_EQ(win::WaitForSingleObject(t, 2000), win::WAIT_OBJECT_0);
    EXPECT_FALSE(ctx.ok);
    EXPECT_EQ(ctx.at, start + 1000);
    win::CloseHandle(t);
    win::CloseMsgQueue(q);
}

} // namespace test_device
