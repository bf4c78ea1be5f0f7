/*
 * Parses colon and hexadecimal fields, and reshapes satellite tables: cleans one, fits it to a
 * fix's count or id list, or makes one up. Fields come through GetNmeaField, which gives "0" for
 * an empty or absent one, so those read as zero. Made-up values draw on one generator whose state,
 * s_RandomState, is shared here and is reseeded only by SynthesizeSatelliteView.
 */
#include "locate/gps/nmea_extra.h"

#include "locate/gps/nmea_receiver.h"
#include "port/win_time.h"

#include <cstdlib>
#include <cstring>

namespace {

int32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

uint32_t s_RandomState = 1;

int32_t NextRandom() {
    s_RandomState = s_RandomState * 1103515245u + 12345u;
    // Takes bits 16..30, giving 0..32767, because the low bits of such a generator repeat after
    // short periods.
    return int32_t((s_RandomState >> 16) & 0x7FFF);
}

} // namespace

uint32_t ParseColonTime(const char* text) {
    uint32_t parts[3] = {};
    int32_t part = 0;
    // Stops at a third colon or any other character, and absent parts stay 0: "12:34" gives
    // 123400.
    for (const char* p = text; *p != 0 && part < 3; ++p) {
        if (*p == ':')
            ++part;
        else if (*p >= '0' && *p <= '9')
            parts[part] = parts[part] * 10 + uint32_t(*p - '0');
        else
            break;
    }
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

uint32_t ParseHexNumber(const char* text) {
    uint32_t value = 0;
    // The terminating NUL is no hex digit and ends the loop. Beyond eight digits only the last
    // eight count, as the value wraps at 32 bits.
    for (const char* p = text; HexDigit(*p) >= 0; ++p)
        value = value * 16 + uint32_t(HexDigit(*p));
    return value;
}

void ParseHexFields(const char* sentence, uint32_t* a, uint32_t* b, uint32_t* c) {
    char field[50];
    // Field 0 still has its leading '$', which would end the hex reading at once, so it is stepped
    // over.
    GetNmeaField(sentence, 0, field, sizeof field);
    *a = ParseHexNumber(field[0] == '$' ? field + 1 : field);
    GetNmeaField(sentence, 1, field, sizeof field);
    *b = ParseHexNumber(field);
    GetNmeaField(sentence, 2, field, sizeof field);
    *c = ParseHexNumber(field);
}

void ParseGsvChecked(const char* text, SatelliteTable* table) {
    char field[150];
    GetNmeaField(text, 3, field, sizeof field);
    if (std::atoi(field) > SATELLITE_SLOTS) {
        std::memset(table, 0, sizeof *table);
        return;
    }
    ParseGsv(text, table);
}

void CleanSatelliteTable(SatelliteTable* table) {
    int32_t kept = 0;
    int32_t count = table->count < SATELLITE_SLOTS ? table->count : SATELLITE_SLOTS;
    for (int32_t i = 0; i < count; ++i) {
        SatelliteEntry e = table->entries[i];
        if (e.id < 1 || e.id > 32) continue;
        if (e.elevation < 0 || e.elevation > 90) e.elevation = 0;
        if (e.azimuth < 0 || e.azimuth > 360) e.azimuth = 0;
        if (e.signal < 0 || e.signal > 100) e.signal = 0;
        // kept never exceeds i, so packing in place cannot overwrite an entry that is still to be
        // read.
        table->entries[kept++] = e;
    }
    for (int32_t i = kept; i < SATELLITE_SLOTS; ++i)
        table->entries[i] = SatelliteEntry{};
    table->count = int16_t(kept);
}

void MergeSatellitesWithFix(const GpsFix* fix, SatelliteTable* table) {
    int32_t wanted = fix->satellites < 0 ? 0 : fix->satellites;
    if (wanted > SATELLITE_SLOTS) wanted = SATELLITE_SLOTS;
    int32_t withSignal = 0;
    for (int32_t i = 0; i < table->count; ++i) {
        SatelliteEntry& e = table->entries[i];
        if (e.signal <= 0) continue;
        // Table order decides, not strength: with six heard and four used, the last two with a
        // signal lose it.
        if (withSignal < wanted)
            ++withSignal;
        else
            e.signal = 0; // more heard than the fix uses
    }
    // Fewer heard than used: made-up entries at the end, with ids not in the table yet.
    while (withSignal < wanted && table->count < SATELLITE_SLOTS) {
        // Built again on each round so that the id just added is not drawn twice. At most 11 of
        // the 32 ids are taken here, so a free one is found.
        int32_t used[SATELLITE_SLOTS];
        for (int32_t i = 0; i < table->count; ++i)
            used[i] = table->entries[i].id;
        SatelliteEntry& e = table->entries[table->count];
        e.id = int16_t(RandomUniqueValue(used, table->count, 1, 32));
        e.elevation = 45;
        e.azimuth = int16_t((table->count * 30) % 360);
        e.signal = 40;
        ++table->count;
        ++withSignal;
    }
}

int32_t RandomUniqueValue(const int32_t* used, int32_t count, int32_t lo, int32_t hi) {
    int32_t span = hi - lo + 1;
    if (span <= 0) return lo;
    int32_t start = NextRandom() % span;
    // Walks in a circle from a random start, which ends after span steps even when every value is
    // taken: in 1..12 with start 11 it tries 12, then 1.
    for (int32_t k = 0; k < span; ++k) {
        int32_t v = lo + (start + k) % span;
        bool taken = false;
        for (int32_t i = 0; i < count && !taken; ++i)
            taken = used[i] == v;
        if (!taken) return v;
    }
    return lo;
}

uint32_t SystemTimeOfMonthMs() {
    win::SYSTEMTIME st;
    win::GetSystemTime(&st);
    // The 2nd at 01:00 is 25 hours, 90,000,000 ms. A full 31 days is 2,678,400,000, which fits in
    // 32 bits only unsigned.
    return ((uint32_t(st.wDay - 1) * 24 + st.wHour) * 60 + st.wMinute) * 60000u +
           st.wSecond * 1000u + st.wMilliseconds;
}

void SynthesizeSatelliteView() {
    if (g_GpsFixPtr == nullptr) return;
    s_RandomState = SystemTimeOfMonthMs();
    int32_t n = g_GpsFixPtr->satellites;
    if (n < 0) n = 0;
    if (n > SATELLITE_SLOTS) n = SATELLITE_SLOTS;
    int32_t ids[SATELLITE_SLOTS];
    std::memset(&g_GpsSatellites, 0, sizeof g_GpsSatellites);
    for (int32_t i = 0; i < n; ++i) {
        // Only the first i ids are filled yet, so i is passed as the count.
        ids[i] = RandomUniqueValue(ids, i, 1, 12);
        SatelliteEntry& e = g_GpsSatellites.entries[i];
        e.id = int16_t(ids[i]);
        e.elevation = int16_t(NextRandom() % 90);
        e.azimuth = int16_t(NextRandom() % 360);
        e.signal = int16_t(39 + NextRandom() % 10);
    }
    g_GpsSatellites.count = int16_t(n);
}

int32_t UpdateSatelliteUseByIds(SatelliteTable* table, const int32_t* ids) {
    int32_t used = 0;
    for (int32_t i = 0; i < table->count && i < SATELLITE_SLOTS; ++i) {
        SatelliteEntry& e = table->entries[i];
        bool inFix = false;
        // Unused id slots hold 0; the test for more than 0 keeps an entry with id 0 from matching
        // them.
        for (int32_t k = 0; k < SATELLITE_SLOTS && !inFix; ++k)
            inFix = ids[k] > 0 && ids[k] == e.id;
        if (inFix) {
            // A satellite in the fix may report no strength; 1 makes CountSatellitesWithSignal
            // count it too.
            if (e.signal < 1) e.signal = 1;
            ++used;
        } else {
            e.signal = 0;
        }
    }
    g_SatellitesWithSignal = used;
    return 0;
}
