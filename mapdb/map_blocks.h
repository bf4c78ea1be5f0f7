// How map data reaches memory: the positioned read, stored blocks (descrambled in place, then
// inflated), the opener that copes with the letter case of names on the card, the builders of
// data-file and patch-table names, and a small windowed reader for the search index readers.
#pragma once

#include "platform/fileio.h"

#include <cstdint>

struct MapInstance;

// 1 when exactly count bytes were read at offset.
int32_t ReadAt(uint8_t* dest, Stream* file, int32_t offset, uint32_t count);
// Undoes the per-block scramble of methods 1..4 in place (its own inverse); other methods
// leave the block alone. The two -1 arguments have no effect.
void DescrambleBlock(uint8_t* block, uint32_t length, int32_t unusedA, int32_t unusedB,
                     int32_t method);
// 0, 202 (short read) or 209 (inflation failed, or the block inflated to a length other than
// destCapacity, which is the index's inflated size).
int32_t ReadPackedBlock(int32_t method, Stream* file, int32_t offset, uint8_t* dest,
                        uint32_t destCapacity, uint8_t* stage, uint32_t storedSize);

// Tries the path as built, lower-cased, root + lower-cased rest, upper-cased, root +
// upper-cased rest; the path tried last stays in pathBuffer (256 bytes). A path that does not
// fit opens nothing.
Stream* OpenDataFile(const char* name, const char* mode, const char* root, const char* separator,
                     char* pathBuffer);
Stream* OpenSetFile(MapInstance* instance, int32_t set, const char* name, const char* mode);
void CloseDataFile(Stream* stream);
void LowerCaseAsciiPath(char* path);
void UpperCaseAsciiPath(char* path);
int32_t CompareNameNoCase(const char* a, const char* b, int32_t exact);
int32_t DecodeFileSetNumber(int32_t several, int32_t number, int32_t* kind);
int32_t LayerToFileSet(int32_t several, int32_t layer, int32_t kind);
// Writes "<root><sep>PATCHES<sep><edition>_<NN><letter>" into dest (capacity bytes); the length
// written, -1 when it does not fit.
int32_t BuildPatchPath(const char* root, char separator, const char* editionText, int32_t number,
                       const char* letter, char* dest, uint32_t capacity);
struct PatchEntry;
int32_t ListPatchTables(const char* root, char separator, PatchEntry* list, int32_t capacity,
                        int32_t group, uint8_t setTag);
void FormatTwoDigits(int32_t number, int32_t width, char* dest);
int32_t FormatProvinceIndexName(int32_t districtCode, char* dest, int32_t kind);
const char16_t* FindAttributeValue(const char16_t* text, const char* key, int32_t* byteLength);

struct BufferedReader {
    Stream* file;
    int32_t capacity;
    uint8_t* window;
    int32_t windowStart;  // -1 empty
    int32_t windowLength; // -1 empty
    int32_t filePosition; // -1 unknown
};
int32_t BufferedReaderInit(Stream* file, uint8_t* buffer, int32_t capacity, BufferedReader* reader);
void BufferedReaderReset(BufferedReader* reader);
int32_t BufferedReaderRead(uint8_t* dest, BufferedReader* reader, int32_t offset, int32_t count);
const uint8_t* BufferedReaderPeek(BufferedReader* reader, int32_t offset, int32_t count);
