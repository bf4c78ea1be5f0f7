// Base types of the platform stand-in. The system was written against a Win32-like API; these
// are our own definitions of the few types it needs, sized for a 64-bit host.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "file formats assume little-endian");

namespace win {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;
using WCHAR = char16_t; // wide text is UTF-16 everywhere, never wchar_t

// Message parameters stay pointer-sized end to end: they can carry addresses.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;

struct WindowObject;
struct ModuleObject;
using HWND = WindowObject*;
using HMODULE = ModuleObject*;
using HINSTANCE = HMODULE;
using HANDLE = void*;

constexpr BOOL FALSE_ = 0;
constexpr BOOL TRUE_ = 1;
constexpr DWORD INFINITE = 0xFFFFFFFFu;

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using THREAD_START_ROUTINE = DWORD (*)(void*);

} // namespace win
