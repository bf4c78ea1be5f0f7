// The entries of the configuration file by position: how each is parsed and where it goes.
// The loader walks this table; the card kit writes files by the same names.
#pragma once

#include <cstddef>
#include <cstdint>

enum ConfigParseKind : uint8_t {
    CFG_NUM = 1, // decimal number into 32 bits
    CFG_I16,     // number kept as 16 bits, sign-extended
    CFG_I8,      // number kept as 8 bits
    CFG_U16,     // number kept as 16 bits
    CFG_WIDE,    // GBK text widened to UTF-16, cut to capacity units
    CFG_TEXT,    // narrow text, cut to capacity bytes
    CFG_RAW,     // the first capacity bytes as they stand
};

struct ConfigEntryDef {
    int16_t index;
    const char* name;
    ConfigParseKind kind;
    size_t offset;     // into NaviConfig when global is null
    void* global;      // a separate global
    uint16_t capacity; // units for CFG_WIDE, bytes for CFG_TEXT and CFG_RAW
};

// Entries 0..110 that are read, in entry order.
extern const ConfigEntryDef g_ConfigEntryDefs[];
extern const int g_ConfigEntryDefCount;

// The entry number for a name, -1 when unknown. "KeyCode0".."KeyCode62" name the key-binding
// codes at the end (entries 117..179 of a 180-entry file); *kind receives the parse kind.
int FindConfigEntry(const char* name, ConfigParseKind* kind);
