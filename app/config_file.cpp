// Finding, reading and unscrambling the configuration file.
#include "app/config.h"
#include "platform/le_bytes.h"
#include "app/config_file.h"
#include "hmi/keybind.h"
#include "app/scheme_library.h"
#include "platform/fileio.h"
#include "platform/osadapt.h"
#include "platform/textenc.h"
#include "hmi/resource_file.h"
#include "port/win_display.h"
#include "port/win_window.h"

#include <cstdio>
#include <cstring>

// The key of the configuration text. BuildConfigKey copies CONFIG_KEY_TEXT into a 20-byte
// zero-filled buffer and ANDs every byte with CONFIG_KEY_MASK; the result is used as a
// zero-terminated text, cyclically from its first byte. The kit that writes configuration
// files (tools/cfgkit) calls the same function, so both sides always agree.
//   CONFIG_KEY_TEXT = "Tq8vRk3mWz6hYp2L"   CONFIG_KEY_MASK = 0xDF
// The mask clears bit 5 (lower case becomes upper case, digits move below 0x20); no byte of
// the text becomes 0, so the key is 16 bytes long.
namespace {
constexpr char CONFIG_KEY_TEXT[] = "Tq8vRk3mWz6hYp2L";
constexpr uint8_t CONFIG_KEY_MASK = 0xDF;

constexpr bool KeyHasNoZero() {
    for (size_t i = 0; i + 1 < sizeof CONFIG_KEY_TEXT; ++i)
        if ((uint8_t(CONFIG_KEY_TEXT[i]) & CONFIG_KEY_MASK) == 0) return false;
    return true;
}
static_assert(sizeof CONFIG_KEY_TEXT - 1 <= CONFIG_KEY_BYTES && KeyHasNoZero());

uint8_t g_HexText[CONFIG_HEX_CHARS + 1];
uint8_t g_PlainText[CONFIG_PLAIN_BYTES];

int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

void BuildConfigKey(uint8_t key[CONFIG_KEY_BYTES]) {
    std::memset(key, 0, CONFIG_KEY_BYTES);
    for (size_t i = 0; i + 1 < sizeof CONFIG_KEY_TEXT; ++i)
        key[i] = uint8_t(CONFIG_KEY_TEXT[i]) & CONFIG_KEY_MASK;
}

int ParseHexPair(const uint8_t* text, size_t available) {
    // Leading hexadecimal digits of the pair, as a base-16 parse would take them.
    int value = 0;
    for (size_t i = 0; i < 2 && i < available; ++i) {
        int d = HexDigit(text[i]);
        if (d < 0) break;
        value = value * 16 + d;
    }
    return value;
}

size_t UnscrambleConfigText(const uint8_t* hex, size_t hexChars, const uint8_t* key, uint8_t* plain,
                            size_t plainCapacity) {
    std::memset(plain, 0, plainCapacity);
    size_t keyLen = 0;
    while (keyLen < CONFIG_KEY_BYTES && key[keyLen] != 0)
        ++keyLen;
    // The text ends at its first zero byte (a short file leaves the rest zero).
    size_t len = 0;
    while (len < hexChars && hex[len] != 0)
        ++len;
    if (len < 2) return 0;
    int p = ParseHexPair(hex, len);
    size_t out = 0;
    size_t k = 0;
    for (size_t at = 2; at + 2 <= len && out < plainCapacity; at += 2) {
        int c = ParseHexPair(hex + at, 2);
        int x = (keyLen > 0 ? key[k] : 0) ^ c;
        int v = x - p;
        if (x <= p) v += 255;
        plain[out++] = uint8_t(v % 255);
        p = c;
        if (keyLen > 0) k = (k + 1) % keyLen;
    }
    return out;
}

void GetSchemeConfigPaths(char* configPath, size_t configCap, char* path3d, size_t cap3d) {
    configPath[0] = 0;
    path3d[0] = 0;
    char16_t wide[SCHEME_TEXT_UNITS];
    int found = 0;
    CallSchemeLibrary(wide, 80, &found);
    // A text that could reach outside the program folder counts as no scheme at all.
    if (!found || !IsSchemeTextSafe(wide)) return;
    char scheme[SCHEME_TEXT_UNITS * 2 + 1];
    UnicodeToGbk(wide, scheme);
    const char* dir = GetProgramDir();
    std::snprintf(configPath, configCap, "%s\\%s%s%s", dir, "CFG", scheme, ".dll");
    std::snprintf(path3d, cap3d, "%s\\%s%s%s", dir, "3DCFG", scheme, ".dll");
}

int ReadConfigStream(Stream* f, const uint8_t** plainText) {
    if (plainText != nullptr) *plainText = g_PlainText;
    uint8_t header[CONFIG_HEADER_BYTES] = {};
    if (ThrottledRead(header, 1, CONFIG_HEADER_BYTES, f) != CONFIG_HEADER_BYTES) return 0;
    uint32_t count = GetLe32(header + 4);
    if (count > CONFIG_MAX_ENTRY_COUNT) return 0;
    std::memset(g_HexText, 0, sizeof g_HexText);
    uint32_t got = ThrottledRead(g_HexText, 1, CONFIG_HEX_CHARS, f);
    uint8_t key[CONFIG_KEY_BYTES];
    BuildConfigKey(key);
    UnscrambleConfigText(g_HexText, got, key, g_PlainText, sizeof g_PlainText);
    return int(count);
}

int ReadNaviConfigFile(const uint8_t** plainText) {
    if (plainText != nullptr) *plainText = g_PlainText;
    std::memset(g_PlainText, 0, sizeof g_PlainText);
    char path[260];
    GetSchemeConfigPaths(path, sizeof path, g_3DConfigPath, sizeof g_3DConfigPath);
    Stream* f = path[0] != 0 ? FileOpen(path, "rb") : nullptr;
    if (f == nullptr) {
        std::snprintf(path, sizeof path, "%s\\%s\\%s", GetProgramDir(), "NaviResFile",
                      "NaviConfig.dll");
        f = FileOpen(path, "rb");
    }
    if (f == nullptr) {
        g_ConfigEntryCount = 0;
        return 0;
    }
    int count = ReadConfigStream(f, plainText);
    FileClose(f);
    g_ConfigEntryCount = int16_t(count);
    return count;
}

int LoadConfiguration() {
    const uint8_t* plain = nullptr;
    int count = ReadNaviConfigFile(&plain);
    if (count < 1) {
        win::MessageBoxW(win::GetForegroundWindow(), u"配置文件不存在或被破坏！", u"提示",
                         win::MB_OK);
        return 0;
    }
    if (count != CONFIG_ENTRY_COUNT) {
        win::MessageBoxW(win::GetForegroundWindow(), u"配置文件版本号不对！", u"提示", win::MB_OK);
        return 0;
    }
    ParseConfigEntries(&g_NaviConfig, plain, CONFIG_PLAIN_BYTES, count);
    LoadKeyBindings(g_NaviConfig.KeyCodes);
    // The scratch area exists from here on (the start-up splash draws through it before the
    // resource files are read); allocated after parsing so that it comes from the configured
    // memory strategy and goes back by the same one.
    AllocBitmapBuffers();
    return 1;
}
