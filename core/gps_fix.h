// The GPS fix record and the satellite table: filled by the NMEA receiver on the main thread,
// copied whole by every later stage of positioning.
#pragma once

#include <cstddef>
#include <cstdint>

// flags bits.
constexpr uint32_t GPS_FLAG_PORT_ATTACHED = 1u << 0;
constexpr uint32_t GPS_FLAG_NO_POSITION = 1u << 3; // the last RMC said status other than 'A'
constexpr uint32_t GPS_FLAGS_SOURCE = 0x7;         // bits 0..2: a source feeds this fix

struct GpsFix {
    int32_t lon;      // 1/3,600,000 degree, negative west (map units once converted)
    int32_t lat;      // 1/3,600,000 degree, negative south
    int32_t altitude; // whole metres above mean sea level
    uint32_t utcTime; // hhmmss as a decimal number
    uint32_t speed;   // 1/3,600 knot
    uint16_t course;  // whole degrees as the receiver says, 0..360
    int16_t satellites;
    int32_t gyroSum;        // written by the positioning step only
    int32_t odometerPulses; // written by the positioning step only
    uint32_t flags;
    // The received position, kept by the conversion to map coordinates.
    int32_t wgsLon;
    int32_t wgsLat;
    int32_t wgsAltitude;
};
static_assert(sizeof(GpsFix) == 48);
static_assert(offsetof(GpsFix, utcTime) == 12);
static_assert(offsetof(GpsFix, course) == 20);
static_assert(offsetof(GpsFix, satellites) == 22);
static_assert(offsetof(GpsFix, gyroSum) == 24);
static_assert(offsetof(GpsFix, flags) == 32);
static_assert(offsetof(GpsFix, wgsLon) == 36);

// km/h of the fix's speed field.
constexpr double GPS_SPEED_TO_KMH = 0.0005144444444444444;

constexpr int SATELLITE_SLOTS = 12;

struct SatelliteEntry {
    int16_t id;
    int16_t elevation; // degrees
    int16_t azimuth;   // degrees
    int16_t signal;    // dB, 0 when not tracked
};

struct SatelliteTable {
    int16_t count; // 0..12
    SatelliteEntry entries[SATELLITE_SLOTS];
};
