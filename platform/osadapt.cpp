/*
 * Puts the system calls for paths, time, files, volume, cursor, drawing and messages behind plain
 * functions, several of which are further names for the same call. OpenWindowDc stores the window
 * and its two device contexts, which blitting needs and CloseWindowDc releases. Volume goes
 * through optional entries of a loaded library, with the last level set kept as a stand-by. Narrow
 * paths are widened before they reach the system's file calls.
 */
#include "platform/osadapt.h"

#include "core/config.h"
#include "platform/cusdll.h"
#include "core/frame_state.h"
#include "platform/textenc.h"
#include "platform/bytesearch.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "port/win_sound.h"
#include "port/win_text.h"
#include "port/win_thread.h"
#include "port/win_time.h"
#include "port/win_window.h"

#include <cstring>

namespace {

// The splash pauses end early once the window has been asked to close: the close is handled as
// soon as the start-up reaches the message loop, not seconds of splash later.
void StartupPause(uint32_t ms) {
    // A pause of 120 ms sleeps 50, 50 and 20, so a close request is noticed after about one slice.
    // The message is only peeked at and stays queued for the message loop.
    constexpr uint32_t SLICE_MS = 50;
    while (ms > 0) {
        win::MSG msg;
        if (g_MainWindow != nullptr &&
            win::PeekMessageW(&msg, g_MainWindow, win::WM_CLOSE, win::WM_CLOSE, win::PM_NOREMOVE))
            return;
        uint32_t slice = ms < SLICE_MS ? ms : SLICE_MS;
        win::Sleep(slice);
        ms -= slice;
    }
}

} // namespace

win::HWND g_PlatformWindow = nullptr;
win::HDC g_WindowDc = nullptr;
win::HDC g_MemoryDc = nullptr;
uint32_t g_SystemVolumeAtStart = 0;
StartupSleepFn g_StartupSleep = StartupPause;

namespace {

constexpr int kProgramDirBytes = 200;
char g_ProgramDir[kProgramDirBytes];

} // namespace

// dest needs room for up to 200 bytes, and separator, when given, for two: the backslash and its
// terminator.
char* GetModuleDirNarrow(char* dest, char* separator) {
    char16_t wide[kProgramDirBytes] = {};
    win::GetModuleFileNameW(nullptr, wide, kProgramDirBytes);
    char narrow[kProgramDirBytes] = {};
    if (win::WideCharToMultiByte(win::CP_OEMCP, win::WC_COMPOSITECHECK | win::WC_DEFAULTCHAR, wide,
                                 -1, narrow, kProgramDirBytes, nullptr, nullptr) == 0)
        narrow[0] = 0;
    narrow[kProgramDirBytes - 1] = 0;
    // The last backslash that is a character of its own: a GBK trail byte may be 0x5C too.
    int cut = -1;
    for (int i = 0; narrow[i] != 0; ++i) {
        unsigned char b = static_cast<unsigned char>(narrow[i]);
        // A lead byte takes the next byte with it, so the 0x5C in 0x95 0x5C is not a separator.
        // The test for 0 keeps a lone lead byte at the end from stepping over the terminator.
        if (b >= 0x81 && b <= 0xFE && narrow[i + 1] != 0) {
            ++i;
            continue;
        }
        if (b == '\\') cut = i;
    }
    // "D:\Navi\app.exe" becomes "D:\Navi", without a trailing backslash. A path with no separator
    // stays whole.
    if (cut >= 0) narrow[cut] = 0;
    std::memcpy(dest, narrow, std::strlen(narrow) + 1);
    if (separator != nullptr) std::memcpy(separator, "\\", 2);
    return dest;
}

char* GetProgramDirInto(char* dest) {
    char separator[2];
    return GetModuleDirNarrow(dest, separator);
}

// Each call refills the same static buffer, so the result must not be freed.
const char* GetProgramDir() {
    return GetProgramDirInto(g_ProgramDir);
}

const char* GetProgramDirAlias() {
    return GetProgramDir();
}

// The count wraps to 0 after about 49.7 days; measure intervals by unsigned subtraction, which
// survives the wrap.
uint32_t GetTickCountApp() {
    return win::GetTickCount();
}

uint32_t OsGetTickCount() {
    return win::GetTickCount();
}

uint32_t OsTickCount() {
    return win::GetTickCount();
}

void OsSleep(uint32_t ms) {
    win::Sleep(ms);
}

void ReadLocalTime(uint16_t out[8]) {
    win::SYSTEMTIME st{};
    win::GetLocalTime(&st);
    out[0] = st.wYear;
    out[1] = st.wMonth;
    // The weekday comes before the day of the month, as in SYSTEMTIME; 0 is Sunday.
    out[2] = st.wDayOfWeek;
    out[3] = st.wDay;
    out[4] = st.wHour;
    out[5] = st.wMinute;
    out[6] = st.wSecond;
    out[7] = st.wMilliseconds;
}

void GetLocalTimeFields(uint16_t out[8]) {
    ReadLocalTime(out);
}

void OsGetLocalTime(uint16_t out[8]) {
    ReadLocalTime(out);
}

// A square screen counts as portrait.
int IsPortraitScreen() {
    return win::GetSystemMetrics(win::SM_CXSCREEN) <= win::GetSystemMetrics(win::SM_CYSCREEN) ? 1
                                                                                              : 0;
}

int DeleteFileNarrow(const char* path) {
    // The wide buffer holds 127 units: a longer path is cut rather than overrun it.
    char narrow[128] = {};
    // The last byte stays 0 from the initialiser, which strncpy alone does not ensure for a long
    // path. A null path becomes an empty name, and the deletion fails with 0.
    if (path != nullptr) std::strncpy(narrow, path, sizeof narrow - 1);
    char16_t wide[128] = {};
    GbkToUnicode(narrow, wide);
    return win::DeleteFileW(wide);
}

int ReplaceFileNarrow(const char* fromGbk, const char* toGbk) {
    char16_t from[win::MAX_PATH];
    char16_t to[win::MAX_PATH];
    // Both names are converted before anything is moved, so a failed conversion leaves the files
    // untouched.
    if (!GbkPathToWide(fromGbk, from, win::MAX_PATH) || !GbkPathToWide(toGbk, to, win::MAX_PATH))
        return 0;
    // Write-through: the rename itself is on the card before the caller goes on.
    return win::MoveFileExW(from, to, win::MOVEFILE_REPLACE_EXISTING | win::MOVEFILE_WRITE_THROUGH)
               ? 1
               : 0;
}

// Folders count as existing too, and "*" or "?" in the path match as wildcards.
int FileExistsWide(const char16_t* path) {
    if (path == nullptr || path[0] == 0) return 0;
    win::WIN32_FIND_DATAW data;
    win::HANDLE find = win::FindFirstFileW(path, &data);
    if (find == win::INVALID_HANDLE_VALUE || find == nullptr) return 0;
    win::FindClose(find);
    return 1;
}

// The low 16 bits are the left channel and the high 16 bits the right.
void SetWaveVolume(uint32_t value) {
    win::waveOutSetVolume(nullptr, value);
}

void OsSetWaveVolume(uint32_t value) {
    SetWaveVolume(value);
}

uint32_t GetWaveVolume() {
    win::waveOutGetNumDevs();
    win::DWORD volume = 0;
    // A failed query returns 0, which looks the same as silence.
    if (win::waveOutGetVolume(nullptr, &volume) != win::MMSYSERR_NOERROR) return 0;
    return volume;
}

uint32_t OsGetWaveVolume() {
    return GetWaveVolume();
}

// The saved value is passed on as it is, without the limits or the doubling of SetVolume.
void RestoreSystemVolume() {
    if (g_NaviConfig.VolumeMode == 2 && g_CusDll.CusDLL_SetVolume != nullptr)
        g_CusDll.CusDLL_SetVolume(g_SystemVolumeAtStart);
}

namespace {
// The level last set: it stands for the device's without the library's entry.
uint32_t s_LocalVolume = 0;
} // namespace

void SetVolume(uint32_t level) {
    uint32_t low = uint32_t(g_MinVolume), high = uint32_t(g_MaxVolume);
    if (level > high) level = high;
    if (level < low) level = low;
    // Stored before the mode is checked, so GetVolume can return it in mode 3 or when the library
    // has no entry.
    s_LocalVolume = level;
    if (g_NaviConfig.VolumeMode == 3) return;
    // The level goes into both halves of the word: 0x1234 is sent as 0x12341234. GetVolume keeps
    // only the low half.
    if (g_CusDll.CusDLL_SetVolume != nullptr)
        g_CusDll.CusDLL_SetVolume((level & 0xFFFF) | (level & 0xFFFF) << 16);
}

uint32_t GetVolume() {
    // Without the library's entry the last level set stands for the device's.
    if (g_NaviConfig.VolumeMode != 3 && g_CusDll.CusDLL_GetVolume != nullptr)
        return g_CusDll.CusDLL_GetVolume(0) & 0xFFFF;
    return s_LocalVolume;
}

// The thousands digit: 1234567 gives 4.
int32_t GetUnitTypeDigit() {
    return g_NaviConfig.UnitType / 1000 % 10;
}

// The two digits above the thousands: 1234567 gives 23.
int32_t GetUnitTypeGroup() {
    return g_NaviConfig.UnitType / 10000 % 100;
}

// ShowCursor keeps a running display count and returns its new value, so each call needs one
// matching HideBusyCursor.
int ShowBusyCursor() {
    win::SetCursor(win::LoadCursorW(nullptr, win::IDC_WAIT));
    return win::ShowCursor(1);
}

int OsShowWaitCursor() {
    return ShowBusyCursor();
}

void HideBusyCursor() {
    win::SetCursor(nullptr);
    win::ShowCursor(0);
}

void OsHideWaitCursor() {
    HideBusyCursor();
}

// Overwrites the stored handles, so close an earlier pair with CloseWindowDc first.
int OpenWindowDc(win::HWND window) {
    g_PlatformWindow = window;
    g_WindowDc = win::GetDC(g_PlatformWindow);
    g_MemoryDc = win::CreateCompatibleDC(g_WindowDc);
    return 0;
}

// The created context is deleted, while the borrowed one is released to its window.
// g_PlatformWindow stays set, and SendGpsTickMessage goes on using it.
void CloseWindowDc() {
    if (g_MemoryDc != nullptr) win::DeleteDC(g_MemoryDc);
    if (g_WindowDc != nullptr) win::ReleaseDC(g_PlatformWindow, g_WindowDc);
    g_MemoryDc = nullptr;
    g_WindowDc = nullptr;
}

// Needs OpenWindowDc first. Rows follow each other without padding, so pixels must hold width *
// height values.
void BlitRgb565ToWindow(const uint16_t* pixels, int32_t width, int32_t height) {
    win::HBITMAP bitmap = win::CreateBitmap(width, height, 1, 16, pixels);
    win::HGDIOBJ previous = win::SelectObject(g_MemoryDc, bitmap);
    win::BitBlt(g_WindowDc, 0, 0, width, height, g_MemoryDc, 0, 0, win::SRCCOPY);
    // The old bitmap goes back first, because a bitmap still selected into a context cannot be
    // deleted.
    win::SelectObject(g_MemoryDc, previous);
    win::DeleteObject(bitmap);
}

int DebugPopup(char* text) {
    constexpr size_t kLimit = 768;
    char16_t wide[kLimit + 1];
    // Cuts the caller's own text, which must therefore be writable. 768 bytes widen to at most 768
    // units, leaving room for the terminator.
    if (text != nullptr && std::strlen(text) > kLimit) text[kLimit] = 0;
    GbkToUnicode(text, wide);
    return win::MessageBoxW(nullptr, wide, u"DEBUG POPUP MESSAGE", win::MB_OK);
}

int OsDebugPopup(char* text) {
    return DebugPopup(text);
}

win::LRESULT SendGpsTickMessage() {
    win::DWORD_PTR result = 0;
    // Waits up to 1500 ms and returns 0 on failure or timeout. The window's own answer lands in
    // result and is not passed on.
    return win::SendMessageTimeoutW(g_PlatformWindow, win::WM_COMMAND, 777, 0, win::SMTO_NORMAL,
                                    1500, &result);
}

// Playback continues after the return, so the image must stay in memory until the sound has ended.
int PlayWaveImage(const void* image) {
    return win::PlaySoundW(static_cast<const char16_t*>(image), nullptr,
                           win::SND_MEMORY | win::SND_ASYNC);
}

win::LRESULT SendAppMessageAlias(win::WPARAM code, win::LPARAM parameter) {
    return SendAppMessage(code, parameter);
}

char16_t* OsUtf8ToWide(const char* text, uint32_t size, char16_t* out) {
    return Utf8ToUnicode(text, size, out);
}

char* OsWideToUtf8(const char16_t* text, uint32_t size, char* out) {
    return UnicodeToUtf8(text, size, out);
}
