// The customer device library of the head unit's maker: finding it by name, binding its
// entries, handing it the unit's configuration and our callbacks, and its events.
#pragma once

#include "platform/cusdll.h"
#include "port/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Callbacks the library may call, possibly from its own threads.
using FeedGpsBytesFn = int32_t (*)(const uint8_t* bytes, int32_t count); // takes at most 255
using TickCountFn = uint32_t (*)();
using CurrentVolumeFn = uint32_t (*)();
using WidenNarrowFn = char16_t* (*)(const char* narrow, char16_t* wide, int32_t size);
using TruncateWideFn = char* (*)(const char16_t* wide, char* narrow, int32_t size);
using GpsLogFileNameFn = char* (*)(char* out);
using TimeOfDayFn = int32_t (*)(int32_t* hour, int32_t* minute, int32_t* second, int32_t* fromGps);
using CustomerEventFn = int32_t (*)(int32_t event);

constexpr int32_t MAX_GPS_CHUNK = 255;

// The block given to CusDLL_BeforSysInit: 524 bytes on the 32-bit unit. Handles, the flag
// address and the callbacks are pointer-sized here, so the fields keep their order but the
// record is longer; the library includes this header.
struct CustomerParamBlock {
    win::HWND mainWindow;
    win::HWND hostWindow;
    int32_t customerParamA; // configuration entry 34
    int32_t customerParamB; // 35
    int32_t customerParamC; // 36
    int32_t customerParamE; // 47
    int32_t customerParamD; // 46
    int32_t voiceTailPadding;
    int32_t deferSaveToHost;
    int32_t gpsPortOption;
    int32_t volumeMode;
    int32_t gpsReceptionMode; // or MOD of SUPCFG.TXT
    int32_t customerParamF;
    int32_t gpsBaudRate; // or BAU of SUPCFG.TXT
    int32_t gpsLogMode;
    uint32_t* immediatePromptFlag;
    uint8_t zero[12];
    char gpsPortName[16]; // or COM of SUPCFG.TXT
    char16_t customerText[64];
    char programFolder[132]; // GBK
    char schemeText[140];    // GBK
    FeedGpsBytesFn feedGps;
    TickCountFn tickCount;
    CurrentVolumeFn currentVolume;
    WidenNarrowFn widenNarrow;
    TruncateWideFn truncateWideToNarrow;
    GpsLogFileNameFn makeGpsLogFileName;
    TimeOfDayFn getTimeOfDay;
    CustomerEventFn onEvent;
};
static_assert(offsetof(CustomerParamBlock, customerParamA) == 16);
static_assert(offsetof(CustomerParamBlock, immediatePromptFlag) == 72);
static_assert(offsetof(CustomerParamBlock, gpsPortName) == 92);
static_assert(offsetof(CustomerParamBlock, customerText) == 108);
static_assert(offsetof(CustomerParamBlock, programFolder) == 236);
static_assert(offsetof(CustomerParamBlock, schemeText) == 368);
static_assert(offsetof(CustomerParamBlock, feedGps) == 512);
static_assert(sizeof(CustomerParamBlock) == 576);

struct SupportConfig {
    int32_t SID;
    char COM[20];
    int32_t BAU;
    int32_t MOD;
};

// What the callbacks and events reach in other modules; each starts at a default that does
// nothing and reports nothing done, and its owner installs the real operation.
struct CustomerLibraryLinks {
    void (*FeedNmeaData)(const uint8_t* bytes, int32_t count);
    uint32_t (*GetVolume)();
    char* (*MakeGpsLogFileName)(char* out);
    int32_t (*GetTimeOfDay)(int32_t* hour, int32_t* minute, int32_t* second, int32_t* fromGps);
    int32_t (*CurrentScreen)();
    int32_t (*IsDemoDrivePaused)();
    int32_t (*IsMainWindowInFront)();
    int32_t (*HandleRouteSimulationCommand)(int32_t command);
    int32_t (*HandleMainMapCommand)(int32_t command);
    int32_t (*HandleMapBrowseCommand)(int32_t command);
};
extern CustomerLibraryLinks g_CustomerLibraryLinks;
extern const CustomerLibraryLinks g_DefaultCustomerLibraryLinks;

extern win::HMODULE g_CusDllModule;
extern char16_t g_NetLibraryPath[130];
extern char g_SchemeTextNarrow[140];
extern SupportConfig g_SupportConfig;
extern uint32_t g_ImmediatePromptFlag;

// 1..11 by the physical screen size (either orientation), 1 for anything unknown.
int32_t ScreenSizeCodeOf(int32_t width, int32_t height);
int32_t GetScreenSizeCode();
// 1 when the scheme library names a usable scheme (64 units of output).
int32_t QuerySchemeId(char16_t* scheme);
// 1 when the first line of "\WINDOWS\SYSINFO.TXT" is "SID=<scheme>".
int32_t ReadSysInfoSchemeId(char16_t* scheme);

// One "key=value" line of a small text file; 0 at the end of the file. Key and value are
// trimmed to their first word; maxChars caps the characters read (n is 50 at every caller).
int32_t ReadKeyValueLine(FILE* file, char* key, char* value, int32_t n, int32_t maxChars);
int32_t ReadGpsPortConfig(const char* path, char* port, int32_t* baud);
int32_t ReadSupportConfig();

// Names of the customer and network libraries for a program file, scheme text and screen
// code (the scheme path when scheme is not null, else the program's own name); 0 when the
// program path gives no name.
int32_t BuildCustomerLibraryNames(const char16_t* programPath, const char16_t* scheme, int32_t code,
                                  char16_t* customer, char16_t* network);
win::HMODULE LoadCustomerLibrary();
int32_t BindCustomerEntries();
int32_t ReleaseCustomerLibrary();
void BuildCustomerParamBlock(CustomerParamBlock* block);
void InitCustomerLibrary();
void NotifyAfterSysInit();

// Called by the library, on any thread: posts the event to the main window.
int32_t OnCustomerLibraryEvent(int32_t event);
// The event's screen command, on the main thread.
void RunCustomerLibraryEvent(int32_t event);
// The block's GPS callback: hands at most 255 bytes to the NMEA receiver; returns the count.
int32_t FeedCustomerGpsBytes(const uint8_t* bytes, int32_t count);
