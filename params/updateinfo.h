// The update record (NaviUpdateInfo.pxd: the first GPS date seen with the current map data, from
// which the yearly update reminder is set), the backup tip the start-up notice reads, the FM
// station table per district (RARUDI.PXD) and the user's FM choices (fmselections.pxd).
#pragma once

#include "params/dates.h"

#include <cstdint>

constexpr uint32_t UPDATE_INFO_SIZE = 192;
constexpr uint32_t BACKUP_TIP_SIZE = 292;
constexpr uint32_t FM_STATION_RECORD_SIZE = 172;
constexpr uint32_t FM_STATION_BUFFER_SIZE = 2 * FM_STATION_RECORD_SIZE;
constexpr uint32_t FM_FILE_HEADER_SIZE = 60;
constexpr uint32_t FM_INDEX_ENTRY_SIZE = 12;
constexpr uint32_t FM_SELECTIONS_SIZE = 468;
constexpr int32_t FM_SELECTIONS_CAPACITY = 50;
constexpr const char* UPDATE_INFO_TITLE = "NaviUpdateInfo.pxd";

extern uint8_t g_UpdateInfo[UPDATE_INFO_SIZE];
extern int32_t g_FmSelectionsLoaded;

void LoadUpdateInfo();
int32_t InitUpdateInfo();
// 1 when the file is in place.
int32_t SaveUpdateInfo();
// A GPS date (eight u16): kept as the first date once, and the reminder set a year after it.
void SetUpdateInfoDate(const DateTimeRecord* date);
// The same from a GPS day (time of day 0).
void SetUpdateInfoDate(const PackedDate* date);
// The stored first GPS date; 1 when it is from 2002 on.
int32_t UpdateInfoFirstGpsDate(DateTimeRecord* out);

// 1 when NaviBackupTip.pxd is a valid self-checking record (read into buffer, 292 bytes).
int32_t ReadBackupTip(uint8_t* buffer);

// At most two station records of the district (344 bytes), or null.
const uint8_t* ReadFmStation(uint32_t districtCode);
// ReadFmStation with a one-entry cache.
const uint8_t* GetFmFrequency(uint32_t districtCode);
void ForgetFmStationCache();

uint32_t GetFmSelection(uint32_t districtCode);
int32_t AddFmSelection(uint32_t districtCode, uint32_t frequency);
// The district's {code, frequency} pair in the record, or null.
const uint8_t* FindFmSelection(uint32_t districtCode);
void LoadFmSelections();
int32_t SaveFmSelections();
void ResetFmSelections();
int32_t FmSelectionCount();
