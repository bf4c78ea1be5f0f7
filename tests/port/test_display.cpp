/*
 * Runs windows, drawing, pen and key input, timers and message boxes on a headless screen, 320 x
 * 240 unless a test sets another size, and checks the pixels and messages that come out. Windows
 * made with Visible are erased during Pump, drawing goes through a window's device context, and
 * the result is read back with DisplayPixel. What the windows receive is read from the journal
 * J(), which a test clears after its first Pump so that only the messages it causes remain. The
 * screen and the message box script outlast a test, so the fixture sets them up again each time.
 */
#include "tests/port/core_test_support.h"

#include "port/win_display.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace portcore_test;

namespace test_display {

// Packs a colour as the frame stores it: 5 bits of red at the top, then 6 of green and 5 of blue,
// with the low bits cut off. 0xC8 in all three gives 25, 50 and 25, so 0xCE59.
constexpr uint16_t k565(int r, int g, int b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

win::LRESULT PlainProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    return RecordingProc(h, m, w, l);
}

// If the name is already registered, the class keeps the brush it was first given, so one name
// must go with one colour throughout. A successful registration hands the brush over to the class.
const char16_t* BrushClass(const char16_t* name, win::COLORREF colour) {
    win::WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = name;
    wc.hbrBackground = win::CreateSolidBrush(colour);
    // A second registration of the name fails, and then the brush is still ours.
    if (win::RegisterClassW(&wc) == 0) win::DeleteObject(wc.hbrBackground);
    return name;
}

// The process id keeps test runs side by side apart, but the same name within one process gives
// the same path. An unset or empty TMPDIR falls back to /tmp.
std::string TempPath(const char* name) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/portcore-" +
           std::to_string(getpid()) + "-" + name;
}

class Display : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        // A failed ASSERT in SetUp makes GoogleTest skip the test's body, so no test runs on a
        // screen that did not start.
        ASSERT_EQ(port::DisplayInit("headless", 320, 240, nullptr), port::kDisplayOk);
        port::MessageBoxLogClear();
        port::MessageBoxScript({});
    }
    void TearDown() override {
        PortTest::TearDown();
        // Comes after the base has torn down, and asks for an 800 x 480 screen whatever size the
        // test chose.
        port::DisplayInit("headless", 800, 480, nullptr);
    }
    // Top-level windows are noted in made; children are left out because they are destroyed with
    // their parent.
    win::HWND Visible(const char16_t* cls, win::HWND parent, int x, int y, int w, int h) {
        win::DWORD style = win::WS_VISIBLE | (parent != nullptr ? win::WS_CHILD : 0);
        win::HWND hwnd =
            win::CreateWindowExW(0, cls, u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
        if (parent == nullptr) made.push_back(hwnd);
        return hwnd;
    }
    // Presents a w x h frame of one colour to the window's (0, 0), as the system does.
    void Present(win::HWND hwnd, int w, int h, uint16_t colour) {
        std::vector<uint16_t> px(static_cast<size_t>(w) * h, colour);
        win::HDC dc = win::GetDC(hwnd);
        win::HDC mem = win::CreateCompatibleDC(dc);
        win::HBITMAP bmp = win::CreateBitmap(w, h, 1, 16, px.data());
        win::HGDIOBJ old = win::SelectObject(mem, bmp);
        EXPECT_TRUE(win::BitBlt(dc, 0, 0, w, h, mem, 0, 0, win::SRCCOPY));
        // The old bitmap goes back first, since DeleteObject refuses one that is still selected.
        win::SelectObject(mem, old);
        win::DeleteDC(mem);
        win::ReleaseDC(hwnd, dc);
        EXPECT_TRUE(win::DeleteObject(bmp));
    }
};

TEST_F(Display, ScreenSizeAndDepthFollowTheConfiguration) {
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), 320);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CYSCREEN), 240);
    port::DisplayOptions opts;
    opts.depth = 32;
    ASSERT_EQ(port::DisplayInit("headless", 480, 800, &opts), port::kDisplayOk);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), 480); // portrait
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CYSCREEN), 800);
    win::HDC dc = win::GetDC(nullptr);
    EXPECT_EQ(win::GetDeviceCaps(dc, win::BITSPIXEL), 32);
    win::ReleaseDC(nullptr, dc);
    // With the defaults for position and size, a top-level window has to fill the screen, here 480
    // x 800.
    win::HWND full = win::CreateWindowExW(0, RecordingClass(), u"", 0, win::CW_USEDEFAULT,
                                          win::CW_USEDEFAULT, win::CW_USEDEFAULT,
                                          win::CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    made.push_back(full);
    win::RECT r;
    win::GetWindowRect(full, &r);
    EXPECT_EQ(r.right - r.left, 480);
    EXPECT_EQ(r.bottom - r.top, 800);
    EXPECT_EQ(port::DisplayInit("nowhere", 10, 10, nullptr), port::kDisplayBadArgument);
    EXPECT_EQ(port::DisplayInit("headless", 0, 10, nullptr), port::kDisplayBadArgument);
}

TEST_F(Display, EraseFillsClassBrushAndBlitLandsAtTheWindowClippedAroundChildren) {
    win::HWND main =
        Visible(BrushClass(u"PortTestWhite", win::RGB(255, 255, 255)), nullptr, 0, 0, 320, 240);
    win::HWND panel =
        Visible(BrushClass(u"PortTestPanel", win::RGB(0xC8, 0xC8, 0xC8)), main, 100, 50, 40, 30);
    Pump();
    EXPECT_EQ(port::DisplayPixel(5, 5), 0xFFFF);
    EXPECT_EQ(port::DisplayPixel(100, 50), k565(0xC8, 0xC8, 0xC8));
    // The last pixel inside the panel: 100 + 40 - 1 = 139 and 50 + 30 - 1 = 79. The next one,
    // (140, 80), is the parent again.
    EXPECT_EQ(port::DisplayPixel(139, 79), k565(0xC8, 0xC8, 0xC8));
    EXPECT_EQ(port::DisplayPixel(140, 80), 0xFFFF);

    uint32_t presents = port::DisplayPresentCount();
    Present(main, 320, 240, k565(255, 0, 0));
    EXPECT_EQ(port::DisplayPresentCount(), presents + 1);
    EXPECT_EQ(port::DisplayPixel(0, 0), k565(255, 0, 0));
    EXPECT_EQ(port::DisplayPixel(319, 239), k565(255, 0, 0));
    EXPECT_EQ(port::DisplayPixel(120, 60), k565(0xC8, 0xC8, 0xC8)); // the panel stays on top

    // A frame bigger than a moved window is clipped to it.
    win::MoveWindow(panel, 300, 220, 40, 30, 0);
    // The panel now reaches to (340, 250) on a 320 x 240 screen, so only the top-left 20 x 20
    // pixels of its frame can show.
    Present(panel, 40, 30, k565(0, 0, 255));
    EXPECT_EQ(port::DisplayPixel(300, 220), k565(0, 0, 255));
    EXPECT_EQ(port::DisplayPixel(319, 239), k565(0, 0, 255));
    EXPECT_EQ(port::DisplayPixel(299, 219), k565(255, 0, 0));

    // A hidden window draws nothing.
    win::ShowWindow(panel, win::SW_HIDE);
    Present(panel, 40, 30, k565(0, 255, 0));
    // Still blue from the frame before: the green one is dropped, and without a Pump the parent
    // has not yet painted over the place.
    EXPECT_EQ(port::DisplayPixel(300, 220), k565(0, 0, 255));
}

TEST_F(Display, BitmapsOf24And32BitsAreConverted) {
    win::HWND main = Visible(RecordingClass(), nullptr, 0, 0, 320, 240);
    Pump();
    // 3 x 1 pixels, 24 bits: rows padded to an even byte count (9 -> 10).
    const uint8_t bgr[10] = {0xF8, 0, 0, 0, 0xFC, 0, 0, 0, 0xF8, 0};
    // In both arrays the bytes run blue, green, red; here a fourth, unused byte follows. 0xF8 >> 3
    // is 31 and 0xFC >> 2 is 63, so each pixel fills its one channel completely in the 16-bit
    // frame.
    const uint8_t bgrx[12] = {0xF8, 0, 0, 0, 0, 0xFC, 0, 0, 0, 0, 0xF8, 0};
    for (int bits : {24, 32}) {
        win::HBITMAP bmp = win::CreateBitmap(3, 1, 1, bits, bits == 24 ? bgr : bgrx);
        ASSERT_NE(bmp, nullptr);
        win::HDC dc = win::GetDC(main);
        win::HDC mem = win::CreateCompatibleDC(dc);
        win::HGDIOBJ old = win::SelectObject(mem, bmp);
        win::BitBlt(dc, 10, 20, 3, 1, mem, 0, 0, win::SRCCOPY);
        win::SelectObject(mem, old);
        win::DeleteDC(mem);
        win::ReleaseDC(main, dc);
        win::DeleteObject(bmp);
        EXPECT_EQ(port::DisplayPixel(10, 20), 0x001F) << bits; // blue
        EXPECT_EQ(port::DisplayPixel(11, 20), 0x07E0) << bits; // green
        EXPECT_EQ(port::DisplayPixel(12, 20), 0xF800) << bits; // red
    }
    EXPECT_EQ(win::CreateBitmap(3, 1, 1, 8, bgr), nullptr);
}

// Bitmaps are made and deleted each frame and take the storage of the last one deleted: a
// bitmap made without bits is black, whatever that storage held, and one of 16 bits keeps each
// pixel's value.
TEST_F(Display, BitmapsOf16BitsKeepTheirPixelsAndOnesWithoutBitsAreBlack) {
    win::HWND main = Visible(RecordingClass(), nullptr, 0, 0, 320, 240);
    Pump();
    // Takes the bitmap over and deletes it, which needs it deselected first. A null bitmap ends
    // only the lambda, not the test.
    auto blit = [&](win::HBITMAP bmp, int x, int y, int w, int h) {
        ASSERT_NE(bmp, nullptr);
        win::HDC dc = win::GetDC(main);
        win::HDC mem = win::CreateCompatibleDC(dc);
        win::HGDIOBJ old = win::SelectObject(mem, bmp);
        win::BitBlt(dc, x, y, w, h, mem, 0, 0, win::SRCCOPY);
        win::SelectObject(mem, old);
        win::DeleteDC(mem);
        win::ReleaseDC(main, dc);
        EXPECT_TRUE(win::DeleteObject(bmp));
    };
    // The values are compared bit for bit, so a pixel that was rounded or had its channels swapped
    // would show. A row of three takes 6 bytes, already even, so there is no padding.
    const uint16_t px[6] = {0x1234, 0xF800, 0x07E0, 0x001F, 0xFFFE, 0x8001};
    blit(win::CreateBitmap(3, 2, 1, 16, px), 10, 20, 3, 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(port::DisplayPixel(10 + i % 3, 20 + i / 3), px[i]) << i;
    // Present deletes a red bitmap of the same size just before the next is made, so leftover
    // storage would show as red, and so would a blit that drew nothing.
    Present(main, 320, 240, k565(255, 0, 0));
    blit(win::CreateBitmap(320, 240, 1, 16, nullptr), 0, 0, 320, 240);
    for (auto [x, y] : {std::pair{0, 0}, {160, 120}, {319, 239}})
        EXPECT_EQ(port::DisplayPixel(x, y), 0) << x << "," << y;
}

TEST_F(Display, SelectedBitmapCannotBeDeleted) {
    std::vector<uint16_t> px(4, 0);
    win::HBITMAP bmp = win::CreateBitmap(2, 2, 1, 16, px.data());
    win::HDC mem = win::CreateCompatibleDC(nullptr);
    win::HGDIOBJ old = win::SelectObject(mem, bmp);
    // Refused while mem still holds the bitmap. The refusal must leave it alive, as the same call
    // succeeds once the old one is selected back.
    EXPECT_FALSE(win::DeleteObject(bmp));
    win::SelectObject(mem, old);
    EXPECT_TRUE(win::DeleteObject(bmp));
    win::DeleteDC(mem);
}

TEST_F(Display, SavedBmpHoldsTheFrame) {
    win::HWND main = Visible(RecordingClass(), nullptr, 0, 0, 320, 240);
    Pump();
    Present(main, 320, 240, k565(255, 255, 255));
    Present(main, 1, 1, k565(255, 0, 0)); // top-left pixel red
    std::vector<uint16_t> frame;
    int fw = 0, fh = 0;
    port::DisplayGetFrame(&frame, &fw, &fh);
    ASSERT_EQ(fw, 320);
    ASSERT_EQ(fh, 240);
    ASSERT_EQ(frame.size(), 320u * 240u);
    EXPECT_EQ(frame[0], k565(255, 0, 0));
    EXPECT_EQ(frame[1], 0xFFFF);
    std::string path = TempPath("frame.bmp");
    ASSERT_EQ(port::DisplaySaveBmp(path.c_str()), port::kDisplayOk);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    // 54 bytes of headers, then 240 rows of 320 * 3 = 960 bytes. 960 divides by 4, so the rows
    // carry no padding: 230454 bytes in all.
    ASSERT_EQ(b.size(), 54u + 320 * 3 * 240);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(b[18] | (b[19] << 8), 320);
    EXPECT_EQ(b[22] | (b[23] << 8), 240);
    EXPECT_EQ(b[28], 24);
    // Rows are stored bottom-up: the top-left pixel is the first of the last row.
    size_t topLeft = 54 + static_cast<size_t>(239) * 320 * 3;
    EXPECT_EQ(b[topLeft + 0], 0);    // blue
    EXPECT_EQ(b[topLeft + 1], 0);    // green
    // Red of 31 in 5 bits has to be widened to 255, not merely shifted to 248.
    EXPECT_EQ(b[topLeft + 2], 0xFF); // red, full
    EXPECT_EQ(b[54], 0xFF);          // bottom-left white
    EXPECT_EQ(port::DisplaySaveBmp("/nonexistent-dir/x.bmp"), port::kDisplayIoError);
}

TEST_F(Display, DumpFolderGetsANumberedFilePerPresent) {
    win::HWND main = Visible(RecordingClass(), nullptr, 0, 0, 320, 240);
    Pump();
    std::string dir = TempPath("dump");
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    port::DisplayDumpFolder(dir.c_str());
    // A file is numbered with the count its own present brings, so the first one is the current
    // count plus 1.
    uint32_t first = port::DisplayPresentCount() + 1;
    Present(main, 320, 240, 0);
    Present(main, 320, 240, 0xFFFF);
    port::DisplayDumpFolder(nullptr);
    // Made after the folder is turned off: it must leave no file, hence 2 found among the 3
    // numbers looked for.
    Present(main, 320, 240, 0);
    char name[32];
    int found = 0;
    for (uint32_t i = first; i < first + 3; ++i) {
        std::snprintf(name, sizeof name, "/frame_%05u.bmp", i);
        std::string p = dir + name;
        if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
            ++found;
            std::fclose(f);
            std::remove(p.c_str());
        }
    }
    EXPECT_EQ(found, 2);
    // Removes the folder only if it is empty, which is why the loop deletes each frame it finds.
    std::remove(dir.c_str());
}

// No capture, as on the head unit: each message goes to the window under the pen, so a
// stroke that leaves the child goes on as moves of the parent and comes back to the child.
TEST_F(Display, InjectedPenGoesToTheWindowUnderItAtEachMessage) {
    win::HWND main = Visible(RecordingClass(), nullptr, 0, 0, 320, 240);
    win::HWND panel = Visible(RecordingClass(), main, 100, 50, 40, 30);
    Pump();
    J().Clear();
    // With the pen up a move returns false and sends nothing; a stray message would upset the
    // count of the journal's pen messages below.
    EXPECT_FALSE(port::InjectPen(port::kPenMove, 5, 5)); // no hover
    ASSERT_TRUE(port::InjectPen(port::kPenDown, 110, 60));
    ASSERT_TRUE(port::InjectPen(port::kPenMove, 200, 100));
    ASSERT_TRUE(port::InjectPen(port::kPenMove, 139, 79));
    ASSERT_TRUE(port::InjectPen(port::kPenUp, 201, 101));
    EXPECT_FALSE(port::InjectPen(port::kPenUp, 201, 101));
    EXPECT_FALSE(port::InjectPen(port::kPenMove, 120, 60)); // the pen is up
    ASSERT_TRUE(port::InjectPen(port::kPenDown, 10, 20));
    ASSERT_TRUE(port::InjectPen(port::kPenUp, 120, 60));
    // A hidden child takes nothing: its parent gets the pen.
    win::ShowWindow(panel, win::SW_HIDE);
    ASSERT_TRUE(port::InjectPen(port::kPenDown, 120, 60));
    ASSERT_TRUE(port::InjectPen(port::kPenUp, 120, 60));
    Pump();
    struct Want {
        win::HWND hwnd;
        win::UINT message;
        int x, y;
    };
    // Positions are relative to the window that gets the message. The panel starts at (100, 50),
    // so a pen at (110, 60) arrives as (10, 10) and one at (139, 79) as (39, 29).
    const Want want[] = {{panel, win::WM_LBUTTONDOWN, 10, 10}, {main, win::WM_MOUSEMOVE, 200, 100},
                         {panel, win::WM_MOUSEMOVE, 39, 29},   {main, win::WM_LBUTTONUP, 201, 101},
                         {main, win::WM_LBUTTONDOWN, 10, 20},  {panel, win::WM_LBUTTONUP, 20, 10},
                         {main, win::WM_LBUTTONDOWN, 120, 60}, {main, win::WM_LBUTTONUP, 120, 60}};
    std::vector<Seen> pen;
    for (const Seen& s : J().seen) {
        // Move, left button down and left button up have consecutive numbers, so the range picks
        // exactly these three.
        if (s.message >= win::WM_MOUSEMOVE && s.message <= win::WM_LBUTTONUP) pen.push_back(s);
    }
    ASSERT_EQ(pen.size(), std::size(want));
    for (size_t i = 0; i < pen.size(); ++i) {
        EXPECT_EQ(pen[i].hwnd, want[i].hwnd) << i;
        EXPECT_EQ(pen[i].message, want[i].message) << i;
        EXPECT_EQ(win::LOWORD(static_cast<uintptr_t>(pen[i].lParam)), want[i].x) << i;
        EXPECT_EQ(win::HIWORD(static_cast<uintptr_t>(pen[i].lParam)), want[i].y) << i;
    }
}

TEST_F(Display, InjectedKeysGoToTheForegroundWindow) {
    win::HWND a = Visible(RecordingClass(), nullptr, 0, 0, 320, 240);
    win::HWND b = Visible(RecordingClass(), nullptr, 0, 0, 320, 240);
    // The low bit set in the handle has to be ignored: a comes to the front, and
    // GetForegroundWindow returns its plain handle. The window b, made later, is there as the one
    // the keys must not reach.
    win::SetForegroundWindow(reinterpret_cast<win::HWND>(reinterpret_cast<uintptr_t>(a) | 1));
    EXPECT_EQ(win::GetForegroundWindow(), a);
    Pump();
    J().Clear();
    ASSERT_TRUE(port::InjectKey(win::VK_RETURN, true));
    ASSERT_TRUE(port::InjectKey(win::VK_RETURN, false));
    Pump();
    auto down = J().Of(win::WM_KEYDOWN);
    auto up = J().Of(win::WM_KEYUP);
    ASSERT_EQ(down.size(), 1u);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(down[0].hwnd, a);
    EXPECT_EQ(down[0].wParam, win::VK_RETURN);
    EXPECT_EQ(up[0].hwnd, a);
    (void)b;
}

TEST_F(Display, HeadlessMessageBoxIsLoggedAndAnsweredFromTheScript) {
    std::string logPath = TempPath("boxes.log");
    port::MessageBoxLogFile(logPath.c_str());
    port::MessageBoxScript({win::IDNO, win::IDCANCEL});
    EXPECT_EQ(win::MessageBoxW(nullptr, u"Delete?", u"Ask", win::MB_YESNO), win::IDNO);
    EXPECT_EQ(win::MessageBoxW(nullptr, u"x", u"y", win::MB_OKCANCEL), win::IDCANCEL);
    // Script used up: the defaults.
    EXPECT_EQ(win::MessageBoxW(nullptr, u"\u5730\u56FE", u"System ERROR", win::MB_ICONHAND),
              win::IDOK);
    // The default is the first button of the set: Yes here, Retry for the next box, OK for the one
    // above.
    EXPECT_EQ(win::MessageBoxW(nullptr, u"q", u"c", win::MB_YESNOCANCEL), win::IDYES);
    EXPECT_EQ(win::MessageBoxW(nullptr, u"r", u"c", win::MB_RETRYCANCEL), win::IDRETRY);
    auto log = port::MessageBoxLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].caption, "Ask");
    EXPECT_EQ(log[0].text, "Delete?");
    EXPECT_EQ(log[0].answer, win::IDNO);
    EXPECT_EQ(log[2].caption, "System ERROR");
    EXPECT_EQ(log[2].text, "\xE5\x9C\xB0\xE5\x9B\xBE"); // UTF-8
    EXPECT_EQ(log[2].type, win::MB_ICONHAND);
    port::MessageBoxLogFile(nullptr);
    std::ifstream in(logPath);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "Ask | Delete? | 7");
    std::remove(logPath.c_str());
}

TEST_F(Display, InkLinesAndDotsOnAChildWindow) {
    win::HWND main =
        Visible(BrushClass(u"PortTestWhite", win::RGB(255, 255, 255)), nullptr, 0, 0, 320, 240);
    win::HWND panel =
        Visible(BrushClass(u"PortTestPanel", win::RGB(0xC8, 0xC8, 0xC8)), main, 100, 50, 100, 100);
    Pump();
    win::HDC dc = win::GetDC(panel);
    win::HPEN pen = win::CreatePen(win::PS_SOLID, 5, win::RGB(0, 0, 0));
    win::HGDIOBJ old = win::SelectObject(dc, pen);
    // Positions are the panel's own, so the line runs on the screen from (110, 60) to (150, 60). A
    // pen of 5 covers rows 58 to 62, and its round end reaches to 152.
    win::MoveToEx(dc, 10, 10, nullptr);
    win::LineTo(dc, 50, 10);
    win::SelectObject(dc, old);
    win::ReleaseDC(panel, dc);
    win::DeleteObject(pen);
    EXPECT_EQ(port::DisplayPixel(130, 60), 0); // on the line
    EXPECT_EQ(port::DisplayPixel(130, 62), 0); // 5 px wide: 2 on each side
    EXPECT_EQ(port::DisplayPixel(130, 63), k565(0xC8, 0xC8, 0xC8));
    EXPECT_EQ(port::DisplayPixel(152, 60), 0); // round end past the end point
    EXPECT_EQ(port::DisplayPixel(153, 60), k565(0xC8, 0xC8, 0xC8));
    // Ink never leaves its window.
    dc = win::GetDC(panel);
    // Starts at 80 on the screen, outside the panel, whose left edge is at 100. The part before
    // the edge is cut and the rest is drawn, with the new context's default black pen.
    win::MoveToEx(dc, -20, 50, nullptr);
    win::LineTo(dc, 20, 50);
    win::ReleaseDC(panel, dc);
    EXPECT_EQ(port::DisplayPixel(99, 100), 0xFFFF);
    EXPECT_EQ(port::DisplayPixel(100, 100), 0);
}

// A child window's own timer reaches the child, not its parent, and stops with KillTimer.
TEST_F(Display, ChildTimerFiresOnTheChild) {
    // Virtual time moves only when told to, so the timer can be held one unit short of its 800 and
    // then tipped over.
    port::ClockUseVirtual(1000);
    win::HWND main = Visible(RecordingClass(), nullptr, 0, 0, 320, 240);
    win::HWND panel = Visible(RecordingClass(), main, 100, 50, 40, 30);
    Pump();
    J().Clear();
    ASSERT_EQ(win::SetTimer(panel, 3, 800, nullptr), 3u);
    port::ClockAdvance(799);
    Pump();
    EXPECT_TRUE(J().Of(win::WM_TIMER).empty());
    port::ClockAdvance(1);
    Pump();
    std::vector<Seen> fired = J().Of(win::WM_TIMER);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].hwnd, panel);
    EXPECT_EQ(fired[0].wParam, 3u);
    EXPECT_TRUE(win::KillTimer(panel, 3));
    // Long enough for two more periods of 800, so a timer still alive would add to the count.
    port::ClockAdvance(2000);
    Pump();
    EXPECT_EQ(J().Of(win::WM_TIMER).size(), 1u);
}

// Hiding a child repaints that part of its parent: the parent's erase fills where the child was.
TEST_F(Display, HidingAChildRepaintsTheParent) {
    win::HWND main =
        Visible(BrushClass(u"PortTestWhite", win::RGB(255, 255, 255)), nullptr, 0, 0, 320, 240);
    win::HWND panel =
        Visible(BrushClass(u"PortTestPanel", win::RGB(0xC8, 0xC8, 0xC8)), main, 100, 50, 40, 30);
    Pump();
    ASSERT_EQ(port::DisplayPixel(120, 60), k565(0xC8, 0xC8, 0xC8));
    win::ShowWindow(panel, win::SW_HIDE);
    EXPECT_FALSE(win::IsWindowVisible(panel));
    Pump();
    EXPECT_EQ(port::DisplayPixel(120, 60), 0xFFFF);
    // Shown again, it erases itself over the parent.
    win::ShowWindow(panel, win::SW_SHOW);
    Pump();
    EXPECT_EQ(port::DisplayPixel(120, 60), k565(0xC8, 0xC8, 0xC8));
    // Erase on request only: an invalidation without erase leaves drawn pixels alone.
    win::HDC dc = win::GetDC(panel);
    // A mark at (105, 55) on the screen that an erase would wipe; it tells a repaint with erase
    // from one without.
    win::SetPixel(dc, 5, 5, win::RGB(0, 0, 0));
    win::ReleaseDC(panel, dc);
    win::InvalidateRect(panel, nullptr, 0);
    Pump();
    EXPECT_EQ(port::DisplayPixel(105, 55), 0);
    win::InvalidateRect(panel, nullptr, 1);
    Pump();
    EXPECT_EQ(port::DisplayPixel(105, 55), k565(0xC8, 0xC8, 0xC8));
}

// The writing ink as the panel draws it (a 5-pixel pen, a filled dot at each point) against a
// golden image worked out by hand: '#' ink, '.' the window's background. The pen is a disc of
// radius 2 (5 x 5 without its corners) along the line, end points included; the dot is the
// filled ellipse in (x-2, y-2)..(x+3, y+3), a 5 x 5 square without its corner pixels' rows'
// ends.
TEST_F(Display, InkPixelsMatchTheGoldenImage) {
    win::HWND main =
        Visible(BrushClass(u"PortTestWhite", win::RGB(255, 255, 255)), nullptr, 0, 0, 320, 240);
    // At 16 x 12 the panel matches the golden image cell for cell. Its offset of (10, 20) is added
    // back when the pixels are read.
    win::HWND panel =
        Visible(BrushClass(u"PortTestPanel", win::RGB(0xC8, 0xC8, 0xC8)), main, 10, 20, 16, 12);
    Pump();
    win::HDC dc = win::GetDC(panel);
    win::HPEN pen = win::CreatePen(win::PS_SOLID, 5, win::RGB(0x14, 0x14, 0x14));
    win::HBRUSH ink = win::CreateSolidBrush(win::RGB(0x14, 0x14, 0x14));
    win::HGDIOBJ oldPen = win::SelectObject(dc, pen);
    win::HGDIOBJ oldBrush = win::SelectObject(dc, ink);
    // With radius 2 the line from 3 to 9 covers columns 1 to 11 and rows 1 to 5, the outer rows
    // being one shorter at each end.
    win::MoveToEx(dc, 3, 3, nullptr);
    win::LineTo(dc, 9, 3);
    // The right and bottom edges are not part of the ellipse, so the box from 10 to 15 fills
    // columns 10 to 14.
    win::Ellipse(dc, 12 - 2, 8 - 2, 12 + 3, 8 + 3);
    win::SelectObject(dc, oldPen);
    win::SelectObject(dc, oldBrush);
    win::ReleaseDC(panel, dc);
    win::DeleteObject(pen);
    win::DeleteObject(ink);
    const char* golden[12] = {
        "................", //
        "..#########.....", //
        ".###########....", //
        ".###########....", //
        ".###########....", //
        "..#########.....", //
        "...........###..", //
        "..........#####.", //
        "..........#####.", //
        "..........#####.", //
        "...........###..", //
        "................", //
    };
    const uint16_t inkPixel = k565(0x14, 0x14, 0x14), back = k565(0xC8, 0xC8, 0xC8);
    std::string seen;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            const uint16_t p = port::DisplayPixel(10 + x, 20 + y);
            // Any third colour becomes '?', which the golden image does not contain, so blended
            // edges or the parent's pixels fail the match.
            seen += p == inkPixel ? '#' : p == back ? '.' : '?';
        }
        seen += '\n';
    }
    std::string want;
    for (const char* row : golden)
        want += std::string(row) + "\n";
    EXPECT_EQ(seen, want);
    // The parent around the child is untouched.
    EXPECT_EQ(port::DisplayPixel(9, 23), 0xFFFF);
}

} // namespace test_display
