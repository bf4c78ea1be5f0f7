// OS adaptation layer: the program folder, clock, sleep, files by name, wave-out and unit
// volume, busy cursor, the window's device contexts and frame blit, the debug box and the
// start-up's pauses. Entries named Os* are the graphics and font library's names for the same
// operations.
#pragma once

#include "core/frame_state.h"
#include "port/win_display.h"
#include "port/wintypes.h"

#include <atomic>
#include <cstdint>

extern win::HWND g_PlatformWindow; // the window the blit draws into and the input comes from
extern win::HDC g_WindowDc;        // valid between OpenWindowDc and CloseWindowDc
extern win::HDC g_MemoryDc;
// What CusDLL_GetVolume reported at start-up.
extern uint32_t g_SystemVolumeAtStart;

// The executable's folder as GBK text without a trailing separator (static 200-byte buffer).
const char* GetProgramDir();
const char* GetProgramDirAlias();
// Fills dest (200 bytes) with the folder and separator with "\"; returns dest.
char* GetModuleDirNarrow(char* dest, char* separator);
char* GetProgramDirInto(char* dest);

uint32_t GetTickCountApp();
uint32_t OsGetTickCount();
uint32_t OsTickCount();
void OsSleep(uint32_t ms);
// Year, month (1-12), day of week (0 = Sunday), day, hour, minute, second, milliseconds.
void GetLocalTimeFields(uint16_t out[8]);
void OsGetLocalTime(uint16_t out[8]);
void ReadLocalTime(uint16_t out[8]);

int IsPortraitScreen();
// GBK path (at most 127 bytes are used); non-zero on success.
int DeleteFileNarrow(const char* path);
// Puts the file `from` in the place of `to` in one step, replacing it; GBK paths of at most
// 259 bytes. Non-zero on success; on failure `to` is untouched.
int ReplaceFileNarrow(const char* fromGbk, const char* toGbk);
// 1 when a file or folder of that name exists; 0 for an empty path.
int FileExistsWide(const char16_t* path);

// Left channel in the low 16 bits, right in the high 16 bits.
void SetWaveVolume(uint32_t value);
void OsSetWaveVolume(uint32_t value);
uint32_t GetWaveVolume(); // 0 when it cannot be read
uint32_t OsGetWaveVolume();
void RestoreSystemVolume();
// The unit's volume level, clamped to g_MinVolume..g_MaxVolume. Volume mode 3 keeps it here;
// otherwise the customer library sets both channels when it offers the entry.
void SetVolume(uint32_t level);
uint32_t GetVolume();

int32_t GetUnitTypeDigit();
int32_t GetUnitTypeGroup();

int ShowBusyCursor(); // the display counter
int OsShowWaitCursor();
void HideBusyCursor();
void OsHideWaitCursor();

// Takes the window the frames are drawn into.
int OpenWindowDc(win::HWND window);
void CloseWindowDc();
void BlitRgb565ToWindow(const uint16_t* pixels, int32_t width, int32_t height);

// Cuts the caller's text at byte 768 when it is longer; returns the box's result.
int DebugPopup(char* text);
int OsDebugPopup(char* text);

// WM_COMMAND 777 to g_PlatformWindow, waiting at most 1,500 ms; the send's result.
win::LRESULT SendGpsTickMessage();
// A WAV image in memory, played asynchronously.
int PlayWaveImage(const void* image);

// Where the start-up's pauses go: a pause that ends early once the main window is asked to
// close (tests count them instead).
using StartupSleepFn = void (*)(uint32_t ms);
extern StartupSleepFn g_StartupSleep;

win::LRESULT SendAppMessageAlias(win::WPARAM code, win::LPARAM parameter);
char16_t* OsUtf8ToWide(const char* text, uint32_t size, char16_t* out);
char* OsWideToUtf8(const char16_t* text, uint32_t size, char* out);
