// Card kit: configuration files and the scheme text. Writes what the configuration loader and
// the scheme library stand-in read, by entry name rather than by bare entry number.
#pragma once

#include "core/config.h"
#include "app/config_file.h"

#include <cstddef>
#include <cstdint>

enum CfgKitResult : int {
    CFGKIT_OK = 0,
    CFGKIT_UNKNOWN_NAME = -1,
    CFGKIT_WRONG_KIND = -2,  // a number for a text entry or the other way round
    CFGKIT_TOO_LONG = -3,    // the text does not fit its entry
    CFGKIT_UNENCODABLE = -4, // byte 0xFF cannot be scrambled
    CFGKIT_IO_ERROR = -5,
};

struct ConfigWriter {
    uint8_t plain[CONFIG_PLAIN_BYTES];
    int entryCount; // written into the header; 180 for a usable file
};

void ConfigWriterInit(ConfigWriter* w, int entryCount = CONFIG_ENTRY_COUNT);
int ConfigSetNumber(ConfigWriter* w, const char* name, int32_t value);
// GBK text for a text, wide or raw entry.
int ConfigSetText(ConfigWriter* w, const char* name, const char* gbk);
// The bare bytes of one entry (at most 80; shorter texts are zero-padded).
int ConfigSetEntryBytes(ConfigWriter* w, int index, const void* bytes, size_t length);
// What an entry holds, read back as the program reads it: a number (0 when the text is none)
// or the GBK text (NUL-terminated, cut to capacity).
int ConfigGetNumber(const ConfigWriter* w, const char* name, int32_t* value);
int ConfigGetText(const ConfigWriter* w, const char* name, char* out, size_t capacity);

// The inverse of UnscrambleConfigText: seed is the start value, written as the first pair.
// Returns the characters written (without terminator), 0 when hex is too small or a plain
// byte is 0xFF.
size_t ScrambleConfigText(const uint8_t* plain, size_t length, const uint8_t* key, uint8_t seed,
                          char* hex, size_t hexCapacity);

// The 48-byte header and the scrambled text of the first entryCount entries (at least 180).
int ConfigWriteFile(const ConfigWriter* w, const char* hostPath, uint8_t seed = 0x5A);

// The entries of a configuration file as ConfigWriteFile wrote them (CFGKIT_IO_ERROR for a
// missing, short or oversized one), to be changed and written again.
int ConfigReadFile(ConfigWriter* w, const char* hostPath);

// Values an 800 x 480 head unit has.
void ConfigWriterSample800x480(ConfigWriter* w);
// The customer-service number the sample configuration gives the about screen (no real line).
constexpr const char* KIT_SERVICE_PHONE = "400-000-0000";
// The traffic service on, asking the kit's traffic host (tools/tmckit/card_traffic.h), which the
// network library's stand-in serves from the card.
constexpr const char* KIT_SERVICE_HOSTS = "traffic.kit,vks.kit";
void ConfigSetKitTraffic(ConfigWriter* w);
// The one-key service on, asking the kit's host with four synthetic numbers (service, then the
// three SMS targets), and the request token's fixed text (at most 13 characters) and fill byte.
constexpr const char* KIT_VKS_NUMBERS = "95500100,95500201,95500202,95500203";
int ConfigSetKitVks(ConfigWriter* w, const char* tokenText, int32_t tokenFill);
// A token text and fill byte drawn at random (a card's own, handed to the service's server).
void DrawKitVksKey(char text[14], int32_t* fill);
// <card>/NaviResFile/NaviConfig.dll with the sample values (a 480 x 800 screen when portrait).
int WriteSampleCardConfig(const char* cardFolder, bool portrait = false, bool traffic = false);

// SUPCFG.TXT in the program folder: the unit's GPS port settings, four "key=value" lines.
struct SupportConfigValues {
    int32_t sid;
    const char* com;
    int32_t bau;
    int32_t mod;
};
// The values of the sample card (differing from its configuration's port, rate and mode).
constexpr SupportConfigValues SAMPLE_SUPPORT_CONFIG = {1, "COM1:", 9600, 0};
int WriteSupportConfigFile(const char* cardFolder, const SupportConfigValues& values);

// The scheme library stand-in reads its scheme text from "RiviRezidUV.txt" beside it.
constexpr const char* SCHEME_TEXT_FILE = "RiviRezidUV.txt";
int WriteSchemeTextFile(const char* folder, const char* text);
