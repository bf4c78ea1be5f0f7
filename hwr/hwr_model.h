// The recogniser's model: template classes in twelve groups, the stroke-count offsets, the
// feature projection (byte-coded matrices, product table, bias), 48 template tables of packed
// 4-bit features, the class-to-code tables and the speech/water pair lists; beside them the
// fixed tables of the feature definition (scan lines, zones, stroke-count tables) and the small
// lists the rules and the final filter use.
//
// The trained part comes as one little-endian blob (the card kit's hwrkit writes it; the
// built-in one is compiled into the library). HwrReadModel decodes a blob into a caller-owned
// HwrModel whose byte tables point into the blob, so the blob must outlive the model.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t HWR_GROUPS = 12;
constexpr int32_t HWR_CLASSES = 21384;
constexpr int32_t HWR_TRAD_CLASSES = 16275; // groups 0..3
constexpr int32_t HWR_SIMP_CLASSES = 2777;  // group 2
constexpr int32_t HWR_FEATURES = 96;
constexpr int32_t HWR_PACKED = 48;
constexpr int32_t HWR_RAW_FEATURES = 960;
constexpr int32_t HWR_SCAN_FEATURES = 704;
constexpr int32_t HWR_PROJECTION_LOW_ROWS = 512;
constexpr int32_t HWR_PROJECTION_HIGH_ROWS = 448;
constexpr int32_t HWR_PAIR_LIST = 92; // 91 classes and the end mark 0
constexpr int32_t HWR_MAX_STROKE_LIMIT = 25;

// First class of each group, and the end: group g holds [kHwrGroupStart[g], kHwrGroupStart[g+1]).
constexpr int32_t kHwrGroupStart[HWR_GROUPS + 1] = {0,     4108,  7197,  9974,  16275, 17983, 20988,
                                                    21057, 21076, 21193, 21304, 21379, 21384};
constexpr uint16_t kHwrGroupMask[HWR_GROUPS] = {0x1,  0x100, 0x200, 0x2000, 0x800, 0x1000,
                                                0x40, 0x20,  0x6,   0x10,   0x8,   0x80};
constexpr int8_t kHwrStrokeLimit[HWR_GROUPS] = {25, 25, 25, 25, 25, 25, 5, 3, 5, 7, 7, 3};

// A scan entry: parallel lines from a border or corner into the 64 x 64 grid.
struct HwrScanEntry {
    int16_t startCell;
    int8_t group;       // counters 16 group .. 16 group + 15
    int8_t lines;       //
    int8_t firstLength; // cells of the first line
    int8_t lengthStep;  // change of the length per line
    int8_t lineStep;    // cells between the starts of two lines
    int8_t cellStep;    // cells between two cells of a line
};
// A zone: 8 lines of 32 cells.
struct HwrZoneEntry {
    int16_t startCell;
    int8_t lineStep;
    int8_t cellStep;
};
extern const HwrScanEntry kHwrScanTable[56];
extern const HwrZoneEntry kHwrZoneTable[32];
extern const int8_t kHwrMinStrokes[50]; // M, by simplified points of a stroke
extern const int8_t kHwrMaxStrokes[50]; // U

struct HwrModel {
    uint16_t groupMask[HWR_GROUPS];
    int8_t strokeLimit[HWR_GROUPS];
    // offsets[g][s - 1]: first class of group g written with s strokes; offsets[g][limit - 1]
    // the group's end.
    int16_t offsets[HWR_GROUPS][HWR_MAX_STROKE_LIMIT];
    const int8_t* minStrokes;
    const int8_t* maxStrokes;
    const HwrScanEntry* scan;
    const HwrZoneEntry* zones;
    int32_t bias[HWR_FEATURES];
    int16_t product[16][256];             // row q - 1: q times the weight of each code
    const uint8_t* projectionLow;         // 512 rows of 96 codes (raw features 0..511)
    const uint8_t* projectionHigh;        // 448 rows of 96 codes (raw features 512..959)
    const uint8_t* templates[HWR_PACKED]; // table k: byte c = nibbles of values 2k, 2k+1 of class c
    uint16_t mainCodes[HWR_CLASSES];
    uint16_t tradCodes[HWR_TRAD_CLASSES];
    uint16_t simpCodes[HWR_SIMP_CLASSES];
    int16_t speechList[HWR_PAIR_LIST]; // ended by 0
    int16_t waterList[HWR_PAIR_LIST];
};

// Blob layout, little-endian: "NAVIHWR1", u32 class count (21,384); per group u16 mask, i8
// stroke limit; the offsets (limit i16 per group); 96 i32 bias; 16 x 256 i16 product table;
// 960 x 96 projection codes; 48 template tables of 21,384 bytes; main, traditional and
// simplified code tables (u16); u16 pair count n (at most 91) and n speech then n water classes
// (i16). Nothing may follow.
constexpr char HWR_MODEL_MAGIC[8] = {'N', 'A', 'V', 'I', 'H', 'W', 'R', '1'};

enum HwrModelResult : int32_t {
    HWR_MODEL_OK = 0,
    HWR_MODEL_SHORT = -1,      // the blob ends early, or bytes follow its last table
    HWR_MODEL_BAD_MAGIC = -2,  //
    HWR_MODEL_BAD_LAYOUT = -3, // class count, masks, limits, offsets or lists off the layout
};
int32_t HwrReadModel(const uint8_t* blob, size_t size, HwrModel* model);
// The built-in model, decoded on first use (thread-safe); null only if the compiled-in blob is
// damaged, which a test guards.
const HwrModel* HwrBuiltinModel();
const uint8_t* HwrBuiltinModelBlob(size_t* size);

// Group of a class (0..11), -1 outside.
int32_t HwrClassGroup(int32_t classIndex);
// Kind of a template candidate by its class.
uint16_t HwrClassKind(int32_t classIndex);
// Code of a class under an output variant (0 traditional, 4 simplified, others main); 0 = none.
uint16_t HwrClassCode(const HwrModel* model, int32_t classIndex, int32_t variant);

// Small lists.
extern const uint16_t kHwrSymbolAscii[32];     // ASCII symbols in code order
extern const uint16_t kHwrSymbolFullWidth[32]; // their full-width forms, position for position
// Kana with a small form (the small form is the code minus 1, but カ/ヵ and ケ/ヶ pair up),
// ended by 0; the Chinese / katakana / small katakana look-alikes, position for position; the
// Latin letters written alike in both cases.
extern const uint16_t kHwrHiraganaWithSmall[11];
extern const uint16_t kHwrKatakanaWithSmall[13];
extern const uint16_t kHwrLookAlikeChinese[5];
extern const uint16_t kHwrLookAlikeKatakana[5];
extern const uint16_t kHwrLookAlikeSmallKatakana[5];
extern const uint16_t kHwrSameCaseUpper[9];
extern const uint16_t kHwrSameCaseLower[9];
// The small form of a kana of those lists.
uint16_t HwrSmallKana(uint16_t code);
// Full-width form of an ASCII symbol; a code not in the table stays as it is.
uint16_t HwrFullWidthSymbol(uint16_t code);
// Key code of a gesture code (13, 8, 32, 16), 0 for other codes.
uint16_t HwrGestureKeyCode(uint16_t code);
// Position of the first value equal to v in a list ended by 0, else -1.
int32_t HwrFindInList(const int16_t* list, int32_t v);
int32_t HwrFindInCodeList(const uint16_t* list, uint16_t code);
// Position in a list ended by 0xFFFF, else -1.
int32_t HwrFindInFfffList(const uint16_t* list, uint16_t code);
// Codes the recogniser may produce: gesture codes, printable ranges, no private use.
bool HwrIsRecognisableCode(uint16_t code);
// Every variant (simplified or traditional form) of a code, ended by 0; the number written.
int32_t HwrListVariants(uint16_t code, uint16_t* out, int32_t max);
