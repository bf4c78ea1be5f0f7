/*
 * Keeps small records as raw bytes with little-endian fields and looks up FM stations by district
 * in a file. LoadUpdateInfo has to run before a date is set, because it replaces the whole of
 * g_UpdateInfo; a new first date is then written at once. The FM choices load themselves on first
 * use and are saved with each addition. Station lookups share one static result buffer behind a
 * one-entry cache.
 */
#include "params/updateinfo.h"

#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "params/paramfile.h"
#include "platform/le_bytes.h"
#include "platform/osadapt.h"
#include "core/frame_state.h"
#include "mapdb/map_instance.h"

#include <cstdio>
#include <cstring>

uint8_t g_UpdateInfo[UPDATE_INFO_SIZE];
int32_t g_FmSelectionsLoaded = 0;

namespace {

// Byte offsets in g_UpdateInfo: the title takes 24 to 55, the date's eight words 64 to 79 and the
// map info 80 to 95.
constexpr uint32_t kFirstDate = 64;
constexpr uint32_t kMapInfo = 80;
constexpr uint32_t kMapInfoBytes = 16;

// The count is at byte 64 and the 8-byte pairs start at 68, so 50 pairs end at 68 + 400 = 468,
// exactly FM_SELECTIONS_SIZE.
uint8_t s_FmSelections[FM_SELECTIONS_SIZE];
uint8_t s_FmStations[FM_STATION_BUFFER_SIZE];

struct FmStationCache {
    uint32_t district; // 0xFFFFFFFF: nothing asked yet
    const uint8_t* result;
};
FmStationCache s_FmCache = {0xFFFFFFFFu, nullptr};

// Files of the data root (the program folder until the start-up has set it).
int32_t DataRootFile(const char* name, char* out, uint32_t size) {
    const char* root = g_DataRootPath;
    if (root[0] == 0) {
        NavContext* nav = GetNavContext();
        root = nav != nullptr ? nav->programFolder : "";
    }
    int n = std::snprintf(out, size, "%s\\%s", root, name);
    // snprintf returns the length it wanted, so a cut path is refused: with 300 bytes of room, 299
    // characters pass and 300 fail.
    return n > 0 && uint32_t(n) < size ? 1 : 0;
}

Stream* OpenDataRootRead(const char* name) {
    char path[300];
    return DataRootFile(name, path, sizeof path) ? FileOpen(path, "rb") : nullptr;
}

void CurrentMapInfo(uint8_t out[kMapInfoBytes]) {
    std::memset(out, 0, kMapInfoBytes);
    const char* info = nullptr;
    if (GetMapDataInfo(&info) == 0 && info != nullptr) std::memcpy(out, info, kMapInfoBytes);
}

int32_t SelectionCount() {
    int32_t count = int32_t(GetLe32(s_FmSelections + 64));
    return count < 0 ? 0 : count > FM_SELECTIONS_CAPACITY ? FM_SELECTIONS_CAPACITY : count;
}

uint8_t* Pair(int32_t i) {
    return s_FmSelections + 68 + 8 * i;
}

} // namespace

// ---- Update record ----

int32_t SaveUpdateInfo() {
    SealCheckedRecord(g_UpdateInfo, UPDATE_INFO_SIZE);
    char path[300];
    if (!DataRootFile("NaviUpdateInfo.pxd", path, sizeof path)) return 0;
    return ReplaceParamFileBytes(path, g_UpdateInfo, UPDATE_INFO_SIZE);
}

int32_t InitUpdateInfo() {
    CurrentMapInfo(g_UpdateInfo + kMapInfo);
    char* title = reinterpret_cast<char*>(g_UpdateInfo + 24);
    std::memset(title, 0, 32);
    std::strncpy(title, UPDATE_INFO_TITLE, 31);
    return SaveUpdateInfo();
}

void LoadUpdateInfo() {
    char path[300];
    // A save cut short by a crash leaves its copy behind; the file itself is whole.
    if (DataRootFile("NaviUpdateInfo.pxd.new", path, sizeof path)) DeleteFileNarrow(path);
    Stream* stream = OpenDataRootRead("NaviUpdateInfo.pxd");
    int32_t valid = 0;
    if (stream != nullptr) {
        valid = ReadCheckedRecord(stream, g_UpdateInfo, UPDATE_INFO_SIZE);
        FileClose(stream);
    } else {
        std::memset(g_UpdateInfo, 0, sizeof g_UpdateInfo);
    }
    if (!valid) {
        // A record that failed its check may have left bytes behind; they must go before
        // InitUpdateInfo, which sets only the title and the map info.
        std::memset(g_UpdateInfo, 0, sizeof g_UpdateInfo);
        InitUpdateInfo();
        return;
    }
    uint8_t current[kMapInfoBytes];
    CurrentMapInfo(current);
    if (std::memcmp(current, g_UpdateInfo + kMapInfo, kMapInfoBytes) != 0) {
        // New map data: the reminder starts again with the next GPS date.
        InitUpdateInfo();
        // Year 0 is what lets SetUpdateInfoDate set a new reminder; 0xFFFF or a year from 2002 on
        // would hold it back.
        if (g_MainSettings != nullptr) g_MainSettings->UpdateNoticeDate.year = 0;
    }
}

int32_t UpdateInfoFirstGpsDate(DateTimeRecord* out) {
    for (int i = 0; i < 8; ++i)
        reinterpret_cast<uint16_t*>(out)[i] = GetLe16(g_UpdateInfo + kFirstDate + 2 * i);
    return out->year >= 2002 ? 1 : 0;
}

void SetUpdateInfoDate(const DateTimeRecord* date) {
    if (date == nullptr || date->year < 2002) return;
    DateTimeRecord first;
    // The first date is written only while none is stored; the reminder below is decided
    // separately, by its own year.
    if (!UpdateInfoFirstGpsDate(&first)) {
        const uint16_t* words = reinterpret_cast<const uint16_t*>(date);
        for (int i = 0; i < 8; ++i)
            PutLe16(g_UpdateInfo + kFirstDate + 2 * i, words[i]);
        SaveUpdateInfo();
    }
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    if (s->UpdateNoticeDate.year == 0xFFFF || s->UpdateNoticeDate.year >= 2002) return;
    // A GPS date of 17 May 2024 sets 17 May 2025. Only the settings in memory change; they are not
    // saved here.
    s->UpdateNoticeDate.year = uint16_t(date->year + 1);
    s->UpdateNoticeDate.month = int8_t(date->month);
    s->UpdateNoticeDate.day = int8_t(date->day);
}

void SetUpdateInfoDate(const PackedDate* date) {
    if (date == nullptr) return;
    DateTimeRecord record = {};
    record.year = date->year;
    record.month = uint16_t(date->month);
    record.day = uint16_t(date->day);
    SetUpdateInfoDate(&record);
}

// ---- Backup tip ----

int32_t ReadBackupTip(uint8_t* buffer) {
    Stream* stream = OpenDataRootRead("NaviBackupTip.pxd");
    if (stream == nullptr) {
        std::memset(buffer, 0, BACKUP_TIP_SIZE);
        return 0;
    }
    int32_t valid = ReadCheckedRecord(stream, buffer, BACKUP_TIP_SIZE);
    FileClose(stream);
    return valid;
}

// ---- FM stations ----

const uint8_t* ReadFmStation(uint32_t districtCode) {
    // Binary search in the file itself, one 12-byte index entry a step, so the index must ascend
    // by district code. The result points into s_FmStations and holds only until a later lookup
    // refills it.
    Stream* stream = OpenDataRootRead("RARUDI.PXD");
    if (stream == nullptr) return nullptr;
    const int32_t length = ParamFileLength(stream);
    uint8_t head[FM_FILE_HEADER_SIZE];
    const uint8_t* result = nullptr;
    if (length >= int32_t(FM_FILE_HEADER_SIZE) && ReadParamAt(stream, 0, head, sizeof head)) {
        uint32_t indexOffset = GetLe32(head + 52);
        int32_t last = GetLeI32(head + 56);
        // The index is searched only as far as the file holds it.
        uint64_t held = indexOffset <= uint32_t(length)
                            ? (uint64_t(length) - indexOffset) / FM_INDEX_ENTRY_SIZE
                            : 0;
        // The header gives the last index, not a count. In a file of 1,260 bytes with the index at
        // 1,200, five entries are held and last is cut to 4; with none held it becomes -1 and the
        // loop does not run.
        if (last >= 0 && uint64_t(last) >= held) last = int32_t(held) - 1;
        int32_t low = 0;
        int32_t high = last;
        while (low <= high) {
            int32_t middle = low + (high - low) / 2;
            uint8_t entry[FM_INDEX_ENTRY_SIZE];
            if (!ReadParamAt(stream, indexOffset + uint32_t(middle) * FM_INDEX_ENTRY_SIZE, entry,
                             sizeof entry))
                break;
            uint32_t code = GetLe32(entry);
            if (code == districtCode) {
                uint32_t count = GetLe32(entry + 4);
                uint32_t n = count < 2 ? count : 2;
                // A district listed without stations has none to offer.
                if (n == 0) break;
                // Clearing the room for both records keeps a previous district's second station
                // from showing up behind a single one.
                std::memset(s_FmStations, 0, sizeof s_FmStations);
                if (ReadParamAt(stream, GetLe32(entry + 8), s_FmStations,
                                n * FM_STATION_RECORD_SIZE))
                    result = s_FmStations;
                break;
            }
            if (code < districtCode)
                low = middle + 1;
            else
                high = middle - 1;
        }
    }
    FileClose(stream);
    return result;
}

const uint8_t* GetFmFrequency(uint32_t districtCode) {
    // A null result is cached too, so an absent file or district is not tried again until another
    // district is asked for or the cache is forgotten.
    if (s_FmCache.district == districtCode) return s_FmCache.result;
    s_FmCache.result = ReadFmStation(districtCode);
    s_FmCache.district = districtCode;
    return s_FmCache.result;
}

void ForgetFmStationCache() {
    s_FmCache = {0xFFFFFFFFu, nullptr};
}

// ---- FM choices ----

void ResetFmSelections() {
    std::memset(s_FmSelections, 0, sizeof s_FmSelections);
    InitCheckedRecordHeader(s_FmSelections);
}

void LoadFmSelections() {
    // Set even when the file is missing or bad: the empty record then counts as loaded and may be
    // saved.
    g_FmSelectionsLoaded = 1;
    Stream* stream = OpenParamFileRead("fmselections.pxd");
    int32_t valid = 0;
    if (stream != nullptr) {
        valid = ReadCheckedRecord(stream, s_FmSelections, FM_SELECTIONS_SIZE);
        FileClose(stream);
    }
    if (!valid) ResetFmSelections();
}

int32_t SaveFmSelections() {
    // Before the load the buffer does not hold the user's choices, and writing it would replace
    // them.
    if (!g_FmSelectionsLoaded) return 0;
    SealCheckedRecord(s_FmSelections, FM_SELECTIONS_SIZE);
    char path[260];
    if (!BuildParamPath("fmselections.pxd", path, sizeof path)) return 0;
    return ReplaceParamFileBytes(path, s_FmSelections, FM_SELECTIONS_SIZE);
}

int32_t FmSelectionCount() {
    if (!g_FmSelectionsLoaded) LoadFmSelections();
    return SelectionCount();
}

const uint8_t* FindFmSelection(uint32_t districtCode) {
    if (!g_FmSelectionsLoaded) LoadFmSelections();
    int32_t count = SelectionCount();
    for (int32_t i = 0; i < count; ++i)
        if (GetLe32(Pair(i)) == districtCode) return Pair(i);
    return nullptr;
}

uint32_t GetFmSelection(uint32_t districtCode) {
    const uint8_t* pair = FindFmSelection(districtCode);
    return pair != nullptr ? GetLe32(pair + 4) : 0;
}

int32_t AddFmSelection(uint32_t districtCode, uint32_t frequency) {
    // The lookup must come first: it loads the record if needed, and both the count and the save
    // depend on that.
    const uint8_t* found = FindFmSelection(districtCode);
    int32_t count = SelectionCount();
    // The pairs before the district (or all, with the last dropping out at 50) move down.
    int32_t moved = found != nullptr ? int32_t((found - Pair(0)) / 8) : count;
    if (found == nullptr && count < FM_SELECTIONS_CAPACITY) ++count;
    if (moved >= FM_SELECTIONS_CAPACITY) moved = FM_SELECTIONS_CAPACITY - 1;
    // Newest first: with A, B, C stored, choosing C again moves A and B down over the old C and
    // gives C, A, B, the count still 3.
    std::memmove(Pair(1), Pair(0), size_t(moved) * 8);
    PutLe32(Pair(0), districtCode);
    PutLe32(Pair(0) + 4, frequency);
    PutLe32(s_FmSelections + 64, uint32_t(count));
    return SaveFmSelections();
}
