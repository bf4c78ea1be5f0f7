// Display of the stand-in: one RGB565 frame of the configured screen size, written by a small
// GDI (device contexts, bitmaps, blits, pens for the handwriting ink) and shown by an SDL2
// window or kept in memory (headless). Also MessageBoxW and the pen/key input of the screen.
#pragma once

#include "port/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win {

struct GdiObject;
struct DcObject;
using HGDIOBJ = GdiObject*;
using HBITMAP = GdiObject*;
using HBRUSH = GdiObject*;
using HPEN = GdiObject*;
using HDC = DcObject*;
using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>(c >> 8);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>(c >> 16);
}

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;

constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;

HDC GetDC(HWND hwnd); // null: the whole screen
int ReleaseDC(HWND hwnd, HDC hdc);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
int GetDeviceCaps(HDC hdc, int index);

// bits: rows of width pixels, each row padded to an even byte count; 16 (RGB565), 24 (B,G,R)
// or 32 (B,G,R,x) bits per pixel. The bits are copied.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int which);
HBRUSH CreateSolidBrush(COLORREF colour);
HPEN CreatePen(int style, int width, COLORREF colour);

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop);
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour);

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// SDL backend: a modal SDL box. Headless: logged and answered from the script; never blocks.
int MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);

} // namespace win

namespace port {

enum DisplayResult : int {
    kDisplayOk = 0,
    kDisplayBadArgument = -1,
    kDisplayNoSdl = -2,     // built without SDL2
    kDisplaySdlFailed = -3, // no display or SDL refused
    kDisplayIoError = -4,
};

struct DisplayOptions {
    const char* title = nullptr;      // SDL window title
    const char* dumpFolder = nullptr; // see DisplayDumpFolder
    int depth = 16;                   // what GetDeviceCaps(BITSPIXEL) reports
};

// backend "sdl" or "headless"; width and height of the screen (may be portrait). Before any
// call the display is headless 800 x 480. A new call replaces the previous display.
int DisplayInit(const char* backend, int width, int height, const DisplayOptions* options);
void DisplayShutdown();
bool DisplayIsSdl();
// Minimises the SDL window (the user gets it back from the desktop); true when there is one.
bool DisplayIconify();
void DisplaySize(int* width, int* height);
// Copies the frame (width x height RGB565, row by row).
void DisplayGetFrame(std::vector<uint16_t>* pixels, int* width, int* height);
uint16_t DisplayPixel(int x, int y);
// The bits the last CreateBitmap copied from: tests look at the buffer a program converts its
// frames in.
const void* DisplayLastBitmapBits();
// Frames presented so far (blits to a window); the harness waits for it to move.
uint32_t DisplayPresentCount();
int DisplaySaveBmp(const char* path); // 24-bit BMP of the current frame
// Every present also writes <dir>/frame_NNNNN.bmp; null or "" stops it.
int DisplayDumpFolder(const char* dir);

enum PenKind : int { kPenDown = 1, kPenMove = 2, kPenUp = 3 };
// Posts what a touch of the screen at (x, y) posts: WM_LBUTTONDOWN / WM_MOUSEMOVE /
// WM_LBUTTONUP to the visible window under the pen at each message (no capture: a stroke that
// leaves a child goes on to its parent), client coordinates in lParam. Moves and ups without a
// down are dropped (no hover).
// Returns false when nothing was posted.
bool InjectPen(int kind, int x, int y);
// True once the thread of the window under (x, y) waits for its messages in GetMessage: its
// message loop runs (a start-up that only peeks at its queue has not reached it yet).
bool WindowAtPointTakesInput(int x, int y);
// WM_KEYDOWN / WM_KEYUP with the virtual-key code to the foreground window.
bool InjectKey(unsigned vk, bool down);
// The visible window under a screen point: topmost top-level, then its deepest child.
win::HWND WindowAtPoint(int x, int y);

// A key the host keeps for itself: in the window, its press runs the handler and the program
// never sees the key (null handler: none).
void DisplaySetHostKey(unsigned vk, void (*handler)());

struct MessageBoxRecord {
    std::string caption; // UTF-8
    std::string text;    // UTF-8
    unsigned type = 0;
    int answer = 0;
};
std::vector<MessageBoxRecord> MessageBoxLog();
void MessageBoxLogClear();
// Also appends "caption | text | answer" lines to this file (null stops it).
void MessageBoxLogFile(const char* path);
// Answers for the next headless boxes, in order; when used up: IDOK for MB_OK and
// MB_OKCANCEL, IDYES for MB_YESNO and MB_YESNOCANCEL, IDRETRY for the retry kinds.
void MessageBoxScript(const std::vector<int>& answers);

} // namespace port
