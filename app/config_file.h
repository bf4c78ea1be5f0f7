// The configuration file: a 48-byte header (u32 entry count at offset 4) and up to 40,003
// characters of scrambled hexadecimal text that unscramble into the 80-byte entries.
#pragma once

#include "platform/fileio.h"

#include <cstddef>
#include <cstdint>

constexpr int CONFIG_HEADER_BYTES = 48;
constexpr int CONFIG_HEX_CHARS = 40003;
constexpr int CONFIG_PLAIN_BYTES = 20000;
constexpr int CONFIG_KEY_BYTES = 20;

// The key of the scrambled text; see config_file.cpp for how it is made.
void BuildConfigKey(uint8_t key[CONFIG_KEY_BYTES]);

// Value of one hexadecimal digit pair (its leading digits; 0 when none).
int ParseHexPair(const uint8_t* text, size_t available);

// Unscrambles hexChars characters (stopping at a zero byte) into plain, which is cleared to
// plainCapacity first; never writes more than plainCapacity bytes. Returns the bytes made.
// The first pair is the start value P; each next pair C with key byte K gives
// ((K ^ C) - P, plus 255 when (K ^ C) <= P) % 255, and P := C.
size_t UnscrambleConfigText(const uint8_t* hex, size_t hexChars, const uint8_t* key, uint8_t* plain,
                            size_t plainCapacity);

// The scheme-named paths "<dir>\CFG<scheme>.dll" and "<dir>\3DCFG<scheme>.dll"; both empty
// without a scheme library, its entry or a safe scheme text.
void GetSchemeConfigPaths(char* configPath, size_t configCap, char* path3d, size_t cap3d);

// Reads the header and text from an open file; returns the entry count (0 when the header is
// short or its count above 250) and points *plainText at the unscrambled text.
int ReadConfigStream(Stream* f, const uint8_t** plainText);
