/*
 * Describes the configuration entries as data: each row ties an entry's position in the text to a
 * name, a conversion kind and a place to store the value, either an offset in NaviConfig or the
 * address of a global. ParseConfigEntries follows the rows from the top, while FindConfigEntry
 * searches them by name. The rows must stay in rising index order, because the parser stops at the
 * first index inside the key codes and some range rules run only once a later entry has been read.
 * The capacity column matters only for the text and raw kinds, and is 0 for numbers.
 */
#include "app/config_entries.h"

#include "core/config.h"
#include "app/entry.h"
#include "core/messages.h"

#include <cstdlib>
#include <cstring>

// Entry 26 is parsed as 16 bits into the low half of its 32-bit field; its rule turns the
// number of MiB into bytes. Entries 14, 45 and 115, 116 are not read.
const ConfigEntryDef g_ConfigEntryDefs[] = {
    {0, "ScreenWidth", CFG_I16, offsetof(NaviConfig, ScreenWidth), nullptr, 0},
    {1, "ScreenHeight", CFG_I16, offsetof(NaviConfig, ScreenHeight), nullptr, 0},
    {2, "Reserved2", CFG_NUM, offsetof(NaviConfig, Reserved2), nullptr, 0},
    {3, "UnitType", CFG_NUM, offsetof(NaviConfig, UnitType), nullptr, 0},
    {4, "VolumeMode", CFG_I16, offsetof(NaviConfig, VolumeMode), nullptr, 0},
    {5, "Reserved5", CFG_I16, offsetof(NaviConfig, Reserved5), nullptr, 0},
    {6, "GpsPortName", CFG_RAW, offsetof(NaviConfig, GpsPortName), nullptr, 6},
    {7, "GpsBaudRate", CFG_NUM, offsetof(NaviConfig, GpsBaudRate), nullptr, 0},
    {8, "Reserved8", CFG_RAW, offsetof(NaviConfig, Reserved8), nullptr, 4},
    {9, "GpsReceptionMode", CFG_NUM, offsetof(NaviConfig, GpsReceptionMode), nullptr, 0},
    {10, "ClockSyncSetting", CFG_NUM, offsetof(NaviConfig, ClockSyncSetting), nullptr, 0},
    {11, "ShowStartupProgress", CFG_I8, offsetof(NaviConfig, ShowStartupProgress), nullptr, 0},
    {12, "GestureEnabled", CFG_NUM, offsetof(NaviConfig, GestureEnabled), nullptr, 0},
    {13, "VoiceTailPadding", CFG_NUM, offsetof(NaviConfig, VoiceTailPadding), nullptr, 0},
    {15, "GpsPortOption", CFG_NUM, offsetof(NaviConfig, GpsPortOption), nullptr, 0},
    {16, "Reserved16", CFG_NUM, offsetof(NaviConfig, Reserved16), nullptr, 0},
    {17, "GpsLogMode", CFG_NUM, offsetof(NaviConfig, GpsLogMode), nullptr, 0},
    {18, "CategoryFilterMode", CFG_NUM, offsetof(NaviConfig, CategoryFilterMode), nullptr, 0},
    {19, "SpecialPoiKindName", CFG_WIDE, offsetof(NaviConfig, SpecialPoiKindName), nullptr, 40},
    {20, "SpecialPoiKind", CFG_NUM, offsetof(NaviConfig, SpecialPoiKind), nullptr, 0},
    {21, "StartX", CFG_NUM, offsetof(NaviConfig, StartX), nullptr, 0},
    {22, "StartY", CFG_NUM, offsetof(NaviConfig, StartY), nullptr, 0},
    {23, "StartName", CFG_WIDE, offsetof(NaviConfig, StartName), nullptr, 40},
    {24, "Reserved24", CFG_NUM, offsetof(NaviConfig, Reserved24), nullptr, 0},
    {25, "Reserved25", CFG_NUM, offsetof(NaviConfig, Reserved25), nullptr, 0},
    {26, "MapMemorySize", CFG_I16, offsetof(NaviConfig, MapMemorySize), nullptr, 0},
    {27, "MapEdgeMargin", CFG_NUM, offsetof(NaviConfig, MapEdgeMargin), nullptr, 0},
    {28, "PanStepPixels", CFG_NUM, offsetof(NaviConfig, PanStepPixels), nullptr, 0},
    {29, "InputPanelTimerMs", CFG_NUM, offsetof(NaviConfig, InputPanelTimerMs), nullptr, 0},
    {30, "Reserved30", CFG_NUM, offsetof(NaviConfig, Reserved30), nullptr, 0},
    {31, "Reserved31", CFG_TEXT, offsetof(NaviConfig, Reserved31), nullptr, 80},
    {32, "Reserved32", CFG_TEXT, offsetof(NaviConfig, Reserved32), nullptr, 80},
    {33, "CustomerText", CFG_WIDE, 0, g_CustomerText, 64},
    {34, "CustomerParamA", CFG_NUM, 0, &g_CustomerParamA, 0},
    {35, "CustomerParamB", CFG_NUM, 0, &g_CustomerParamB, 0},
    {36, "CustomerParamC", CFG_NUM, 0, &g_CustomerParamC, 0},
    {37, "Reserved37", CFG_NUM, offsetof(NaviConfig, Reserved37), nullptr, 0},
    {38, "Reserved38", CFG_NUM, offsetof(NaviConfig, Reserved38), nullptr, 0},
    {39, "FlushPenAfterTap", CFG_NUM, offsetof(NaviConfig, FlushPenAfterTap), nullptr, 0},
    {40, "ColourDepth", CFG_NUM, offsetof(NaviConfig, ColourDepth), nullptr, 0},
    {41, "KeywordInputMode", CFG_NUM, offsetof(NaviConfig, KeywordInputMode), nullptr, 0},
    {42, "LabelEngineNames", CFG_NUM, offsetof(NaviConfig, LabelEngineNames), nullptr, 0},
    {43, "SearchOptions", CFG_NUM, offsetof(NaviConfig, SearchOptions), nullptr, 0},
    {44, "SingleTapMode", CFG_NUM, offsetof(NaviConfig, SingleTapMode), nullptr, 0},
    {46, "CustomerParamD", CFG_NUM, offsetof(NaviConfig, CustomerParamD), nullptr, 0},
    {47, "CustomerParamE", CFG_NUM, offsetof(NaviConfig, CustomerParamE), nullptr, 0},
    {48, "MsgProductTitle", CFG_WIDE, 0, g_MsgProductTitle, 80},
    {49, "SwapColourFrom", CFG_U16, offsetof(NaviConfig, SwapColourFrom), nullptr, 0},
    {50, "SwapColourTo", CFG_U16, offsetof(NaviConfig, SwapColourTo), nullptr, 0},
    {51, "MapLayoutFlag", CFG_U16, offsetof(NaviConfig, MapLayoutFlag), nullptr, 0},
    {52, "LayerProfile1", CFG_TEXT, offsetof(NaviConfig, LayerProfile1), nullptr, 41},
    {53, "LayerProfile2", CFG_TEXT, offsetof(NaviConfig, LayerProfile2), nullptr, 41},
    {54, "LayerProfile3", CFG_TEXT, offsetof(NaviConfig, LayerProfile3), nullptr, 41},
    {55, "SplashDelayMs", CFG_NUM, offsetof(NaviConfig, SplashDelayMs), nullptr, 0},
    {56, "CameraAlertMode", CFG_NUM, offsetof(NaviConfig, CameraAlertMode), nullptr, 0},
    {57, "SpecialSymbolKind", CFG_NUM, offsetof(NaviConfig, SpecialSymbolKind), nullptr, 0},
    {58, "ListOption", CFG_NUM, offsetof(NaviConfig, ListOption), nullptr, 0},
    {59, "DeferSaveToHost", CFG_NUM, offsetof(NaviConfig, DeferSaveToHost), nullptr, 0},
    {60, "WindowClassName", CFG_WIDE, 0, g_WindowClassName, 40},
    {61, "WindowTitle", CFG_WIDE, 0, g_WindowTitle, 40},
    {62, "PluginIconOffsetY", CFG_NUM, offsetof(NaviConfig, PluginIconOffsetY), nullptr, 0},
    {63, "Reserved63", CFG_NUM, offsetof(NaviConfig, Reserved63), nullptr, 0},
    {64, "ExtraSurface", CFG_NUM, offsetof(NaviConfig, ExtraSurface), nullptr, 0},
    {65, "MapViewVariantOff", CFG_NUM, offsetof(NaviConfig, MapViewVariantOff), nullptr, 0},
    {66, "AutoReturnSeconds", CFG_NUM, offsetof(NaviConfig, AutoReturnSeconds), nullptr, 0},
    {67, "DefaultVolumePercent", CFG_NUM, offsetof(NaviConfig, DefaultVolumePercent), nullptr, 0},
    {68, "MinVolume", CFG_NUM, 0, &g_MinVolume, 0},
    {69, "MaxVolume", CFG_NUM, 0, &g_MaxVolume, 0},
    {70, "DefaultLayerProfile", CFG_NUM, offsetof(NaviConfig, DefaultLayerProfile), nullptr, 0},
    {71, "ShowMemoryStatus", CFG_NUM, offsetof(NaviConfig, ShowMemoryStatus), nullptr, 0},
    {72, "GestureTuning", CFG_NUM, offsetof(NaviConfig, GestureTuning), nullptr, 0},
    {73, "RedrawModeEnabled", CFG_NUM, offsetof(NaviConfig, RedrawModeEnabled), nullptr, 0},
    {74, "RepaintOption", CFG_NUM, offsetof(NaviConfig, RepaintOption), nullptr, 0},
    {75, "SymbolScaleFilter", CFG_NUM, offsetof(NaviConfig, SymbolScaleFilter), nullptr, 0},
    {76, "WindowPosition", CFG_NUM, offsetof(NaviConfig, WindowPosition), nullptr, 0},
    {77, "DemoDelay", CFG_NUM, offsetof(NaviConfig, DemoDelay), nullptr, 0},
    {78, "PromptFilter", CFG_NUM, offsetof(NaviConfig, PromptFilter), nullptr, 0},
    {79, "TtsParamA", CFG_NUM, offsetof(NaviConfig, TtsParamA), nullptr, 0},
    {80, "TtsParamB", CFG_NUM, offsetof(NaviConfig, TtsParamB), nullptr, 0},
    {81, "AddressBookCapacity", CFG_NUM, offsetof(NaviConfig, AddressBookCapacity), nullptr, 0},
    {82, "RoutePlanCapacity", CFG_NUM, offsetof(NaviConfig, RoutePlanCapacity), nullptr, 0},
    {83, "StartupNoticeOption", CFG_NUM, offsetof(NaviConfig, StartupNoticeOption), nullptr, 0},
    {84, "MapRefreshOption", CFG_NUM, offsetof(NaviConfig, MapRefreshOption), nullptr, 0},
    {85, "HostSettingsEntry", CFG_NUM, offsetof(NaviConfig, HostSettingsEntry), nullptr, 0},
    {86, "ReadChunkSize", CFG_NUM, offsetof(NaviConfig, ReadChunkSize), nullptr, 0},
    {87, "WriteChunkSize", CFG_NUM, offsetof(NaviConfig, WriteChunkSize), nullptr, 0},
    {88, "ReadChunkSizeSim", CFG_NUM, offsetof(NaviConfig, ReadChunkSizeSim), nullptr, 0},
    {89, "ReadThrottle", CFG_NUM, offsetof(NaviConfig, ReadThrottle), nullptr, 0},
    {90, "CustomerParamF", CFG_NUM, offsetof(NaviConfig, CustomerParamF), nullptr, 0},
    {91, "TrafficServiceEnabled", CFG_NUM, offsetof(NaviConfig, TrafficServiceEnabled), nullptr, 0},
    {92, "ServiceHostList", CFG_TEXT, offsetof(NaviConfig, ServiceHostList), nullptr, 128},
    {93, "MemoryMode", CFG_NUM, offsetof(NaviConfig, MemoryMode), nullptr, 0},
    {94, "FastTick", CFG_NUM, offsetof(NaviConfig, FastTick), nullptr, 0},
    {95, "LayoutVariant", CFG_NUM, offsetof(NaviConfig, LayoutVariant), nullptr, 0},
    {96, "TouchFilter", CFG_NUM, offsetof(NaviConfig, TouchFilter), nullptr, 0},
    {97, "TouchFilterParam", CFG_NUM, offsetof(NaviConfig, TouchFilterParam), nullptr, 0},
    {98, "TouchFilterParam2", CFG_NUM, offsetof(NaviConfig, TouchFilterParam2), nullptr, 0},
    {99, "IgnoreConfiguredStart", CFG_NUM, offsetof(NaviConfig, IgnoreConfiguredStart), nullptr, 0},
    {100, "VksServiceEnabled", CFG_NUM, offsetof(NaviConfig, VksServiceEnabled), nullptr, 0},
    {101, "SearchDelayMs", CFG_NUM, offsetof(NaviConfig, SearchDelayMs), nullptr, 0},
    {102, "FmEnabled", CFG_NUM, offsetof(NaviConfig, FmEnabled), nullptr, 0},
    {103, "FmPopupSeconds", CFG_NUM, offsetof(NaviConfig, FmPopupSeconds), nullptr, 0},
    {104, "FmAutoByDistrict", CFG_NUM, offsetof(NaviConfig, FmAutoByDistrict), nullptr, 0},
    {105, "TapIntervalMs", CFG_NUM, offsetof(NaviConfig, TapIntervalMs), nullptr, 0},
    {106, "InputPanelDivisor", CFG_NUM, offsetof(NaviConfig, InputPanelDivisor), nullptr, 0},
    {107, "VksServiceNumbers", CFG_TEXT, offsetof(NaviConfig, VksServiceNumbers), nullptr, 80},
    {108, "GestureScreenOption", CFG_NUM, offsetof(NaviConfig, GestureScreenOption), nullptr, 0},
    {109, "GpsStatusOption", CFG_NUM, offsetof(NaviConfig, GpsStatusOption), nullptr, 0},
    {110, "InputPanelPaintMode", CFG_NUM, offsetof(NaviConfig, InputPanelPaintMode), nullptr, 0},
    {111, "EngineeringAccessCode", CFG_TEXT, offsetof(NaviConfig, EngineeringAccessCode), nullptr,
     CONFIG_ACCESS_CODE_CHARS + 1},
    {112, "RequestTokenText", CFG_TEXT, offsetof(NaviConfig, RequestTokenText), nullptr, 14},
    {113, "RequestTokenFill", CFG_NUM, offsetof(NaviConfig, RequestTokenFill), nullptr, 0},
    {114, "ServicePhoneNumber", CFG_TEXT, offsetof(NaviConfig, ServicePhoneNumber), nullptr,
     CONFIG_SERVICE_PHONE_CHARS + 1},
};
// Worked out from the array, so a new row is counted without further change; sizeof needs the
// complete array, which is why the count is made beside it. It counts rows, not entries: indexes 0
// to 114 without 14 and 45 make 113 rows. From entry 15 on, a row's place in the table is
// therefore lower than its entry index, and the two must not be exchanged.
const int g_ConfigEntryDefCount = int(sizeof g_ConfigEntryDefs / sizeof g_ConfigEntryDefs[0]);

// Resolves a name to its entry index, and to its kind when the caller passes a place for it; kind
// may be null. Key code names are worked out from their number, the others are looked up in the
// table. A null, malformed or unknown name gives -1 and leaves *kind unwritten, so a caller must
// check the result before using the kind. "MapMemorySize", for example, gives 26 and CFG_I16.
int FindConfigEntry(const char* name, ConfigParseKind* kind) {
    if (name == nullptr) return -1;
    // The key codes have no rows, so their names are taken apart here, before the search. A name
    // with this prefix is settled in this branch and does not reach the table. "KeywordInputMode"
    // differs at the fourth character and goes on to the search.
    if (std::strncmp(name, "KeyCode", 7) == 0) {
        char* end = nullptr;
        // Parses the digits after the seven-character prefix and leaves end at the first character
        // not used, which the next test needs. A number too large for long is held at the limit of
        // the type, so the range test still rejects it.
        long i = std::strtol(name + 7, &end, 10);
        // Three kinds of bad name fail here: "KeyCode" alone, where end has not moved;
        // "KeyCode3x", where something follows the number; and a number below 0 or past the last
        // key code. Leading zeros are accepted, so "KeyCode01" means the same as "KeyCode1".
        if (end == name + 7 || *end != 0 || i < 0 || i >= CONFIG_KEY_CODE_COUNT) return -1;
        // Matches ParseConfigEntries, which narrows each key code to int16_t.
        if (kind != nullptr) *kind = CFG_I16;
        // The key codes are the last entries of the text, and this start must agree with the one
        // ParseConfigEntries uses. KeyCode0 gives the first of them, and the highest number
        // allowed gives CONFIG_ENTRY_COUNT - 1.
        return CONFIG_ENTRY_COUNT - CONFIG_KEY_CODE_COUNT + int(i);
    }
    // A plain search from the top is enough, as the names in the table are distinct and the first
    // match is the only one.
    for (int i = 0; i < g_ConfigEntryDefCount; ++i) {
        // The whole name must match, with its case: "TouchFilter" does not stop at
        // "TouchFilterParam", and "Reserved3" finds nothing although "Reserved30" exists.
        if (std::strcmp(g_ConfigEntryDefs[i].name, name) == 0) {
            // The kind says how the text is converted, which need not be the width of the field:
            // MapMemorySize is CFG_I16 but lies in a 32-bit field.
            if (kind != nullptr) *kind = g_ConfigEntryDefs[i].kind;
            // Returns the index column and not i: "GpsPortOption" is in row 14 but is entry 15,
            // and "CustomerParamD" is in row 44 but is entry 46.
            return g_ConfigEntryDefs[i].index;
        }
    }
    // 0 could not mean "not found", since it is the index of ScreenWidth.
    return -1;
}
