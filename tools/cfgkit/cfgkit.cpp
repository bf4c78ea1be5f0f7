/*
 * Holds a configuration as an in-memory image of fixed-size slots and moves it to and from a
 * scrambled file. Setters and getters look a name up with FindConfigEntry, check its kind, and
 * work on the slot at that index, where numbers are kept as decimal text too. ConfigWriterInit,
 * the sample or ConfigReadFile has to fill the ConfigWriter before setters run, and
 * ConfigWriteFile comes last. The other writers produce small plain-text files beside the
 * configuration.
 */
#include "tools/cfgkit/cfgkit.h"

#include "app/config_entries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Does no range check: ConfigSetEntryBytes tests the index before calling it.
uint8_t* EntryAt(ConfigWriter* w, int index) {
    return w->plain + size_t(index) * CONFIG_ENTRY_BYTES;
}

// Longest text an entry keeps with its terminator.
size_t TextLimit(ConfigParseKind kind, int index) {
    // These three slots hold less text than their 80 bytes allow; the rest keep up to 79, leaving
    // one byte for the terminator.
    if (index == 6) return 6;
    if (index == 8) return 4;
    if (index == 111) return CONFIG_ACCESS_CODE_CHARS;
    (void)kind;
    return CONFIG_ENTRY_BYTES - 1;
}

} // namespace

// A zeroed slot reads back as empty text, or as 0 for a number.
void ConfigWriterInit(ConfigWriter* w, int entryCount) {
    std::memset(w->plain, 0, sizeof w->plain);
    w->entryCount = entryCount;
}

int ConfigSetEntryBytes(ConfigWriter* w, int index, const void* bytes, size_t length) {
    // The negative test has to come first, because the cast to size_t would turn a negative
    // product into a huge one.
    if (index < 0 || size_t(index + 1) * CONFIG_ENTRY_BYTES > sizeof w->plain)
        return CFGKIT_UNKNOWN_NAME;
    if (length > CONFIG_ENTRY_BYTES) return CFGKIT_TOO_LONG;
    uint8_t* e = EntryAt(w, index);
    // Clearing first keeps the tail of a longer old value out: "60" written over "4800" would
    // otherwise read as 6000. A full 80 bytes are accepted here and leave the slot without a
    // terminator.
    std::memset(e, 0, CONFIG_ENTRY_BYTES);
    std::memcpy(e, bytes, length);
    return CFGKIT_OK;
}

int ConfigSetNumber(ConfigWriter* w, const char* name, int32_t value) {
    ConfigParseKind kind{};
    int index = FindConfigEntry(name, &kind);
    if (index < 0) return CFGKIT_UNKNOWN_NAME;
    // The kind only decides whether the entry is numeric; the value itself is stored whole for all
    // four kinds.
    if (kind != CFG_NUM && kind != CFG_I16 && kind != CFG_I8 && kind != CFG_U16)
        return CFGKIT_WRONG_KIND;
    // The longest int32_t text, "-2147483648", takes 11 characters and a terminator, so 16 bytes
    // suffice.
    char text[16];
    int n = std::snprintf(text, sizeof text, "%d", int(value));
    return ConfigSetEntryBytes(w, index, text, size_t(n));
}

int ConfigSetText(ConfigWriter* w, const char* name, const char* gbk) {
    ConfigParseKind kind{};
    int index = FindConfigEntry(name, &kind);
    if (index < 0) return CFGKIT_UNKNOWN_NAME;
    if (kind != CFG_TEXT && kind != CFG_WIDE && kind != CFG_RAW) return CFGKIT_WRONG_KIND;
    size_t length = gbk != nullptr ? std::strlen(gbk) : 0;
    // The limit counts bytes, not characters: 79 bytes hold at most 39 two-byte GBK characters.
    if (length > TextLimit(kind, index)) return CFGKIT_TOO_LONG;
    return ConfigSetEntryBytes(w, index, gbk, length);
}

int ConfigGetNumber(const ConfigWriter* w, const char* name, int32_t* value) {
    ConfigParseKind kind{};
    int index = FindConfigEntry(name, &kind);
    if (index < 0) return CFGKIT_UNKNOWN_NAME;
    if (kind != CFG_NUM && kind != CFG_I16 && kind != CFG_I8 && kind != CFG_U16)
        return CFGKIT_WRONG_KIND;
    // One byte more than a slot, so that strtol finds a terminator even when the text fills all 80
    // bytes.
    char text[CONFIG_ENTRY_BYTES + 1] = {};
    std::memcpy(text, w->plain + size_t(index) * CONFIG_ENTRY_BYTES, CONFIG_ENTRY_BYTES);
    *value = int32_t(std::strtol(text, nullptr, 10));
    return CFGKIT_OK;
}

int ConfigGetText(const ConfigWriter* w, const char* name, char* out, size_t capacity) {
    ConfigParseKind kind{};
    int index = FindConfigEntry(name, &kind);
    if (index < 0) return CFGKIT_UNKNOWN_NAME;
    if (kind != CFG_TEXT && kind != CFG_WIDE && kind != CFG_RAW) return CFGKIT_WRONG_KIND;
    // With no room even for the terminator, nothing can be written to out.
    if (capacity == 0) return CFGKIT_TOO_LONG;
    const uint8_t* e = w->plain + size_t(index) * CONFIG_ENTRY_BYTES;
    size_t n = 0;
    // Stops at the first of three ends: the room in out, the slot's end or a NUL. A capacity of 4
    // turns "COM2:" into "COM".
    while (n + 1 < capacity && n < CONFIG_ENTRY_BYTES && e[n] != 0) {
        out[n] = char(e[n]);
        ++n;
    }
    out[n] = 0;
    return CFGKIT_OK;
}

// Chains the bytes: each scrambled byte is the P of the next, so one changed plain byte alters the
// text after it. With seed 0x5A (90) and a key byte of 65, plain '8' (56) gives 146, then 146 ^ 65
// = 211, and the text is "5AD3". The reader undoes it as (211 ^ 65) - 90 = 56.
size_t ScrambleConfigText(const uint8_t* plain, size_t length, const uint8_t* key, uint8_t seed,
                          char* hex, size_t hexCapacity) {
    // Two characters for the seed, two for each byte and one terminator: a single plain byte needs
    // 5.
    if (hexCapacity < 2 * length + 3) return 0;
    size_t keyLen = 0;
    // The key ends at its first zero byte. An empty key makes k zero below, which also avoids a
    // modulo by zero.
    while (keyLen < CONFIG_KEY_BYTES && key[keyLen] != 0)
        ++keyLen;
    static const char digits[] = "0123456789ABCDEF";
    size_t out = 0;
    auto put = [&](int value) {
        hex[out++] = digits[(value >> 4) & 15];
        hex[out++] = digits[value & 15];
    };
    int p = seed;
    put(p);
    for (size_t i = 0; i < length; ++i) {
        int b = plain[i];
        // 0xFF would come back as 0, since the reader works modulo 255. By now hex may hold part
        // of the text, so on a 0 return its contents must not be used.
        if (b == 0xFF) return 0;
        // The reader takes ((K ^ C) - P) mod 255, adding 255 when (K ^ C) <= P.
        int x = p + b <= 255 ? p + b : p + b - 255;
        // The wrap keeps the sum within a byte: p = 211 and b = 48 give 259 - 255 = 4, and the
        // reader, seeing 4 <= 211, gets 4 + 255 - 211 = 48.
        int k = keyLen > 0 ? key[i % keyLen] : 0;
        int c = x ^ k;
        put(c);
        p = c;
    }
    hex[out] = 0;
    return out;
}

int ConfigWriteFile(const ConfigWriter* w, const char* hostPath, uint8_t seed) {
    // A smaller entryCount still writes the full standard set of slots; only the count in the
    // header is smaller. A larger one is cut to the size of the image.
    int entries = w->entryCount < CONFIG_ENTRY_COUNT ? CONFIG_ENTRY_COUNT : w->entryCount;
    size_t plainLength = size_t(entries) * CONFIG_ENTRY_BYTES;
    if (plainLength > sizeof w->plain) plainLength = sizeof w->plain;
    uint8_t key[CONFIG_KEY_BYTES];
    BuildConfigKey(key);
    std::vector<char> hex(2 * plainLength + 3);
    size_t chars = ScrambleConfigText(w->plain, plainLength, key, seed, hex.data(), hex.size());
    // Scrambling is finished before the file is opened, so an unencodable byte leaves an existing
    // file as it was.
    if (chars == 0) return CFGKIT_UNENCODABLE;
    if (chars > size_t(CONFIG_HEX_CHARS)) chars = CONFIG_HEX_CHARS;
    // The four letters are followed by the count, low byte first: 180 becomes B4 00 00 00. The
    // rest of the header stays zero.
    uint8_t header[CONFIG_HEADER_BYTES] = {'N', 'C', 'F', 'G'};
    uint32_t count = uint32_t(w->entryCount);
    for (int i = 0; i < 4; ++i)
        header[4 + i] = uint8_t(count >> (8 * i));
    FILE* f = std::fopen(hostPath, "wb");
    if (f == nullptr) return CFGKIT_IO_ERROR;
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header &&
              std::fwrite(hex.data(), 1, chars, f) == chars;
    // fclose stands first in the expression so that the file is closed after a failed write too;
    // its own result counts because buffered data may only reach the disk then.
    ok = std::fclose(f) == 0 && ok;
    return ok ? CFGKIT_OK : CFGKIT_IO_ERROR;
}

int ConfigReadFile(ConfigWriter* w, const char* hostPath) {
    FILE* f = std::fopen(hostPath, "rb");
    if (f == nullptr) return CFGKIT_IO_ERROR;
    uint8_t header[CONFIG_HEADER_BYTES] = {};
    std::vector<uint8_t> hex(CONFIG_HEX_CHARS);
    const bool whole = std::fread(header, 1, sizeof header, f) == sizeof header;
    const size_t chars = whole ? std::fread(hex.data(), 1, hex.size(), f) : 0;
    std::fclose(f);
    const uint32_t count = uint32_t(header[4]) | uint32_t(header[5]) << 8 |
                           uint32_t(header[6]) << 16 | uint32_t(header[7]) << 24;
    // All tests come before the first change to w, so a refused file leaves the caller's entries
    // alone.
    if (!whole || count == 0 || size_t(count) * CONFIG_ENTRY_BYTES > sizeof w->plain)
        return CFGKIT_IO_ERROR;
    uint8_t key[CONFIG_KEY_BYTES];
    BuildConfigKey(key);
    // Takes over the file's own count, which a later ConfigWriteFile puts into the header again.
    ConfigWriterInit(w, int(count));
    UnscrambleConfigText(hex.data(), chars, key, w->plain, sizeof w->plain);
    return CFGKIT_OK;
}

// Starts with ConfigWriterInit and so discards whatever w held; changes to single entries belong
// after this call.
void ConfigWriterSample800x480(ConfigWriter* w) {
    ConfigWriterInit(w);
    struct Number {
        const char* name;
        int32_t value;
    };
    static const Number numbers[] = {
        {"ScreenWidth", 800},
        {"ScreenHeight", 480},
        {"UnitType", 0},
        {"VolumeMode", 0},
        {"GpsBaudRate", 4800},
        {"GpsReceptionMode", 1},
        {"ClockSyncSetting", 1}, // the unit's clock follows GPS time
        {"ShowStartupProgress", 1},
        {"GestureEnabled", 1},
        {"VoiceTailPadding", 0},
        {"GpsLogMode", 0},
        {"MapMemorySize", 7},
        {"MapEdgeMargin", 40},
        {"PanStepPixels", 20},
        {"InputPanelTimerMs", 800}, // a writer's pause between strokes stays below it
        {"FlushPenAfterTap", 0},
        {"ColourDepth", 16},
        {"LabelEngineNames", 1},
        {"SearchOptions", 111},
        {"SingleTapMode", 0},
        {"SplashDelayMs", 1000},
        {"DeferSaveToHost", 0},
        {"ExtraSurface", 0},
        {"AutoReturnSeconds", 15},
        {"DefaultVolumePercent", 60},
        {"MinVolume", 0},
        {"MaxVolume", 65535}, // the host's scale, per channel (CusDLL_SetVolume takes both)
        {"DefaultLayerProfile", 2},
        {"RedrawModeEnabled", 1},
        {"WindowPosition", 0},
        {"TtsParamA", 5},
        {"TtsParamB", 32767},
        {"AddressBookCapacity", 2000},
        {"RoutePlanCapacity", 1000},
        {"StartupNoticeOption", 1},
        {"ReadChunkSize", 64},
        {"WriteChunkSize", 64},
        {"ReadChunkSizeSim", 16},
        {"ReadThrottle", 0},
        {"MemoryMode", 2},
        {"FastTick", 1},
        {"SearchDelayMs", 500},
        {"TapIntervalMs", 400},
        {"InputPanelDivisor", 1},
        // The card's partner network (NAVIPLUGIN.PXD): its car dealers replace the map's
        // symbols of that kind at the detailed scales.
        {"SpecialSymbolKind", 1922},
    };
    // Results are not looked at, so a name FindConfigEntry does not know is passed over without a
    // message. Check the spelling when adding a row.
    for (const Number& n : numbers)
        ConfigSetNumber(w, n.name, n.value);
    ConfigSetText(w, "GpsPortName", "COM2:");
    ConfigSetText(w, "WindowClassName", "NaviMainWnd");
    ConfigSetText(w, "WindowTitle", "Navi");
    ConfigSetText(w, "ServicePhoneNumber", KIT_SERVICE_PHONE);
    // The far, middle and near stages spoken: a driver hears each turn counted down.
    ConfigSetText(w, "LayerProfile1", "11111111110000011");
    ConfigSetText(w, "LayerProfile2", "11111111110110011");
    ConfigSetText(w, "LayerProfile3", "11111111111111111");
    // Keys a desktop keyboard has: Enter, Esc, the arrows, F2 menu, + and - zoom, F13, F3 map,
    // backspace, F6/F7 volume, the digits and letters, F12 search, F11 night, F4 view mode,
    // F5 mute, F1 settings (F9 is the launcher's card slot), F10 clear route, F8 quit.
    int16_t keys[CONFIG_KEY_CODE_COUNT];
    // Codes that no step below assigns are then stored as -1, not as whatever the array happened
    // to hold.
    for (int16_t& k : keys)
        k = -1;
    // Fills codes 0 to 17 by position, so a value inserted in the middle shifts the later ones;
    // the digits start at 18 whatever the length of this list.
    const int16_t head[] = {13, 27,  38,  40,  37,  39,  -1, -1,  -1,
                            -1, 113, 107, 109, 124, 114, 8,  117, 118};
    for (size_t i = 0; i < sizeof head / sizeof head[0]; ++i)
        keys[i] = head[i];
    // Codes 18 to 27 get 48 to 57, the keys 0 to 9.
    for (int i = 0; i < 10; ++i)
        keys[18 + i] = int16_t(48 + i);
    // Codes 28 to 53 get 65 to 90, the keys A to Z.
    for (int i = 0; i < 26; ++i)
        keys[28 + i] = int16_t(65 + i);
    // Function keys count up from F1 = 112, so 123 is F12 and 119 is F8.
    keys[54] = 123;
    keys[55] = 122;
    keys[56] = 115;
    keys[57] = 116;
    keys[58] = 112;
    keys[59] = 121;
    keys[60] = 119;
    for (int i = 0; i < CONFIG_KEY_CODE_COUNT; ++i) {
        std::string name = "KeyCode" + std::to_string(i);
        ConfigSetNumber(w, name.c_str(), keys[i]);
    }
}

// Stores the same host list as ConfigSetKitVks, so the two can be called in either order or
// together.
void ConfigSetKitTraffic(ConfigWriter* w) {
    ConfigSetNumber(w, "TrafficServiceEnabled", 1);
    ConfigSetText(w, "ServiceHostList", KIT_SERVICE_HOSTS);
}

// Only the token's two entries decide the result. A refused text returns before the fill is
// stored, but the service is already switched on in w by then, so w should not be written after a
// failure.
int ConfigSetKitVks(ConfigWriter* w, const char* tokenText, int32_t tokenFill) {
    ConfigSetNumber(w, "VksServiceEnabled", 1);
    ConfigSetText(w, "ServiceHostList", KIT_SERVICE_HOSTS);
    ConfigSetText(w, "VksServiceNumbers", KIT_VKS_NUMBERS);
    const int r = ConfigSetText(w, "RequestTokenText", tokenText);
    return r != CFGKIT_OK ? r : ConfigSetNumber(w, "RequestTokenFill", tokenFill);
}

void DrawKitVksKey(char text[14], int32_t* fill) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // The modulus leaves out the array's terminator and picks among 62 characters. The fill byte
    // below is 1 to 255, never 0.
    for (int i = 0; i < 13; ++i)
        text[i] = kLetters[device() % (sizeof kLetters - 1)];
    text[13] = 0;
    *fill = int32_t(1 + device() % 255);
}

int WriteSampleCardConfig(const char* cardFolder, bool portrait, bool traffic) {
    std::string folder = std::string(cardFolder) + "/NaviResFile";
    // mkdir makes one level at a time, so the card comes before its subfolder. Results are ignored
    // because the folders may exist already; a folder that could not be made shows up as
    // CFGKIT_IO_ERROR when the file is opened.
    mkdir(cardFolder, 0755);
    mkdir(folder.c_str(), 0755);
    ConfigWriter* w = new ConfigWriter;
    ConfigWriterSample800x480(w);
    // Has to follow the sample, which sets 800 x 480 itself.
    if (portrait) {
        ConfigSetNumber(w, "ScreenWidth", 480);
        ConfigSetNumber(w, "ScreenHeight", 800);
    }
    if (traffic) ConfigSetKitTraffic(w);
    // The FM transmitter's panel with the auto-tune switch and OK, closing after 8 s.
    ConfigSetNumber(w, "FmEnabled", 2);
    ConfigSetNumber(w, "FmPopupSeconds", 8);
    int r = ConfigWriteFile(w, (folder + "/NaviConfig.dll").c_str());
    delete w;
    // The support file is written only after the configuration succeeded, so r carries the first
    // failure.
    if (r == CFGKIT_OK) r = WriteSupportConfigFile(cardFolder, SAMPLE_SUPPORT_CONFIG);
    return r;
}

int WriteSupportConfigFile(const char* cardFolder, const SupportConfigValues& values) {
    std::string path = std::string(cardFolder) + "/SUPCFG.TXT";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return CFGKIT_IO_ERROR;
    // The line ends are spelled out as CR LF and binary mode keeps them so. The sample values give
    // "SID=1", "COM=COM1:", "BAU=9600" and "MOD=0".
    bool ok = std::fprintf(f, "SID=%d\r\nCOM=%s\r\nBAU=%d\r\nMOD=%d\r\n", int(values.sid),
                           values.com, int(values.bau), int(values.mod)) > 0;
    ok = std::fclose(f) == 0 && ok;
    return ok ? CFGKIT_OK : CFGKIT_IO_ERROR;
}

int WriteSchemeTextFile(const char* folder, const char* text) {
    std::string path = std::string(folder) + "/" + SCHEME_TEXT_FILE;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return CFGKIT_IO_ERROR;
    size_t n = std::strlen(text);
    // The text goes out as it is, with no terminator or line end added; an empty text makes an
    // empty file.
    bool ok = std::fwrite(text, 1, n, f) == n;
    ok = std::fclose(f) == 0 && ok;
    return ok ? CFGKIT_OK : CFGKIT_IO_ERROR;
}
