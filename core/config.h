// The program configuration record: 180 positional text entries of the configuration file,
// parsed once by the start-up (app/config.h) before the window exists. Read-only afterwards
// except for the run-time fields at the end.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int CONFIG_ENTRY_COUNT = 180; // the only count the loader accepts
constexpr int CONFIG_MAX_ENTRY_COUNT = 250;
constexpr int CONFIG_ENTRY_BYTES = 80;
constexpr int CONFIG_KEY_CODE_COUNT = 63; // taken from the end of the entries
constexpr int CONFIG_PROFILE_CHARS = 40;
constexpr int CONFIG_SCALE_LEVELS = 32;
constexpr int CONFIG_POI_DISPLAY_LIST = 512;

constexpr int32_t CONFIG_ACCESS_CODE_CHARS = 8;
constexpr int32_t CONFIG_SERVICE_PHONE_CHARS = 23;

struct NaviConfig {
    int16_t ScreenWidth;        // 0
    int16_t ScreenHeight;       // 1
    int32_t Reserved2;          // 2
    int32_t UnitType;           // 3: thousands digit card-monitor method, /10000 %100 unit group
    int16_t VolumeMode;         // 4
    int16_t Reserved5;          // 5
    char GpsPortName[8];        // 6: first 6 bytes of the entry, always terminated here
    int32_t GpsBaudRate;        // 7
    char Reserved8[4];          // 8: first 4 bytes of the entry
    int32_t GpsReceptionMode;   // 9
    int32_t ClockSyncSetting;   // 10: %10 lets GPS set the clock, the rest the hour offset
    int8_t ShowStartupProgress; // 11
    int32_t GestureEnabled;     // 12
    int32_t VoiceTailPadding;   // 13
    int32_t GpsPortOption;      // 15: forced to 1 when VolumeMode is 3
    int32_t Reserved16;         // 16
    int32_t GpsLogMode;         // 17
    int32_t CategoryFilterMode; // 18
    char16_t SpecialPoiKindName[40];              // 19
    int32_t SpecialPoiKind;                       // 20
    int32_t StartX;                               // 21
    int32_t StartY;                               // 22
    char16_t StartName[40];                       // 23
    int32_t Reserved24;                           // 24
    int32_t Reserved25;                           // 25
    int32_t MapMemorySize;                        // 26: bytes, 4..7 MiB
    int32_t MapEdgeMargin;                        // 27
    int32_t PanStepPixels;                        // 28
    int32_t InputPanelTimerMs;                    // 29
    int32_t Reserved30;                           // 30
    char Reserved31[CONFIG_ENTRY_BYTES];          // 31
    char Reserved32[CONFIG_ENTRY_BYTES];          // 32
    int32_t Reserved37;                           // 37
    int32_t Reserved38;                           // 38
    int32_t FlushPenAfterTap;                     // 39
    int32_t ColourDepth;                          // 40: 16, 24, 32 or 0
    int32_t KeywordInputMode;                     // 41
    int32_t LabelEngineNames;                     // 42: 1 names 2D maps through the label engine
    int32_t SearchOptions;                        // 43
    int32_t SingleTapMode;                        // 44
    int32_t CustomerParamD;                       // 46
    int32_t CustomerParamE;                       // 47
    uint16_t SwapColourFrom;                      // 49
    uint16_t SwapColourTo;                        // 50
    uint16_t MapLayoutFlag;                       // 51
    char LayerProfile1[CONFIG_PROFILE_CHARS + 1]; // 52
    char LayerProfile2[CONFIG_PROFILE_CHARS + 1]; // 53
    char LayerProfile3[CONFIG_PROFILE_CHARS + 1]; // 54
    int32_t SplashDelayMs;                        // 55
    int32_t CameraAlertMode;                      // 56
    int32_t SpecialSymbolKind;                    // 57
    int32_t ListOption;                           // 58
    int32_t DeferSaveToHost;                      // 59
    int32_t PluginIconOffsetY;                    // 62
    int32_t Reserved63;                           // 63: sets g_StartupPromptStage
    int32_t ExtraSurface;                         // 64
    int32_t MapViewVariantOff;                    // 65
    int32_t AutoReturnSeconds;                    // 66
    int32_t DefaultVolumePercent;                 // 67
    int32_t DefaultLayerProfile;                  // 70
    int32_t ShowMemoryStatus;                     // 71
    int32_t GestureTuning;                        // 72
    int32_t RedrawModeEnabled;                    // 73
    int32_t RepaintOption;                        // 74
    int32_t SymbolScaleFilter;                    // 75
    int32_t WindowPosition;                       // 76: x * 1000 + y
    int32_t DemoDelay;                            // 77
    int32_t PromptFilter;                         // 78
    int32_t TtsParamA;                            // 79
    int32_t TtsParamB;                            // 80
    int32_t AddressBookCapacity;                  // 81
    int32_t RoutePlanCapacity;                    // 82
    int32_t StartupNoticeOption;                  // 83
    int32_t MapRefreshOption;                     // 84
    int32_t HostSettingsEntry;                    // 85: the menu offers touch calibration
    int32_t ReadChunkSize;                        // 86: bytes (stored x 1,024), 0 = one read
    int32_t WriteChunkSize;                       // 87
    int32_t ReadChunkSizeSim;                     // 88: while screen 570 or 651 is current
    int32_t ReadThrottle;                         // 89: N x 100 + ms
    int32_t CustomerParamF;                       // 90
    int32_t TrafficServiceEnabled;                // 91
    char ServiceHostList[128];                    // 92
    int32_t MemoryMode;                           // 93: ones digit strategy, /100 == 1 report
    int32_t FastTick;                             // 94
    int32_t LayoutVariant;                        // 95
    int32_t TouchFilter;                          // 96
    int32_t TouchFilterParam;                     // 97
    int32_t TouchFilterParam2;                    // 98
    int32_t IgnoreConfiguredStart;                // 99
    int32_t VksServiceEnabled;                    // 100
    int32_t SearchDelayMs;                        // 101
    int32_t FmEnabled;                            // 102
    int32_t FmPopupSeconds;                       // 103
    int32_t FmAutoByDistrict;                     // 104
    int32_t TapIntervalMs;                        // 105
    int32_t InputPanelDivisor;                    // 106
    char VksServiceNumbers[CONFIG_ENTRY_BYTES];   // 107: at most 79 characters
    int32_t GestureScreenOption;                  // 108
    int32_t GpsStatusOption;                      // 109
    int32_t InputPanelPaintMode;                  // 110
    // The name search's code that opens the engineering screen; empty: "*930#".
    char EngineeringAccessCode[CONFIG_ACCESS_CODE_CHARS + 1]; // 111
    // The service's request token: its fixed text (at most 13 characters, zero-padded into the
    // block's 14 bytes) and fill byte. Secrets: never logged or shown.
    char RequestTokenText[14]; // 112
    int32_t RequestTokenFill;  // 113: low byte
    // The customer-service telephone number the about screen shows; empty: the built-in one.
    char ServicePhoneNumber[CONFIG_SERVICE_PHONE_CHARS + 1]; // 114
    int16_t KeyCodes[CONFIG_KEY_CODE_COUNT]; // the last 63 entries: key-binding codes

    // Run-time fields that no entry fills.
    int32_t NoTickWhilePanning; // set while the map is panned
    // Scale value of each map scale level for the 2D and the 3D view, filled at start-up from
    // the map view's own tables.
    uint32_t ScaleLevelTable[CONFIG_SCALE_LEVELS];
    uint32_t ScaleLevelTable3D[CONFIG_SCALE_LEVELS];
    // The map view's list of shown POI kinds lives here, behind everything else.
    uint32_t PoiDisplayList[CONFIG_POI_DISPLAY_LIST];
};

extern NaviConfig g_NaviConfig;

// Parsed into separate globals rather than the record.
extern char16_t g_CustomerText[64];                                  // 33
extern int32_t g_CustomerParamA, g_CustomerParamB, g_CustomerParamC; // 34..36
extern int32_t g_MinVolume, g_MaxVolume;                             // 68, 69
extern int32_t g_StartupPromptStage; // 63 != 0 gives stage 1, else 0
// The map update pack loaded at start-up, 0 none.
extern int32_t g_ServicePackNumber;
// "(SP%d)" of g_ServicePackNumber, empty for 0; one static text, rewritten by each call.
const char16_t* ServicePackText();
extern int16_t g_ConfigEntryCount; // header count after the read, 0 when unusable
extern char g_3DConfigPath[260];   // "%s\\3DCFG%s.dll", empty without a scheme

// Deployment defaults of entries 92 and 107, used when those entries are empty. Shipped
// empty: the deployment supplies its hosts and numbers through its configuration.
extern const char* const g_DefaultServiceHostList;
extern const char* const g_DefaultVksServiceNumbers;
// Build-time defaults of entries 112 and 113, used when those entries are empty; shipped empty
// (text) and 0 (fill) like those of 92 and 107.
extern const char* const g_DefaultRequestTokenText;
extern const int32_t g_DefaultRequestTokenFill;

// 1 when the configuration asks for the extra picture surface.
int IsExtraSurfaceOn();
