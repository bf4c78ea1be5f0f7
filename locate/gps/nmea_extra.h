// Routines of the NMEA receiver that input mode 5 (the only one the start-up sets) never
// reaches or that nothing calls yet: other satellite bookkeeping, colon and hex fields.
#pragma once

#include "core/gps_fix.h"

#include <cstdint>

// "hh:mm:ss" as the number hhmmss.
uint32_t ParseColonTime(const char* text);
// A hexadecimal number up to the first character that is not a hex digit ('.' included).
uint32_t ParseHexNumber(const char* text);
// The text before the first comma and fields 1 and 2 as hexadecimal numbers.
void ParseHexFields(const char* sentence, uint32_t* a, uint32_t* b, uint32_t* c);
// ParseGsv, except that more than 12 satellites in view empty the table.
void ParseGsvChecked(const char* text, SatelliteTable* table);
// Drops entries whose id is outside 1..32, zeroes elevations outside 0..90, azimuths outside
// 0..360 and signals outside 0..100, and closes the gaps.
void CleanSatelliteTable(SatelliteTable* table);
// Modes 3 and 6: makes the table's count agree with the fix's satellites, adding made-up
// entries or zeroing the signals of the surplus.
void MergeSatellitesWithFix(const GpsFix* fix, SatelliteTable* table);
// Mode 10: a table made up from the fix's satellites (distinct ids 1..12, elevations 0..89,
// azimuths 0..359, signals 39..48).
void SynthesizeSatelliteView();
// A value in lo..hi not among the first count of used (lo when all are taken).
int32_t RandomUniqueValue(const int32_t* used, int32_t count, int32_t lo, int32_t hi);
// Milliseconds since the start of the month of the system clock (the made-up view's seed).
uint32_t SystemTimeOfMonthMs();
// Modes 1..3: entries among the GSA ids are used (signal at least 1), the others untracked.
int32_t UpdateSatelliteUseByIds(SatelliteTable* table, const int32_t* ids);
