/*
 * Turns the plain text of the configuration, a row of 80-byte entries, into the NaviConfig record
 * and a few separate globals. ParseConfigEntries walks the table in g_ConfigEntryDefs: each entry
 * is copied out with a terminator, converted by its kind, stored, and at once put through its
 * range rule, so later code sees values already corrected. The key codes at the end of the text
 * have no table rows and are read in a loop of their own.
 */
#include "app/config.h"

#include "app/config_entries.h"
#include "app/entry.h"
#include "core/messages.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "platform/textenc.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/speech_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

GestureTuningValues g_GestureTuning = {400, 15, 20, 0.5f};

namespace {

// An entry copied out of the plain text with a terminator: an entry that fills its 80 bytes
// is still a bounded text.
struct EntryText {
    char bytes[CONFIG_ENTRY_BYTES + 1];
};

EntryText GetEntry(const uint8_t* plain, size_t plainBytes, int index) {
    EntryText e{};
    size_t at = size_t(index) * CONFIG_ENTRY_BYTES;
    // An entry that does not lie wholly inside the text stays empty, and so reads as the number 0
    // or an empty text. Entry 3 starts at byte 240 and needs 320 bytes.
    if (index >= 0 && at + CONFIG_ENTRY_BYTES <= plainBytes)
        std::memcpy(e.bytes, plain + at, CONFIG_ENTRY_BYTES);
    return e;
}

int32_t EntryNumber(const EntryText& e) {
    // Reading stops at the first character that is not a digit, and a text without a number gives
    // 0.
    return int32_t(std::strtol(e.bytes, nullptr, 10));
}

void CopyWide(const EntryText& e, char16_t* dest, size_t capacity) {
    char16_t wide[CONFIG_ENTRY_BYTES + 1] = {};
    GbkToUnicode(e.bytes, wide);
    size_t n = 0;
    // Capacity counts characters with the terminator, so 40 keeps at most 39; filling the rest
    // with zeros removes what a longer earlier text left behind.
    while (n + 1 < capacity && wide[n] != 0) {
        dest[n] = wide[n];
        ++n;
    }
    for (size_t i = n; i < capacity; ++i)
        dest[i] = 0;
}

void CopyText(const EntryText& e, char* dest, size_t capacity) {
    size_t n = 0;
    while (n + 1 < capacity && e.bytes[n] != 0) {
        dest[n] = e.bytes[n];
        ++n;
    }
    for (size_t i = n; i < capacity; ++i)
        dest[i] = 0;
}

void* Destination(NaviConfig* cfg, const ConfigEntryDef& def) {
    // A row with a global ignores its offset, which is 0 in such rows.
    if (def.global != nullptr) return def.global;
    return reinterpret_cast<uint8_t*>(cfg) + def.offset;
}

void ParseOne(NaviConfig* cfg, const ConfigEntryDef& def, const EntryText& e) {
    void* dest = Destination(cfg, def);
    switch (def.kind) {
    case CFG_NUM: {
        int32_t v = EntryNumber(e);
        std::memcpy(dest, &v, 4);
        break;
    }
    case CFG_I16:
    case CFG_U16: {
        // One conversion serves both kinds, as only the 16 bits matter: -1 is stored as 0xFFFF and
        // reads back as -1 from a signed field.
        uint16_t v = uint16_t(EntryNumber(e));
        std::memcpy(dest, &v, 2);
        break;
    }
    case CFG_I8: {
        int8_t v = int8_t(EntryNumber(e));
        std::memcpy(dest, &v, 1);
        break;
    }
    case CFG_WIDE:
        CopyWide(e, static_cast<char16_t*>(dest), def.capacity);
        break;
    case CFG_TEXT:
        CopyText(e, static_cast<char*>(dest), def.capacity);
        break;
    case CFG_RAW:
        // Copies exactly capacity bytes and adds no terminator, so a text that fills the field
        // ends without one.
        std::memcpy(dest, e.bytes, def.capacity);
        break;
    default:
        break;
    }
}

int32_t ClampChunk(int32_t v) {
    // Turns KiB into bytes: 64 becomes 65536 and 512 becomes 524288, while -1 or 513 gives 0.
    return v < 0 || v > 512 ? 0 : v * 1024;
}

// The range rules, right after their entry.
void ApplyRule(NaviConfig* cfg, int index) {
    switch (index) {
    case 26: {
        // Only the low 16 bits were parsed, so they alone are read and the whole field is then
        // rewritten: 5 gives 5242880 bytes, and 2 falls back to 7 MiB, 7340032.
        int16_t n = int16_t(cfg->MapMemorySize);
        cfg->MapMemorySize = (n >= 4 && n <= 7 ? n : 7) * 1024 * 1024;
        break;
    }
    case 40:
        if (cfg->ColourDepth != 16 && cfg->ColourDepth != 24 && cfg->ColourDepth != 32)
            cfg->ColourDepth = 0;
        break;
    case 55:
        if (cfg->SplashDelayMs < 0 || cfg->SplashDelayMs > 5000) cfg->SplashDelayMs = 0;
        break;
    case 62:
        if (cfg->PluginIconOffsetY > 20 || cfg->PluginIconOffsetY < -20) cfg->PluginIconOffsetY = 0;
        break;
    case 63:
        g_StartupPromptStage = cfg->Reserved63 != 0 ? 1 : 0;
        break;
    case 71: // entry 66's rule waits for entry 71
        if (cfg->AutoReturnSeconds < 1 || cfg->AutoReturnSeconds > 600) cfg->AutoReturnSeconds = 15;
        break;
    case 72:
        ApplyGestureTuning();
        break;
    case 79:
        if (cfg->TtsParamA < 1 || cfg->TtsParamA > 99) cfg->TtsParamA = 5;
        break;
    case 80:
        // A missing entry reads as 0 and so also ends at 32767.
        if (cfg->TtsParamB <= 5000) cfg->TtsParamB = 32767;
        break;
    case 81:
        // Values out of range take the largest capacity, not the nearest limit: both 10 and 2001
        // become 2000.
        if (cfg->AddressBookCapacity < 11 || cfg->AddressBookCapacity > 2000)
            cfg->AddressBookCapacity = 2000;
        break;
    case 82:
        if (cfg->RoutePlanCapacity < 11 || cfg->RoutePlanCapacity > 1000)
            cfg->RoutePlanCapacity = 1000;
        break;
    case 86:
        cfg->ReadChunkSize = ClampChunk(cfg->ReadChunkSize);
        break;
    case 87:
        cfg->WriteChunkSize = ClampChunk(cfg->WriteChunkSize);
        break;
    case 88:
        cfg->ReadChunkSizeSim = ClampChunk(cfg->ReadChunkSizeSim);
        break;
    case 89:
        if (cfg->ReadThrottle < 0 || cfg->ReadThrottle > 1000) cfg->ReadThrottle = 0;
        break;
    case 92:
        if (cfg->ServiceHostList[0] == 0)
            std::snprintf(cfg->ServiceHostList, sizeof cfg->ServiceHostList, "%s",
                          g_DefaultServiceHostList);
        break;
    case 112:
        if (cfg->RequestTokenText[0] == 0)
            std::snprintf(cfg->RequestTokenText, sizeof cfg->RequestTokenText, "%s",
                          g_DefaultRequestTokenText);
        break;
    case 107:
        if (cfg->VksServiceNumbers[0] == 0)
            std::snprintf(cfg->VksServiceNumbers, sizeof cfg->VksServiceNumbers, "%s",
                          g_DefaultVksServiceNumbers);
        break;
    default:
        break;
    }
}

} // namespace

void ParseConfigEntries(NaviConfig* cfg, const uint8_t* plain, size_t plainBytes, int count) {
    // Any other count leaves the record and the globals untouched.
    if (count != CONFIG_ENTRY_COUNT) return;
    // Texts are cleared first so that a short entry leaves nothing of an earlier one.
    std::memset(cfg->ServiceHostList, 0, sizeof cfg->ServiceHostList);
    std::memset(cfg->VksServiceNumbers, 0, sizeof cfg->VksServiceNumbers);
    std::memset(cfg->RequestTokenText, 0, sizeof cfg->RequestTokenText);
    std::memset(cfg->ServicePhoneNumber, 0, sizeof cfg->ServicePhoneNumber);
    for (int i = 0; i < g_ConfigEntryDefCount; ++i) {
        const ConfigEntryDef& def = g_ConfigEntryDefs[i];
        // Relies on the table rising by index: the first row that reaches the key codes ends the
        // walk.
        if (def.index >= CONFIG_ENTRY_COUNT - CONFIG_KEY_CODE_COUNT) break;
        const EntryText e = GetEntry(plain, plainBytes, def.index);
        ParseOne(cfg, def, e);
        ApplyRule(cfg, def.index);
        // The stored number cannot tell an empty entry from a written 0, so the text is tested
        // here; an explicit 0 is kept.
        if (def.index == 113 && e.bytes[0] == 0) cfg->RequestTokenFill = g_DefaultRequestTokenFill;
    }
    int first = count - CONFIG_KEY_CODE_COUNT;
    for (int i = 0; i < CONFIG_KEY_CODE_COUNT; ++i)
        cfg->KeyCodes[i] = int16_t(EntryNumber(GetEntry(plain, plainBytes, first + i)));
    // Must follow the loop, because entry 15 stores GpsPortOption after entry 4 has set
    // VolumeMode.
    if (cfg->VolumeMode == 3) cfg->GpsPortOption = 1;
}

// Takes its choice from g_NaviConfig, so entry 72 must be stored there before the call. Values
// other than 2 and 3 leave the tuning as it is; 2 and 3 differ only in StrokeSize, 600 against
// 800.
void ApplyGestureTuning() {
    int32_t t = g_NaviConfig.GestureTuning;
    if (t != 2 && t != 3) return;
    g_GestureTuning.StrokeSize = t == 2 ? 600 : 800;
    g_GestureTuning.MarginA = 25;
    g_GestureTuning.MarginB = 30;
    g_GestureTuning.Ratio = 0.7f;
}
