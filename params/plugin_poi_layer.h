// The plug-in POI layer: NAVIPLUGIN.PXD in the program folder adds a partner's named points per
// district. Its 2,448-byte directory (a filter switch, a district count, the district codes in
// ascending order, each district's record count and file offset) is read once; one district's
// points (140-byte records: position, kind, a match name and a display name) are kept at a time
// and reloaded when the district at the map or the search district changes. The map's overlay
// draws them and two POI searches keep only results named after one of them. Main thread.
#pragma once

#include <cstdint>

#include "platform/fileio.h"

constexpr const char* PLUGIN_POI_FILE = "NAVIPLUGIN.PXD";
constexpr int32_t PLUGIN_DISTRICT_SLOTS = 200;
constexpr uint32_t PLUGIN_DIRECTORY_BYTES = 2448;
constexpr uint32_t PLUGIN_COUNT_OFFSET = 44;
constexpr uint32_t PLUGIN_CODES_OFFSET = 48;
constexpr uint32_t PLUGIN_COUNTS_OFFSET = 848;
constexpr uint32_t PLUGIN_OFFSETS_OFFSET = 1648;
constexpr uint32_t PLUGIN_RECORD_BYTES = 140;
constexpr int32_t PLUGIN_RECORD_LIMIT = 200;
constexpr int32_t PLUGIN_NAME_UNITS = 20; // terminator included
constexpr uint32_t PLUGIN_MATCH_NAME_OFFSET = 60;
constexpr uint32_t PLUGIN_DISPLAY_NAME_OFFSET = 100;

// One point as read from its record; both names end within their 20 units.
struct PluginPoiRecord {
    int32_t x, y;
    uint32_t kind;
    char16_t matchName[PLUGIN_NAME_UNITS];
    char16_t displayName[PLUGIN_NAME_UNITS];
};

struct PluginPoiLayer {
    Stream* file;             // null: no layer
    uint8_t* directory;       // PLUGIN_DIRECTORY_BYTES
    PluginPoiRecord* records; // PLUGIN_RECORD_LIMIT
    int32_t loadedIndex;      // the directory slot loaded, -1 none
    int32_t loadedCount;      // records actually read for it
    int32_t directoryRead;    // 1 once the directory was read (whole or not)
    int32_t directoryValid;   // 1 when the whole directory was there
};
extern PluginPoiLayer g_PluginPoiLayer;

// The layer at start-up, only when the configuration names a special symbol or POI kind: the
// buffers, the file and the district of the map position. 0.
int32_t LoadPluginPoiLayer();
// Frees the buffers and closes the file. 0.
int32_t FreePluginPoiLayer();
// Mode 1: the district at the car (while the map follows it) or at the map centre; mode 2: the
// search district. Its level-1 ancestor when it has one, else the district itself (-1 none).
int32_t GetPluginDistrictCode(int32_t mode);
// -1 no file or buffer, or the district is not in the directory; 1 that district is already
// loaded; 0 loaded now (its records, at most 200, as many as the file holds).
int32_t PluginPoiLoadDistrict(Stream* file, uint8_t* directory, PluginPoiRecord* records,
                              int32_t mode);
// The same on the layer's own file and buffers.
int32_t LoadPluginDistrict(int32_t mode);
// The directory's filter switch (0 when no directory was read).
uint8_t PluginFilterSwitch();
// The directory's district count, clamped to the 200 slots (0 without a whole directory).
int32_t PluginDistrictCount(const uint8_t* directory);
