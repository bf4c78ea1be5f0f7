/*
 * Keeps one district's points from a file in memory and swaps them when the wanted district
 * changes. A load turns the car position, map centre or search setting into a district code, finds
 * that code in the directory by binary search and decodes the district's records into a fixed
 * buffer. The shared state is g_PluginPoiLayer: its flags make the directory a one-time read, and
 * its loaded slot lets a repeated request return early. LoadPluginPoiLayer has to run first to
 * allocate the buffers and open the file; FreePluginPoiLayer puts the state back to empty.
 */
#include "params/plugin_poi_layer.h"

#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "params/params_slots.h"
#include "platform/le_bytes.h"
#include "search/district_directory.h"

PluginPoiLayer g_PluginPoiLayer = {nullptr, nullptr, nullptr, -1, 0, 0, 0};

namespace {

int32_t NoMapFollowing() {
    return 0;
}

// Decodes a name of 20 units; the last unit always ends it.
void ReadName(const uint8_t* at, char16_t* out) {
    for (int32_t i = 0; i < PLUGIN_NAME_UNITS; ++i)
        out[i] = char16_t(GetLe16(at + 2 * i));
    out[PLUGIN_NAME_UNITS - 1] = 0;
}

// Bytes 8 to 11 and 16 to 59 of the record are not decoded. The match name takes bytes 60 to 99
// and the display name 100 to 139, which ends exactly at the 140-byte record size.
void DecodeRecord(const uint8_t* b, PluginPoiRecord* r) {
    r->x = GetLeI32(b);
    r->y = GetLeI32(b + 4);
    r->kind = GetLe32(b + 12);
    ReadName(b + PLUGIN_MATCH_NAME_OFFSET, r->matchName);
    ReadName(b + PLUGIN_DISPLAY_NAME_OFFSET, r->displayName);
}

} // namespace

const ParamsSlots g_DefaultParamsSlots = {NoMapFollowing};
// Until other slots are installed, NoMapFollowing answers 0, so GetPluginDistrictCode works from
// the map centre.
ParamsSlots g_ParamsSlots = g_DefaultParamsSlots;

int32_t PluginDistrictCount(const uint8_t* directory) {
    if (directory == nullptr) return 0;
    const uint32_t n = GetLe32(directory + PLUGIN_COUNT_OFFSET);
    // The comparison is unsigned, so a count word of 0xFFFFFFFF gives 200 and not -1. The clamp
    // keeps the binary search inside the 200-entry tables.
    return n > uint32_t(PLUGIN_DISTRICT_SLOTS) ? PLUGIN_DISTRICT_SLOTS : int32_t(n);
}

int32_t GetPluginDistrictCode(int32_t mode) {
    int32_t code = -1;
    const MainSettings* s = g_MainSettings;
    if (mode == 2) {
        if (s != nullptr) code = int32_t(s->SearchDistrict);
    } else {
        // Every mode other than 2 is handled as the map position.
        int32_t x = 0, y = 0;
        const bool follows =
            g_ParamsSlots.MapFollowsVehicle != nullptr && g_ParamsSlots.MapFollowsVehicle() != 0;
        if (follows) {
            x = g_VehicleState.x;
            y = g_VehicleState.y;
        } else if (s != nullptr) {
            x = s->MapCentreX;
            y = s->MapCentreY;
        }
        if (FindDistrictAtPoint(x, y, &code) != 0) code = -1;
    }
    if (code == -1) return -1;
    const int32_t ancestor = FindDistrictAncestor(code, 1, nullptr);
    // Both -1 and 0 from the lookup count as having no ancestor; the district's own code is then
    // used.
    return ancestor != -1 && ancestor != 0 ? ancestor : code;
}

int32_t PluginPoiLoadDistrict(Stream* file, uint8_t* directory, PluginPoiRecord* records,
                              int32_t mode) {
    PluginPoiLayer& layer = g_PluginPoiLayer;
    if (file == nullptr || directory == nullptr || records == nullptr) return -1;
    const int32_t code = GetPluginDistrictCode(mode);
    // Must run before the reset below, which forgets the loaded slot. With slot 3 loaded, the code
    // compared is the one at byte 48 + 4 * 3 = 60.
    if (layer.loadedIndex >= 0 && layer.directoryValid != 0 &&
        GetLeI32(directory + PLUGIN_CODES_OFFSET + 4 * uint32_t(layer.loadedIndex)) == code)
        return 1;
    // Emptied before any step that can fail, so a failed load does not leave the previous district
    // marked as loaded. The record buffer itself is not wiped; loadedCount tells how much of it
    // counts.
    layer.loadedIndex = -1;
    layer.loadedCount = 0;
    if (layer.directoryRead == 0) {
        // Set before the result is known, so a short directory is not read again until
        // FreePluginPoiLayer clears the flag.
        layer.directoryRead = 1;
        layer.directoryValid =
            ReadBytesAt(file, 0, directory, PLUGIN_DIRECTORY_BYTES) == PLUGIN_DIRECTORY_BYTES ? 1
                                                                                              : 0;
    }
    // A cut directory is no layer: its counts and offsets cannot be trusted.
    if (layer.directoryValid == 0) return -1;
    // A directory with no districts gives high = -1, the loop is skipped and the call returns -1.
    int32_t low = 0, high = PluginDistrictCount(directory) - 1, found = -1;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        const int32_t at = GetLeI32(directory + PLUGIN_CODES_OFFSET + 4 * uint32_t(mid));
        if (at == code) {
            found = mid;
            break;
        }
        if (at < code)
            low = mid + 1;
        else
            high = mid - 1;
    }
    if (found < 0) return -1;
    layer.loadedIndex = found;
    // Counts and offsets are parallel to the codes: slot 3 has its count at byte 848 + 12 = 860
    // and its offset at 1648 + 12 = 1660.
    uint32_t count = GetLe32(directory + PLUGIN_COUNTS_OFFSET + 4 * uint32_t(found));
    if (count > uint32_t(PLUGIN_RECORD_LIMIT)) count = PLUGIN_RECORD_LIMIT;
    const uint32_t offset = GetLe32(directory + PLUGIN_OFFSETS_OFFSET + 4 * uint32_t(found));
    uint8_t raw[PLUGIN_RECORD_BYTES];
    int32_t read = 0;
    // Record by record: a district past the file's end keeps what the file holds.
    for (uint32_t i = 0; i < count; ++i) {
        // Added in 64 bits, so a large offset word cannot wrap round to a low file position before
        // the limit is checked.
        const uint64_t at = uint64_t(offset) + uint64_t(i) * PLUGIN_RECORD_BYTES;
        if (at > 0x7FFFFFFFu ||
            ReadBytesAt(file, uint32_t(at), raw, PLUGIN_RECORD_BYTES) != PLUGIN_RECORD_BYTES)
            break;
        DecodeRecord(raw, &records[read++]);
    }
    layer.loadedCount = read;
    return 0;
}

int32_t LoadPluginDistrict(int32_t mode) {
    PluginPoiLayer& layer = g_PluginPoiLayer;
    return PluginPoiLoadDistrict(layer.file, layer.directory, layer.records, mode);
}

uint8_t PluginFilterSwitch() {
    const PluginPoiLayer& layer = g_PluginPoiLayer;
    return layer.directory != nullptr && layer.directoryValid != 0 ? layer.directory[0] : 0;
}

int32_t FreePluginPoiLayer() {
    PluginPoiLayer& layer = g_PluginPoiLayer;
    if (layer.directory != nullptr) MemFree(layer.directory);
    if (layer.records != nullptr) MemFree(layer.records);
    if (layer.file != nullptr) FileClose(layer.file);
    // The slot goes back to -1 because 0 is a real slot. With the pointers null again, a second
    // call frees nothing.
    layer = {nullptr, nullptr, nullptr, -1, 0, 0, 0};
    return 0;
}

int32_t LoadPluginPoiLayer() {
    if (g_NaviConfig.SpecialSymbolKind < 1 && g_NaviConfig.SpecialPoiKind < 1) return 0;
    FreePluginPoiLayer();
    PluginPoiLayer& layer = g_PluginPoiLayer;
    layer.directory = static_cast<uint8_t*>(MemAlloc(PLUGIN_DIRECTORY_BYTES));
    layer.records = static_cast<PluginPoiRecord*>(
        MemAlloc(uint32_t(sizeof(PluginPoiRecord)) * PLUGIN_RECORD_LIMIT));
    if (layer.directory == nullptr || layer.records == nullptr) {
        FreePluginPoiLayer();
        return 0;
    }
    std::memset(layer.directory, 0, PLUGIN_DIRECTORY_BYTES);
    std::memset(layer.records, 0, sizeof(PluginPoiRecord) * PLUGIN_RECORD_LIMIT);
    layer.loadedIndex = -1;
    const NavContext* nav = GetNavContext();
    char path[260];
    std::snprintf(path, sizeof path, "%s%s%s", nav != nullptr ? nav->programFolder : "", "\\",
                  PLUGIN_POI_FILE);
    layer.file = FileOpen(path, "rb");
    // The result is ignored: without a file or a matching district the layer just stays empty, and
    // start-up still gets 0.
    LoadPluginDistrict(1);
    return 0;
}
