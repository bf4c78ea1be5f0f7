// The stand-in's GPS port: where the NMEA bytes come from and how they are handed on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using GpsFeedFn = int32_t (*)(const uint8_t* bytes, int32_t count);

enum GpsSourceKind : int32_t {
    GPS_SOURCE_NONE = 0,
    GPS_SOURCE_REPLAY = 1, // "FILE:<path>": a recorded NMEA file, one fix a second
    GPS_SOURCE_SERIAL = 2, // "/dev/...": a serial device at the configured baud rate
    GPS_SOURCE_GPSD = 3,   // "GPSD[:port]" or "GPSD:127.0.0.1:<port>": gpsd's NMEA watch
};

struct GpsSource {
    GpsSourceKind kind = GPS_SOURCE_NONE;
    std::string path; // replay file (virtual, relative to the program folder) or device
    int32_t port = 2947;
    int32_t baud = 4800;
    // A replay hands on this many fixes and then holds (0: the whole file): a test's screen
    // then shows one known second however the machine's load moved the program meanwhile.
    int32_t replayFixes = 0;
};

// Parses a source text; GPS_SOURCE_NONE for anything unusable (a gpsd other than loopback).
GpsSource ParseGpsSource(const std::string& text, int32_t baud);
// The stand-in setting NAVI_GPS_REPLAY_FIXES (a count above 0), else 0.
int32_t ChooseReplayFixes();
// The source text: the stand-in setting NAVI_GPS_SOURCE, else COMMPORT (and BAUDRATE) of
// "GPSPORT.TXT" in the program folder, else the port name the program configured.
std::string ChooseGpsSourceText(const std::string& programFolder, const std::string& portName,
                                int32_t* baud);

// Sentences grouped by fix: a group starts at each RMC sentence after the first.
std::vector<std::string> GroupReplayFixes(const std::string& text);
// Hands bytes on one sentence a chunk ('$' to the line end, at most 255 bytes); what stands
// before a '$' and lines without one are dropped. Returns the number of sentences handed on.
int32_t FeedInChunks(const std::string& bytes, GpsFeedFn feed);

// Runs the source on a thread of the stand-in until StopGpsSource; 1 when it started.
int32_t StartGpsSource(const GpsSource& source, const std::string& programFolder, GpsFeedFn feed);
void StopGpsSource();
bool GpsSourceRunning();
// Sentences the running source has handed on since it started (each after its hand-over).
int32_t GpsSourceSentences();
