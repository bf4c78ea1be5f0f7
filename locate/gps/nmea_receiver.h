// The NMEA receiver: turns the receiver's sentences into the attached GpsFix, the satellite
// table and the GPS date, sets the GPS status word and, after every RMC sentence, runs the fix
// handler through WM_COMMAND 777.
//
// Its state is written on the main thread only. The customer library may call FeedNmeaData
// on its own thread: the chunk is then handed to the main thread as message 5025 (window
// procedure -> FeedNmeaData again) and the call returns once it was handled, or drops the
// chunk after 3,500 ms. The fix record and the status word belong to the caller of
// AttachGpsFix (EngineParams and MainSettings); the receiver keeps their addresses.
#pragma once

#include "core/gps_fix.h"

#include <cstdint>

constexpr int32_t NMEA_CHUNK_LIMIT = 255;
constexpr int32_t NMEA_CARRY_SIZE = 1024;
constexpr uint32_t NMEA_HANDOVER_TIMEOUT_MS = 3500;

extern GpsFix* g_GpsFixPtr;
extern uint16_t* g_GpsStatusPtr;
extern SatelliteTable g_GpsSatellites;
extern uint32_t g_GpsInputMode; // 5: the only mode built
extern char g_NmeaCarry[NMEA_CARRY_SIZE + 1];
extern int32_t g_NmeaCarryLength;
extern int16_t g_GsvPending;
extern int32_t g_GsaSatelliteIds[SATELLITE_SLOTS];
extern int32_t g_GsaSatelliteCount;
extern int32_t g_SatellitesWithSignal;
extern int32_t g_GpsDate[3]; // year, month, day
extern int16_t g_GpsDateKnown;

// Entry for raw receiver bytes (at most 255 are taken); any thread.
void FeedNmeaData(const uint8_t* bytes, int32_t count);
// Chunks a hand-over dropped (not taken within 3,500 ms, or the port was closing), and
// sentences dropped for a wrong checksum.
uint32_t NmeaDroppedChunks();
uint32_t NmeaBadChecksums();

// One chunk on the main thread: at most one of GGA, GSA, RMC, in that order; GSV groups go
// through the carry buffer.
void ProcessNmeaChunk(const char* text, int32_t count);
// 0 valid position; -1 status other than 'A'; -2 status 'A' without a readable position (a
// latitude, longitude or hemisphere missing, empty or odd): the fix keeps its values but for
// the no-position flag.
int32_t ParseRmc(const char* sentence, GpsFix* fix);
int32_t ParseGga(const char* sentence, GpsFix* fix);
// 0; -1 for a null sentence.
int32_t ParseGsa(const char* sentence, int32_t* ids, int32_t* count);
// Parses the GSV groups that start at text into table, each satellite of a talker once.
void ParseGsv(const char* text, SatelliteTable* table);
int32_t UpdateSatelliteUse(SatelliteTable* table, const int32_t* ids);
// 1 when the GPS date was taken from a valid RMC sentence (ddmmyy, a real calendar day).
int32_t ReadRmcDate(const char* sentence);
// Copies field index (text after the index-th comma up to the next comma, '*' or line end)
// into out; a missing or empty field reads "0".
void GetNmeaField(const char* sentence, int32_t index, char* out, int32_t capacity);
// ddmm.mmmm / dddmm.mmmm of a field in 1/3,600,000 degree (minutes truncated to 1/10,000),
// negative for 'S' / 'W'.
int32_t ParseNmeaLatitude(const char* text, char hemisphere);
int32_t ParseNmeaLongitude(const char* text, char hemisphere);
// A decimal number x 1,000 (three decimals, truncated).
uint32_t ParseNmeaDecimal(const char* text);
int32_t CountSatellitesWithSignal();
void AttachGpsFix(GpsFix* fix, uint16_t* statusWord);
void CloseGpsPort();
// "%d%02d%02d_%02d%02d%02d.log" of the local date and time; returns buffer.
char* MakeGpsLogFileName(char* buffer);

// The checksum "*hh" of a sentence: XOR of the characters between '$' and '*'.
uint8_t NmeaXorChecksum(const char* sentence);
// The hexadecimal number behind the last '*' before the line end; -1 when there is none.
int32_t NmeaStatedChecksum(const char* sentence);
// 1 when the stated checksum equals the computed one (0 without a checksum).
int32_t NmeaChecksumOk(const char* sentence);

// Restores the receiver's state as at program start (tests).
void ResetNmeaReceiver();
