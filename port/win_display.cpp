// GDI over the one RGB565 frame, MessageBoxW and screen input.
#include "port/win_display.h"
#include "port/display_backend.h"
#include "port/port_core.h"
#include "port/win_window.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace win {

// One type stands for bitmaps, brushes and pens, and kind tells which fields count: size and
// pixels for a bitmap, colour and null for a brush, these and penWidth for a pen. An object that
// is not stock lives until DeleteObject, which refuses while selected is above zero.
struct GdiObject {
    enum Kind { kBitmap, kBrush, kPen };
    Kind kind = kBitmap;
    bool stock = false;
    int selected = 0; // DCs holding it
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels; // bitmaps are kept as RGB565 whatever they were made from
    COLORREF colour = 0;
    bool null = false; // NULL_BRUSH, NULL_PEN
    int penWidth = 1;
};

// A memory DC draws into its bitmap. A window DC has none and looks up its place on the frame at
// each drawing call, so it follows a window that moves. The DC borrows its objects and does not
// free them.
struct DcObject {
    bool memory = false;
    HWND hwnd = nullptr; // window DC; null with memory false = the whole screen
    GdiObject* bitmap = nullptr;
    GdiObject* pen = nullptr;
    GdiObject* brush = nullptr;
    POINT pos{0, 0};
};

} // namespace win

namespace port::display {

// Made on first use and not freed, so a thread still drawing while the process ends keeps a valid
// frame. The 800 by 480 size holds until DisplayInit sets another.
Frame& GetFrame() {
    static Frame* f = [] {
        auto* frame = new Frame;
        frame->width = 800;
        frame->height = 480;
        frame->pixels.assign(800 * 480, 0);
        return frame;
    }();
    return *f;
}

// What the last CreateBitmap copied from.
std::atomic<const void*> g_LastBitmapBits{nullptr};

std::atomic<unsigned> g_HostKey{0};
std::atomic<void (*)()> g_HostKeyHandler{nullptr};

// Steady-clock time of the last NoteKeepAwake; -1 means there has been none.
std::atomic<int64_t> g_KeepAwakeAt{-1};
constexpr int64_t kKeepAwakeMs = 60000;

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void NoteKeepAwake() {
    g_KeepAwakeAt = SteadyMs();
}

// With a note at 5000 this is true up to 64999 and false from 65000 on. nowMs has to come from the
// same clock as SteadyMs.
bool KeepAwakeRecently(int64_t nowMs) {
    int64_t at = g_KeepAwakeAt.load();
    return at >= 0 && nowMs - at < kKeepAwakeMs;
}

// True tells the caller that the key is the host's. A release is claimed as well as a press, but
// only a press runs the handler.
bool TakeHostKey(unsigned vk, bool down) {
    void (*handler)() = g_HostKeyHandler.load();
    if (handler == nullptr || vk != g_HostKey.load()) return false;
    if (down) handler();
    return true;
}

} // namespace port::display

namespace port {

void DisplaySetHostKey(unsigned vk, void (*handler)()) {
    // The key is stored before the handler, and TakeHostKey reads them in the opposite order: once
    // it sees the first handler set, it also sees the key that goes with it.
    display::g_HostKey = vk;
    display::g_HostKeyHandler = handler;
}

} // namespace port

namespace port {

namespace {

using namespace display;
using win::GdiObject;

// Keeps the top 5, 6 and 5 bits of red, green and blue. RGB(192, 192, 192) gives 24, 48 and 24,
// packed as 0xC618.
uint16_t To565(win::COLORREF c) {
    return static_cast<uint16_t>(((win::GetRValue(c) >> 3) << 11) |
                                 ((win::GetGValue(c) >> 2) << 5) | (win::GetBValue(c) >> 3));
}

// The table is indexed by the stock constants themselves: brushes up to NULL_BRUSH, pens after it.
// It is built once, on the first call, and shared by all DCs; an index outside it gives null.
GdiObject* Stock(int which) {
    static GdiObject* objects = [] {
        static GdiObject s[9];
        const win::COLORREF brushes[5] = {win::RGB(255, 255, 255), win::RGB(192, 192, 192),
                                          win::RGB(128, 128, 128), win::RGB(64, 64, 64),
                                          win::RGB(0, 0, 0)};
        for (int i = 0; i < 9; ++i) {
            s[i].stock = true;
            s[i].kind = i <= win::NULL_BRUSH ? GdiObject::kBrush : GdiObject::kPen;
        }
        for (int i = 0; i < 5; ++i)
            s[i].colour = brushes[i];
        s[win::NULL_BRUSH].null = true;
        s[win::WHITE_PEN].colour = win::RGB(255, 255, 255);
        s[win::BLACK_PEN].colour = 0;
        s[win::NULL_PEN].null = true;
        return s;
    }();
    return which >= 0 && which <= win::NULL_PEN ? &objects[which] : nullptr;
}

// The pixels of the last bitmap deleted, for the next one made: a frame presented every fix
// makes and deletes a bitmap of the screen's size each time.
std::mutex g_SpareMutex;
std::vector<uint16_t> g_SparePixels;

// Takes over the spare storage when it is large enough, which saves an allocation; otherwise the
// spare stays where it is. The pixels may still hold the old picture, so the caller must write
// every one, as CreateBitmap does by filling or copying.
void TakeSparePixels(std::vector<uint16_t>* pixels, size_t count) {
    {
        std::lock_guard<std::mutex> lk(g_SpareMutex);
        if (g_SparePixels.capacity() >= count) pixels->swap(g_SparePixels);
    }
    pixels->resize(count);
}

// Keeps the larger of the two buffers. With a spare of 384,000 pixels, deleting a bitmap of 1,000
// leaves the spare alone; the other way round they are swapped, and the small buffer is freed with
// the deleted object.
void KeepSparePixels(std::vector<uint16_t>* pixels) {
    std::lock_guard<std::mutex> lk(g_SpareMutex);
    if (pixels->capacity() > g_SparePixels.capacity()) g_SparePixels.swap(*pixels);
}

// A new memory DC starts with this one-pixel bitmap, so it has a target before the program selects
// its own. It is shared by such DCs, and being stock it survives DeleteObject.
GdiObject* DefaultBitmap() {
    static GdiObject* b = [] {
        auto* o = new GdiObject;
        o->stock = true;
        o->width = o->height = 1;
        o->pixels.assign(1, 0);
        return o;
    }();
    return b;
}

// Where a DC draws: a pixel array, the clip rectangle and the children kept clear.
struct Target {
    // Holds the frame's mutex from OpenTarget to Close when the target is the screen. Drawing into
    // a memory bitmap takes no lock.
    std::unique_lock<std::mutex> lock;
    uint16_t* pixels = nullptr;
    int stride = 0;
    win::RECT clip{};
    int ox = 0, oy = 0; // DC coordinates -> pixel array
    // In screen coordinates, like clip, so they are compared after the DC's offset has been added.
    std::vector<win::RECT> holes;
    bool screen = false;

    // Expects pixel-array coordinates, which Put has already shifted. Right and bottom edges lie
    // outside, for the clip as for the holes, so the clip keeps a pixel index within the array.
    bool Visible(int x, int y) const {
        if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return false;
        for (const win::RECT& h : holes) {
            if (x >= h.left && x < h.right && y >= h.top && y < h.bottom) return false;
        }
        return true;
    }
    void Put(int x, int y, uint16_t c) {
        x += ox;
        y += oy;
        if (Visible(x, y)) pixels[y * stride + x] = c;
    }
};

// 1: draw into t; 0: nothing to draw (hidden window); -1: no target.
int OpenTarget(win::HDC hdc, Target* t) {
    if (hdc == nullptr) return -1;
    if (hdc->memory) {
        GdiObject* b = hdc->bitmap;
        if (b == nullptr || b->pixels.empty()) return -1;
        t->pixels = b->pixels.data();
        t->stride = b->width;
        t->clip = {0, 0, b->width, b->height};
        return 1;
    }
    core::WindowGeometry g;
    {
        // The port lock is let go before the frame's mutex is taken, so the two are not held
        // together here. Code that calls this must not hold either of them.
        core::Lock lk(core::Mutex());
        g = core::GetGeometry(hdc->hwnd);
    }
    if (!g.visible) return 0;
    Frame& f = GetFrame();
    t->lock = std::unique_lock<std::mutex>(f.mutex);
    t->pixels = f.pixels.data();
    t->stride = f.width;
    // The window is cut to the frame while the offset keeps its true corner. For a window from -10
    // to 790 on a frame 800 wide, the clip runs from 0 to 790 and ox is -10, so DC column 10 lands
    // in frame column 0.
    t->clip = {std::max<win::LONG>(g.screen.left, 0), std::max<win::LONG>(g.screen.top, 0),
               std::min<win::LONG>(g.screen.right, f.width),
               std::min<win::LONG>(g.screen.bottom, f.height)};
    t->ox = g.screen.left;
    t->oy = g.screen.top;
    t->holes = std::move(g.children);
    t->screen = true;
    return 1;
}

// Has to follow each successful OpenTarget, as it tells the SDL side that the frame changed. Only
// BitBlt to the screen counts as a present; fills, lines and ellipses change the frame without
// raising the count.
void Close(Target* t, bool present) {
    if (!t->screen) return;
    Frame& f = GetFrame();
    if (present) {
        ++f.presents;
        DumpPresent(f);
    }
    // The frame is unlocked first, so SdlFrameChanged is not called with the mutex held.
    t->lock.unlock();
    SdlFrameChanged();
}

void Disc(Target* t, int cx, int cy, int width, uint16_t c) {
    // Round ink: every pixel within half the pen's width of the point.
    int r = width / 2;
    // Comparing doubled distances avoids fractions. Width 1 gives one pixel. Width 2 has limit 4,
    // so the four neighbours (4 * 1) are in and the corners (4 * 2) are out. Width 3 has limit 9
    // and fills the whole 3 by 3 square.
    int limit = width * width; // (2 * distance)^2 <= width^2
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            if (4 * (dx * dx + dy * dy) <= limit) t->Put(cx + dx, cy + dy, c);
        }
    }
}

// Joins surrogate pairs before encoding: D83D DE00 becomes 0x1F600 and then the bytes F0 9F 98 80.
// A surrogate without its partner becomes U+FFFD, and null gives an empty string. Looking at s[1]
// stays inside the text because the terminator follows the last character.
std::string Utf8(const char16_t* s) {
    std::string out;
    for (; s != nullptr && *s != 0; ++s) {
        uint32_t c = *s;
        if (c >= 0xD800 && c <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
            ++s;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct Boxes {
    std::mutex mutex;
    std::vector<MessageBoxRecord> log;
    // Answers still to be given, taken from the front; once it is empty, DefaultAnswer decides.
    std::deque<int> script;
    std::string logFile;
};

Boxes& B() {
    static auto* b = new Boxes;
    return *b;
}

int DefaultAnswer(unsigned type) {
    // The low four bits hold the set of buttons; the rest, such as the icon, does not affect the
    // answer.
    switch (type & 0xF) {
    case win::MB_YESNO:
    case win::MB_YESNOCANCEL:
        return win::IDYES;
    case win::MB_RETRYCANCEL:
    case win::MB_ABORTRETRYIGNORE:
        return win::IDRETRY;
    default:
        return win::IDOK;
    }
}

struct Pen {
    std::mutex mutex;
    // Set between pen down and pen up. Without it a move or an up is refused, so a program does
    // not see a stroke that has no start.
    bool down = false;
};

Pen& P() {
    static auto* p = new Pen;
    return *p;
}

} // namespace

int DisplayInit(const char* backend, int width, int height, const DisplayOptions* options) {
    if (backend == nullptr || width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        return kDisplayBadArgument;
    }
    bool sdl = std::strcmp(backend, "sdl") == 0;
    if (!sdl && std::strcmp(backend, "headless") != 0) return kDisplayBadArgument;
    // The arguments are checked before this, so a bad call leaves the running display as it was.
    // The SDL side is stopped before the pixel array is resized.
    SdlStop();
    DisplayOptions opts = options != nullptr ? *options : DisplayOptions{};
    {
        Frame& f = GetFrame();
        std::lock_guard<std::mutex> lk(f.mutex);
        f.width = width;
        f.height = height;
        f.pixels.assign(static_cast<size_t>(width) * height, 0);
        f.depth = opts.depth;
        f.presents = 0;
        f.dumpFolder = opts.dumpFolder != nullptr ? opts.dumpFolder : "";
    }
    {
        // Window code keeps its own screen size under the port lock. It is set after the frame's
        // mutex has been released, so the two locks are not nested.
        core::Lock lk(core::Mutex());
        core::SetScreenSize(width, height);
    }
    // SDL starts last, when the frame already has its new size and contents.
    if (sdl) return SdlStart(width, height, opts.title != nullptr ? opts.title : "Navi");
    return kDisplayOk;
}

void DisplayShutdown() {
    SdlStop();
}

bool DisplayIsSdl() {
    return SdlActive();
}

bool DisplayIconify() {
    if (!SdlActive()) return false;
    SdlMinimise();
    return true;
}

void DisplaySize(int* width, int* height) {
    Frame& f = GetFrame();
    std::lock_guard<std::mutex> lk(f.mutex);
    *width = f.width;
    *height = f.height;
}

void DisplayGetFrame(std::vector<uint16_t>* pixels, int* width, int* height) {
    Frame& f = GetFrame();
    std::lock_guard<std::mutex> lk(f.mutex);
    *pixels = f.pixels;
    *width = f.width;
    *height = f.height;
}

uint16_t DisplayPixel(int x, int y) {
    Frame& f = GetFrame();
    std::lock_guard<std::mutex> lk(f.mutex);
    // Outside the frame the answer is 0, the same value as a black pixel.
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return 0;
    return f.pixels[static_cast<size_t>(y) * f.width + x];
}

const void* DisplayLastBitmapBits() {
    return g_LastBitmapBits.load();
}

uint32_t DisplayPresentCount() {
    Frame& f = GetFrame();
    std::lock_guard<std::mutex> lk(f.mutex);
    return f.presents;
}

int DisplaySaveBmp(const char* path) {
    Frame& f = GetFrame();
    // Held while the file is written, so the picture cannot mix two states of the frame.
    std::lock_guard<std::mutex> lk(f.mutex);
    return WriteBmp(path, f.pixels.data(), f.width, f.height);
}

int DisplayDumpFolder(const char* dir) {
    Frame& f = GetFrame();
    std::lock_guard<std::mutex> lk(f.mutex);
    f.dumpFolder = dir != nullptr ? dir : "";
    return kDisplayOk;
}

bool InjectPen(int kind, int x, int y) {
    Pen& p = P();
    // Held until the message is posted, so that calls from several threads cannot put a move ahead
    // of its pen down or behind its pen up.
    std::lock_guard<std::mutex> lk(p.mutex);
    win::UINT message;
    win::WPARAM keys = win::MK_LBUTTON;
    switch (kind) {
    case kPenDown:
        // Set before a window is looked for: a pen that goes down where there is none still starts
        // a stroke, and later moves reach windows they pass over.
        p.down = true;
        message = win::WM_LBUTTONDOWN;
        break;
    case kPenMove:
        if (!p.down) return false;
        message = win::WM_MOUSEMOVE;
        break;
    case kPenUp:
        if (!p.down) return false;
        p.down = false;
        message = win::WM_LBUTTONUP;
        keys = 0;
        break;
    default:
        return false;
    }
    // No capture, as on the head unit: every message goes to the window under the pen, so a
    // stroke that leaves a child window goes on as moves of its parent.
    win::HWND target = WindowAtPoint(x, y);
    win::POINT pt{x, y};
    if (target == nullptr || !win::ScreenToClient(target, &pt)) return false;
    {
        // The screen position is stored before the post, so a thread that takes the message finds
        // it set. The variable named core does not hide the namespace, since a name before :: is
        // looked up only among namespaces and types.
        core::Lock core(core::Mutex());
        core::SetLastPen({x, y});
    }
    return win::PostMessageW(target, message, keys, win::MAKELPARAM(pt.x, pt.y)) != 0;
}

bool WindowAtPointTakesInput(int x, int y) {
    win::HWND window = WindowAtPoint(x, y);
    if (window == nullptr) return false;
    win::DWORD thread = win::GetWindowThreadProcessId(window, nullptr);
    core::Lock lock(core::Mutex());
    // The owner may have ended since its id was read, so a missing record counts as not taking
    // input.
    core::ThreadRec* rec = core::FindThread(thread);
    return rec != nullptr && rec->gotMessage;
}

bool InjectKey(unsigned vk, bool down) {
    win::HWND target = win::GetForegroundWindow();
    if (target == nullptr) return false;
    // Bit 0 is a repeat count of one. A release also sets bits 30 and 31, which mark the key as
    // previously down and now going up.
    win::LPARAM lParam = down ? 1 : static_cast<win::LPARAM>(0xC0000001u);
    return win::PostMessageW(target, down ? win::WM_KEYDOWN : win::WM_KEYUP, vk, lParam) != 0;
}

std::vector<MessageBoxRecord> MessageBoxLog() {
    std::lock_guard<std::mutex> lk(B().mutex);
    return B().log;
}

void MessageBoxLogClear() {
    std::lock_guard<std::mutex> lk(B().mutex);
    B().log.clear();
}

void MessageBoxLogFile(const char* path) {
    std::lock_guard<std::mutex> lk(B().mutex);
    B().logFile = path != nullptr ? path : "";
}

void MessageBoxScript(const std::vector<int>& answers) {
    std::lock_guard<std::mutex> lk(B().mutex);
    // Replaces whatever answers were left from an earlier script.
    B().script.assign(answers.begin(), answers.end());
}

} // namespace port

namespace port::core {

void EraseBackground(win::HWND hwnd, win::HDC hdc) {
    win::HBRUSH brush;
    {
        // Only the brush is read under the lock. FillRect takes the same lock through OpenTarget,
        // and as it is not recursive, drawing while holding it would deadlock.
        Lock lk(Mutex());
        win::WindowObject* w = LiveWindow(hwnd);
        if (w == nullptr) return;
        brush = w->cls->brush;
    }
    if (brush == nullptr) return;
    win::RECT r;
    win::GetClientRect(hwnd, &r);
    // A DC made here is released here; one passed in stays the caller's.
    win::HDC own = hdc != nullptr ? hdc : win::GetDC(hwnd);
    win::FillRect(own, &r, brush);
    if (own != hdc) win::ReleaseDC(hwnd, own);
}

} // namespace port::core

namespace win {

using port::Target;

HDC GetDC(HWND hwnd) {
    // Null stands for the whole screen and is accepted; a handle that is no window is refused.
    if (hwnd != nullptr && !IsWindow(hwnd)) return nullptr;
    auto* dc = new DcObject;
    dc->hwnd = hwnd;
    dc->pen = port::Stock(BLACK_PEN);
    dc->brush = port::Stock(WHITE_BRUSH);
    return dc;
}

int ReleaseDC(HWND, HDC hdc) {
    // Memory DCs are refused and have to be ended with DeleteDC.
    if (hdc == nullptr || hdc->memory) return 0;
    DeleteDC(hdc);
    return 1;
}

HDC CreateCompatibleDC(HDC) {
    auto* dc = new DcObject;
    dc->memory = true;
    dc->bitmap = port::DefaultBitmap();
    dc->pen = port::Stock(BLACK_PEN);
    dc->brush = port::Stock(WHITE_BRUSH);
    return dc;
}

BOOL DeleteDC(HDC hdc) {
    if (hdc == nullptr) return 0;
    // Gives up the DC's hold on its objects, so that DeleteObject accepts them afterwards.
    for (GdiObject* o : {hdc->bitmap, hdc->pen, hdc->brush}) {
        if (o != nullptr) --o->selected;
    }
    delete hdc;
    return 1;
}

int GetDeviceCaps(HDC, int index) {
    port::display::Frame& f = port::display::GetFrame();
    std::lock_guard<std::mutex> lk(f.mutex);
    switch (index) {
    case BITSPIXEL:
        // The depth told to the program comes from the display options; the frame itself stays
        // RGB565 whatever it says.
        return f.depth;
    case PLANES:
        return 1;
    case HORZRES:
        return f.width;
    case VERTRES:
        return f.height;
    default:
        return 0;
    }
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width <= 0 || height <= 0 || planes != 1 ||
        (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
        return nullptr;
    }
    auto* b = new GdiObject;
    b->width = width;
    b->height = height;
    const size_t count = static_cast<size_t>(width) * height;
    port::TakeSparePixels(&b->pixels, count);
    // Recorded even when null, so it describes the last accepted call and not the last one with
    // pixels. The pointer is kept, not the data.
    port::display::g_LastBitmapBits = bits;
    if (bits == nullptr) {
        std::fill(b->pixels.begin(), b->pixels.end(), uint16_t(0));
        return b;
    }
    const auto* src = static_cast<const uint8_t*>(bits);
    size_t bpp = bitsPerPixel / 8;
    if (bpp == 2 && std::endian::native == std::endian::little) {
        // Rows of 16-bit pixels are an even number of bytes: the words lie as the bitmap holds
        // them (the frame, presented every fix, is one copy).
        std::memcpy(b->pixels.data(), src, count * sizeof(uint16_t));
        return b;
    }
    // Source rows are padded to an even number of bytes: three pixels of 24 bits take 9 bytes and
    // occupy 10.
    size_t rowBytes = (static_cast<size_t>(width) * bpp + 1) & ~size_t(1);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = src + rowBytes * y;
        uint16_t* out = &b->pixels[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + x * bpp;
            // Pixels of 24 and 32 bits lie as blue, green, red; the fourth byte of a 32-bit pixel
            // is ignored.
            out[x] = bpp == 2 ? static_cast<uint16_t>(p[0] | (p[1] << 8))
                              : port::To565(RGB(p[2], p[1], p[0]));
        }
    }
    return b;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    if (hdc == nullptr || object == nullptr) return nullptr;
    GdiObject** slot = object->kind == GdiObject::kBitmap ? &hdc->bitmap
                       : object->kind == GdiObject::kPen  ? &hdc->pen
                                                          : &hdc->brush;
    // Only memory DCs take a bitmap. The test comes before any count is touched, so a refused call
    // changes nothing.
    if (object->kind == GdiObject::kBitmap && !hdc->memory) return nullptr;
    GdiObject* old = *slot;
    // Down, then up: selecting the object the DC already holds leaves its count unchanged. The old
    // object is returned so that the caller can put it back before deleting the new one.
    if (old != nullptr) --old->selected;
    ++object->selected;
    *slot = object;
    return old;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (object == nullptr) return 0;
    // Stock objects are answered before the count is looked at, because a new DC holds them
    // without counting them.
    if (object->stock) return 1;
    if (object->selected > 0) return 0; // still in a DC, as on the device
    if (object->kind == GdiObject::kBitmap) port::KeepSparePixels(&object->pixels);
    delete object;
    return 1;
}

HGDIOBJ GetStockObject(int which) {
    return port::Stock(which);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto* b = new GdiObject;
    b->kind = GdiObject::kBrush;
    b->colour = colour;
    return b;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    auto* p = new GdiObject;
    p->kind = GdiObject::kPen;
    p->colour = colour;
    // A width of zero or less draws as one pixel.
    p->penWidth = std::max(width, 1);
    p->null = style == PS_NULL;
    return p;
}

// The raster operation is ignored: pixels are copied as they are. The source must be a memory DC.
// A hidden destination counts as success, a missing one as failure.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD) {
    if (src == nullptr || !src->memory || src->bitmap == nullptr) return 0;
    const GdiObject* b = src->bitmap;
    Target t;
    int open = port::OpenTarget(dst, &t);
    if (open <= 0) return open == 0;
    // Only the part of the source that exists is copied.
    int x0 = std::max(0, -sx), y0 = std::max(0, -sy);
    // Both ends are in columns and rows of the requested block. With sx = 4, a width of 20 and a
    // bitmap 10 wide, x1 is min(20, 10 - 4) = 6, so columns 0 to 5 are copied.
    int x1 = std::min(width, b->width - sx), y1 = std::min(height, b->height - sy);
    for (int row = y0; row < y1; ++row) {
        const uint16_t* in = &b->pixels[static_cast<size_t>(sy + row) * b->width + sx];
        int ty = y + row + t.oy;
        if (ty < t.clip.top || ty >= t.clip.bottom) continue;
        if (t.holes.empty()) {
            // Without holes the visible part of a row is one run, copied at once. The clip is
            // turned back into block columns: clip.left 0, x 0 and ox -10 give from = 10, so the
            // ten columns left of the frame are skipped.
            int from = std::max(x0, static_cast<int>(t.clip.left) - x - t.ox);
            int to = std::min(x1, static_cast<int>(t.clip.right) - x - t.ox);
            if (from < to) {
                std::memcpy(&t.pixels[static_cast<size_t>(ty) * t.stride + x + t.ox + from],
                            in + from, sizeof(uint16_t) * (to - from));
            }
        } else {
            // Children may cut the row into pieces, so each pixel is tested by Put.
            for (int col = x0; col < x1; ++col)
                t.Put(x + col, y + row, in[col]);
        }
    }
    port::Close(&t, !dst->memory);
    return 1;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (rect == nullptr || brush == nullptr || brush->kind != GdiObject::kBrush) return 0;
    Target t;
    int open = port::OpenTarget(hdc, &t);
    if (open <= 0) return open == 0;
    // A null brush paints nothing but still succeeds, and the target is closed as usual.
    if (!brush->null) {
        uint16_t c = port::To565(brush->colour);
        for (int y = rect->top; y < rect->bottom; ++y) {
            for (int x = rect->left; x < rect->right; ++x)
                t.Put(x, y, c);
        }
    }
    port::Close(&t, false);
    return 1;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
    if (hdc == nullptr) return 0;
    if (previous != nullptr) *previous = hdc->pos;
    hdc->pos = {x, y};
    return 1;
}

BOOL LineTo(HDC hdc, int x, int y) {
    if (hdc == nullptr) return 0;
    GdiObject* pen = hdc->pen;
    int x0 = hdc->pos.x, y0 = hdc->pos.y;
    // The position moves even when the pen is null or the window hidden, so the next LineTo starts
    // where the program expects.
    hdc->pos = {x, y};
    if (pen == nullptr || pen->null) return 1;
    Target t;
    if (port::OpenTarget(hdc, &t) <= 0) return 1;
    uint16_t c = port::To565(pen->colour);
    int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int stepX = x0 < x ? 1 : -1, stepY = y0 < y ? 1 : -1;
    // Bresenham's method, with dy kept negative. From (0,0) to (3,1), dx is 3, dy -1 and err
    // starts at 2; the loop visits (0,0), (1,0), (2,1) and (3,1), and a thin pen leaves out the
    // last. A thin line of zero length therefore draws nothing.
    int err = dx + dy;
    for (;;) {
        bool last = x0 == x && y0 == y;
        // A thin line leaves out its end point; wide ink gets a round end.
        if (!last || pen->penWidth > 1) port::Disc(&t, x0, y0, pen->penWidth, c);
        if (last) break;
        // Taken once per step so that both tests judge the same error; when both hold, the step is
        // diagonal.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += stepX;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += stepY;
        }
    }
    port::Close(&t, false);
    return 1;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    if (hdc == nullptr || right <= left || bottom <= top) return 0;
    Target t;
    if (port::OpenTarget(hdc, &t) <= 0) return 1;
    double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    double a = (right - left) / 2.0, b = (bottom - top) / 2.0;
    GdiObject* pen = hdc->pen;
    GdiObject* brush = hdc->brush;
    double pw = pen != nullptr && !pen->null ? pen->penWidth : 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            // Measured from the pixel's centre and scaled so that the outer edge lies at 1. For a
            // box from 0 to 10, the centre is 5 and column 0 lies 4.5 away.
            double ex = (x + 0.5 - cx) / a, ey = (y + 0.5 - cy) / b;
            if (ex * ex + ey * ey > 1.0) continue;
            // The second ellipse is smaller by the pen's width, and what lies between the two is
            // outline. In a 10 by 10 box with pen width 2 its radius is 3, so in row 5 columns 0
            // and 1 get the pen and column 2 the brush. A pen at least as wide as the radius gives
            // 2, which makes everything outline.
            double ix = a > pw ? (x + 0.5 - cx) / (a - pw) : 2,
                   iy = b > pw ? (y + 0.5 - cy) / (b - pw) : 2;
            bool inner = ix * ix + iy * iy <= 1.0;
            // Without a visible pen pw is 0 and both ellipses coincide, so this branch is not
            // reached and a null pen is not read.
            if (!inner) {
                t.Put(x, y, port::To565(pen->colour));
            } else if (brush != nullptr && !brush->null) {
                t.Put(x, y, port::To565(brush->colour));
            }
        }
    }
    port::Close(&t, false);
    return 1;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
    Target t;
    // A hidden window gives the error value too. A pixel that is merely clipped away still returns
    // the colour, as given and not rounded to RGB565.
    if (port::OpenTarget(hdc, &t) <= 0) return static_cast<COLORREF>(-1);
    t.Put(x, y, port::To565(colour));
    port::Close(&t, false);
    return colour;
}

int MessageBoxW(HWND, const WCHAR* text, const WCHAR* caption, UINT type) {
    port::MessageBoxRecord rec;
    rec.caption = port::Utf8(caption != nullptr ? caption : u"Error");
    rec.text = port::Utf8(text);
    rec.type = type;
    int answer = 0;
    // The SDL box is asked first, without the lock, so the log stays readable while it is open. If
    // there is no SDL display or it cannot show the box, the script and then the default give the
    // answer.
    if (!port::display::SdlActive() ||
        !port::display::SdlMessageBox(rec.caption, rec.text, type, &answer)) {
        // This guard ends with its block; the same mutex is locked again below and is not
        // recursive.
        std::lock_guard<std::mutex> lk(port::B().mutex);
        if (!port::B().script.empty()) {
            answer = port::B().script.front();
            port::B().script.pop_front();
        } else {
            answer = port::DefaultAnswer(type);
        }
    }
    rec.answer = answer;
    std::lock_guard<std::mutex> lk(port::B().mutex);
    if (!port::B().logFile.empty()) {
        // Opened and closed for each box, so the line has left the program's buffers before the
        // answer is returned. If the open fails, the box is still logged in memory.
        if (FILE* f = std::fopen(port::B().logFile.c_str(), "a")) {
            std::fprintf(f, "%s | %s | %d\n", rec.caption.c_str(), rec.text.c_str(), answer);
            std::fclose(f);
        }
    }
    port::B().log.push_back(std::move(rec));
    return answer;
}

} // namespace win
