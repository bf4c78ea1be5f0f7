// SaveParams, the one operation that persists state, and the start-up load of every file.
#pragma once

#include <cstdint>

// Results of SaveParams besides 0 (saved, or only put off while sound plays). When several
// files fail, the more serious code wins: -1 over -2.
constexpr int32_t PARAMS_NO_MAIN_FILE = -1; // NaviParams.pxd cannot be opened or created
constexpr int32_t PARAMS_WRITE_FAILED = -2; // a selected file could not be written

// Mask bits.
constexpr uint32_t SAVE_VEHICLE = 0x0001;
constexpr uint32_t SAVE_ROUTE = 0x0004;
constexpr uint32_t SAVE_ADDRESS = 0x0008;
constexpr uint32_t SAVE_VKS = 0x0010;
constexpr uint32_t SAVE_TRACK_POINTS = 0x0020;
constexpr uint32_t SAVE_TRACKS = 0x0040;
constexpr uint32_t SAVE_CAMERAS = 0x0100;
constexpr uint32_t SAVE_SETTINGS = 0x0200;
constexpr uint32_t SAVE_ROUTE_PLANS = 0x0400;
constexpr uint32_t SAVE_OLD_DEST = 0x1000;
constexpr uint32_t SAVE_CUR_POS = 0x2000;
constexpr uint32_t SAVE_TRAFFIC = 0x4000;
constexpr uint32_t SAVE_QUERY_HISTORY = 0x8000;
constexpr uint32_t SAVE_ALL = 0xFFFF;

// Masks put off while the customer library plays sound.
extern uint16_t g_DeferredSaveMask;

int32_t SaveParams(uint32_t mask);
// The heartbeat's share: re-issues a deferred save and forgets it once sound has stopped.
void ReissueDeferredSave();
// The shut-down's share: writes what was put off now, whatever plays (no heartbeat comes after
// it), and forgets it; SaveParams' result, 0 when nothing was put off.
int32_t WriteDeferredSaves();
// Start-up load of every parameter file; defaults where a file is absent or bad.
int32_t LoadParams(const char* programFolder);
int32_t LoadAllParamFiles(const char* programFolder);

// Observer of the files SaveParams writes, in order (tests); 0 = none.
using ParamFileObserver = void (*)(const char* file);
extern ParamFileObserver g_ParamFileObserver;
