/*
 * Decodes the recogniser's trained tables from a byte blob and supplies the fixed tables and
 * lookups used with them. HwrBuiltinModel runs HwrReadModel once over the linked-in blob. That
 * function reads strictly front to back through a BlobReader, checks the header and offsets
 * against the compiled-in group layout, copies the smaller tables and keeps pointers to the large
 * ones. The class functions then work from the same group boundaries, while the list functions
 * scan to an end mark. Parallel tables are joined by position, so their order must change
 * together.
 */
#include "hwr/hwr_model.h"

#include "platform/chinese_variants.h"
#include "platform/le_bytes.h"

#include <cstring>

namespace {
// Turns row and column into a cell index of the 64 x 64 grid: row 16, column 63 is 16 * 64 + 63 =
// 1087. The largest, 4095, fits int16_t, and the steps up to 65 either way fit int8_t.
constexpr HwrScanEntry Row(int32_t row, int32_t col, int32_t group, int32_t lines, int32_t length,
                           int32_t change, int32_t lineStep, int32_t cellStep) {
    return HwrScanEntry{int16_t(64 * row + col), int8_t(group),    int8_t(lines),   int8_t(length),
                        int8_t(change),          int8_t(lineStep), int8_t(cellStep)};
}
} // namespace

// A step of 64 moves down a row and 1 moves right, so 65 runs down-right and -63 up-right. Lengths
// keep the lines inside the grid: from row 40 a down-right line has 24 cells and each next one is
// a cell shorter. Two entries of 8 lines share a group where one shape does not fill its 16
// counters; groups 0 to 43 make the 704 scan features.
const HwrScanEntry kHwrScanTable[56] = {
    // From the left, the top, the right and the bottom border: 16 lines of 32 cells each.
    Row(0, 0, 0, 16, 32, 0, 64, 1),
    Row(16, 0, 1, 16, 32, 0, 64, 1),
    Row(32, 0, 2, 16, 32, 0, 64, 1),
    Row(48, 0, 3, 16, 32, 0, 64, 1),
    Row(0, 0, 4, 16, 32, 0, 1, 64),
    Row(0, 16, 5, 16, 32, 0, 1, 64),
    Row(0, 32, 6, 16, 32, 0, 1, 64),
    Row(0, 48, 7, 16, 32, 0, 1, 64),
    Row(0, 63, 8, 16, 32, 0, 64, -1),
    Row(16, 63, 9, 16, 32, 0, 64, -1),
    Row(32, 63, 10, 16, 32, 0, 64, -1),
    Row(48, 63, 11, 16, 32, 0, 64, -1),
    Row(63, 0, 12, 16, 32, 0, 1, -64),
    Row(63, 16, 13, 16, 32, 0, 1, -64),
    Row(63, 32, 14, 16, 32, 0, 1, -64),
    Row(63, 48, 15, 16, 32, 0, 1, -64),
    // Diagonals from the corners and edges.
    Row(0, 0, 16, 8, 32, 0, 64, 65),
    Row(0, 0, 16, 8, 32, 0, 1, 65),
    Row(0, 56, 17, 8, 32, 0, 1, 63),
    Row(0, 63, 17, 8, 32, 0, 64, 63),
    Row(56, 63, 18, 8, 32, 0, 64, -65),
    Row(63, 56, 18, 8, 32, 0, 1, -65),
    Row(56, 0, 19, 8, 32, 0, 64, -63),
    Row(63, 0, 19, 8, 32, 0, 1, -63),
    Row(8, 0, 20, 16, 32, 0, 64, 65),
    Row(24, 0, 21, 8, 32, 0, 64, 65),
    Row(32, 0, 21, 8, 32, -1, 64, 65),
    Row(40, 0, 22, 16, 24, -1, 64, 65),
    Row(8, 0, 23, 16, 8, 1, 64, -63),
    Row(24, 0, 24, 8, 24, 1, 64, -63),
    Row(32, 0, 24, 8, 32, 0, 64, -63),
    Row(40, 0, 25, 16, 32, 0, 64, -63),
    Row(0, 8, 26, 16, 32, 0, 1, 65),
    Row(0, 24, 27, 8, 32, 0, 1, 65),
    Row(0, 32, 27, 8, 32, -1, 1, 65),
    Row(0, 40, 28, 16, 24, -1, 1, 65),
    Row(0, 8, 29, 16, 8, 1, 1, 63),
    Row(0, 24, 30, 8, 24, 1, 1, 63),
    Row(0, 32, 30, 8, 32, 0, 1, 63),
    Row(0, 40, 31, 16, 32, 0, 1, 63),
    Row(8, 63, 32, 16, 32, 0, 64, 63),
    Row(24, 63, 33, 8, 32, 0, 64, 63),
    Row(32, 63, 33, 8, 32, -1, 64, 63),
    Row(40, 63, 34, 16, 24, -1, 64, 63),
    Row(8, 63, 35, 16, 8, 1, 64, -65),
    Row(24, 63, 36, 8, 24, 1, 64, -65),
    Row(32, 63, 36, 8, 32, 0, 64, -65),
    Row(40, 63, 37, 16, 32, 0, 64, -65),
    Row(63, 8, 38, 16, 32, 0, 1, -63),
    Row(63, 24, 39, 8, 32, 0, 1, -63),
    Row(63, 32, 39, 8, 32, -1, 1, -63),
    Row(63, 40, 40, 16, 24, -1, 1, -63),
    Row(63, 8, 41, 16, 8, 1, 1, -65),
    Row(63, 24, 42, 8, 24, 1, 1, -65),
    Row(63, 32, 42, 8, 32, 0, 1, -65),
    Row(63, 40, 43, 16, 32, 0, 1, -65),
};

// Eight zones from each side, reaching to the middle of the grid. The entry starting at 24 * 64 +
// 63 covers rows 24 to 31, from column 63 back to column 32.
const HwrZoneEntry kHwrZoneTable[32] = {
    {0 * 64, 64, 1},
    {8 * 64, 64, 1},
    {16 * 64, 64, 1},
    {24 * 64, 64, 1},
    {32 * 64, 64, 1},
    {40 * 64, 64, 1},
    {48 * 64, 64, 1},
    {56 * 64, 64, 1},
    {0, 1, 64},
    {8, 1, 64},
    {16, 1, 64},
    {24, 1, 64},
    {32, 1, 64},
    {40, 1, 64},
    {48, 1, 64},
    {56, 1, 64},
    {0 * 64 + 63, 64, -1},
    {8 * 64 + 63, 64, -1},
    {16 * 64 + 63, 64, -1},
    {24 * 64 + 63, 64, -1},
    {32 * 64 + 63, 64, -1},
    {40 * 64 + 63, 64, -1},
    {48 * 64 + 63, 64, -1},
    {56 * 64 + 63, 64, -1},
    {63 * 64 + 0, 1, -64},
    {63 * 64 + 8, 1, -64},
    {63 * 64 + 16, 1, -64},
    {63 * 64 + 24, 1, -64},
    {63 * 64 + 32, 1, -64},
    {63 * 64 + 40, 1, -64},
    {63 * 64 + 48, 1, -64},
    {63 * 64 + 56, 1, -64},
};

// Read together with kHwrMaxStrokes at the same index, which must lie in 0 to 49: index 10 gives 2
// to 7 strokes. At no index does the minimum exceed the maximum.
const int8_t kHwrMinStrokes[50] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
                                   3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6,
                                   7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
const int8_t kHwrMaxStrokes[50] = {1,  1,  2,  3,  4,  5,  5,  6,  6,  7,  7,  8,  8,
                                   9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15,
                                   15, 16, 16, 17, 17, 18, 18, 19, 19, 19, 20, 21, 21,
                                   21, 22, 22, 22, 23, 23, 23, 24, 24, 24, 25};

namespace {
// Failure is sticky: after one read past the end, each later read fails too and the number readers
// return 0. Callers can thus read a whole section and test ok once, but must test it before they
// trust a 0.
struct BlobReader {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    const uint8_t* Take(size_t n) {
        // Comparing n with what is left, rather than advancing p first, keeps the pointer inside
        // the blob for any n.
        if (!ok || n > left) {
            ok = false;
            return nullptr;
        }
        const uint8_t* at = p;
        p += n;
        left -= n;
        return at;
    }
    uint16_t U16() {
        const uint8_t* b = Take(2);
        return b ? GetLe16(b) : 0;
    }
    int32_t I32() {
        const uint8_t* b = Take(4);
        return b ? int32_t(GetLe32(b)) : 0;
    }
    uint8_t U8() {
        const uint8_t* b = Take(1);
        return b ? *b : 0;
    }
};

// Decodes byte by byte, so neither the alignment of the blob nor the byte order of the machine
// matters.
bool ReadCodes(BlobReader& r, uint16_t* out, int32_t n) {
    const uint8_t* b = r.Take(size_t(n) * 2);
    if (b == nullptr) return false;
    for (int32_t i = 0; i < n; ++i)
        out[i] = GetLe16(b + 2 * i);
    return true;
}

// A pair class must be a Chinese class: the check reads it as a template class.
bool ReadPairList(BlobReader& r, int16_t* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        int32_t c = int16_t(r.U16());
        // Zero is refused because it is the end mark; a stored 0xFFFF becomes -1 and is refused
        // too. A failed read also arrives here as 0.
        if (c <= 0 || c >= kHwrGroupStart[6]) return false;
        out[i] = int16_t(c);
    }
    // Filling the rest with 0 supplies the end mark, which needs n to be at most HWR_PAIR_LIST -
    // 1.
    for (int32_t i = n; i < HWR_PAIR_LIST; ++i)
        out[i] = 0;
    return true;
}
} // namespace

// On any result but HWR_MODEL_OK the model may be partly filled, with null table pointers, and
// must not be used.
int32_t HwrReadModel(const uint8_t* blob, size_t size, HwrModel* model) {
    // A null blob counts as empty, so the first Take fails and the result is HWR_MODEL_SHORT.
    BlobReader r{blob, blob != nullptr ? size : 0};
    const uint8_t* magic = r.Take(sizeof HWR_MODEL_MAGIC);
    if (magic == nullptr) return HWR_MODEL_SHORT;
    if (std::memcmp(magic, HWR_MODEL_MAGIC, sizeof HWR_MODEL_MAGIC) != 0)
        return HWR_MODEL_BAD_MAGIC;
    if (r.I32() != HWR_CLASSES) return r.ok ? HWR_MODEL_BAD_LAYOUT : HWR_MODEL_SHORT;
    for (int32_t g = 0; g < HWR_GROUPS; ++g) {
        model->groupMask[g] = r.U16();
        model->strokeLimit[g] = int8_t(r.U8());
        // Layout is judged only while reads succeed; otherwise the zeros of a short blob would be
        // reported as a wrong layout.
        if (r.ok && (model->groupMask[g] != kHwrGroupMask[g] ||
                     model->strokeLimit[g] != kHwrStrokeLimit[g]))
            return HWR_MODEL_BAD_LAYOUT;
    }
    for (int32_t g = 0; g < HWR_GROUPS; ++g) {
        int32_t limit = model->strokeLimit[g];
        int32_t previous = kHwrGroupStart[g];
        for (int32_t s = 0; s < HWR_MAX_STROKE_LIMIT; ++s) {
            // The blob holds only limit values for a group; the remaining places get the group's
            // end. Group 7 has a limit of 3, so three values are read and places 3 to 24 become
            // 21076. The checks below keep the class runs built from these offsets inside the
            // group, and so inside the template tables.
            int32_t v = s < limit ? int16_t(r.U16()) : kHwrGroupStart[g + 1];
            // Non-decreasing inside the group, starting at its first class and ending at its end.
            if (r.ok &&
                (v < previous || v > kHwrGroupStart[g + 1] || (s == 0 && v != kHwrGroupStart[g]) ||
                 (s == limit - 1 && v != kHwrGroupStart[g + 1])))
                return HWR_MODEL_BAD_LAYOUT;
            model->offsets[g][s] = int16_t(v);
            previous = v;
        }
    }
    for (int32_t& b : model->bias)
        b = r.I32();
    for (auto& row : model->product)
        for (int16_t& v : row)
            v = int16_t(r.U16());
    // These pointers are null when the blob is too short; nothing reads through them here, and the
    // sticky failure is reported further down.
    model->projectionLow = r.Take(size_t(HWR_PROJECTION_LOW_ROWS) * HWR_FEATURES);
    model->projectionHigh = r.Take(size_t(HWR_PROJECTION_HIGH_ROWS) * HWR_FEATURES);
    for (const uint8_t*& t : model->templates)
        t = r.Take(HWR_CLASSES);
    if (!ReadCodes(r, model->mainCodes, HWR_CLASSES) ||
        !ReadCodes(r, model->tradCodes, HWR_TRAD_CLASSES) ||
        !ReadCodes(r, model->simpCodes, HWR_SIMP_CLASSES))
        return HWR_MODEL_SHORT;
    int32_t pairs = r.U16();
    if (!r.ok) return HWR_MODEL_SHORT;
    // Checked before the lists are read, since 92 pairs would leave no place for the end mark.
    if (pairs > HWR_PAIR_LIST - 1) return HWR_MODEL_BAD_LAYOUT;
    bool lists =
        ReadPairList(r, model->speechList, pairs) && ReadPairList(r, model->waterList, pairs);
    if (!r.ok || r.left != 0) return HWR_MODEL_SHORT;
    if (!lists) return HWR_MODEL_BAD_LAYOUT;
    model->minStrokes = kHwrMinStrokes;
    model->maxStrokes = kHwrMaxStrokes;
    model->scan = kHwrScanTable;
    model->zones = kHwrZoneTable;
    return HWR_MODEL_OK;
}

// The trained tables the card kit wrote (hwr/model/), assembled into the library's read-only
// data by hwr_model_blob.cpp.
extern "C" const uint8_t g_HwrModelBlobStart[] __attribute__((visibility("hidden")));
// Only the address counts: it is one past the last byte of the blob, and the difference to the
// start gives the size.
extern "C" const uint8_t g_HwrModelBlobEnd[] __attribute__((visibility("hidden")));

const uint8_t* HwrBuiltinModelBlob(size_t* size) {
    *size = size_t(g_HwrModelBlobEnd - g_HwrModelBlobStart);
    return g_HwrModelBlobStart;
}

// The static initialiser runs once even when threads race for it. The decoded model is static as
// well, because the returned pointer must outlive the lambda. A failed decode is remembered as
// null and not tried again.
const HwrModel* HwrBuiltinModel() {
    static const HwrModel* model = [] {
        static HwrModel decoded;
        size_t size = 0;
        const uint8_t* blob = HwrBuiltinModelBlob(&size);
        return HwrReadModel(blob, size, &decoded) == HWR_MODEL_OK ? &decoded : nullptr;
    }();
    return model;
}

// The groups are ascending and adjoin, so the first end above the class decides: 17000 is below
// 17983 and falls into group 4.
int32_t HwrClassGroup(int32_t classIndex) {
    if (classIndex < 0) return -1;
    for (int32_t g = 0; g < HWR_GROUPS; ++g)
        if (classIndex < kHwrGroupStart[g + 1]) return g;
    return -1;
}

// The six Chinese groups share kind 0x1; from class 20988 on, the kind equals the group's mask, so
// class 21100 gives 0x6. The range is not checked: a negative class yields 0x1 and one past the
// end 0x80.
uint16_t HwrClassKind(int32_t classIndex) {
    if (classIndex < 20988) return 0x1;
    if (classIndex < 21057) return 0x40;
    if (classIndex < 21076) return 0x20;
    if (classIndex < 21193) return 0x6;
    if (classIndex < 21304) return 0x10;
    if (classIndex < 21379) return 0x8;
    return 0x80;
}

uint16_t HwrClassCode(const HwrModel* model, int32_t classIndex, int32_t variant) {
    if (classIndex < 0 || classIndex >= HWR_CLASSES) return 0;
    // Only group 2 has its own simplified codes, indexed from the group's start: class 7200 reads
    // simpCodes[3]. Outside the range of its special table, a variant falls through to the main
    // codes.
    if (variant == 4 && classIndex >= kHwrGroupStart[2] && classIndex < kHwrGroupStart[3])
        return model->simpCodes[classIndex - kHwrGroupStart[2]];
    if (variant == 0 && classIndex < HWR_TRAD_CLASSES) return model->tradCodes[classIndex];
    return model->mainCodes[classIndex];
}

const uint16_t kHwrSymbolAscii[32] = {
    0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x3A,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
// Each form is its ASCII code plus 0xFEE0, for example 0x21 and 0xFF01. Digits and letters are not
// in the table.
const uint16_t kHwrSymbolFullWidth[32] = {
    0xFF01, 0xFF02, 0xFF03, 0xFF04, 0xFF05, 0xFF06, 0xFF07, 0xFF08, 0xFF09, 0xFF0A, 0xFF0B,
    0xFF0C, 0xFF0D, 0xFF0E, 0xFF0F, 0xFF1A, 0xFF1B, 0xFF1C, 0xFF1D, 0xFF1E, 0xFF1F, 0xFF20,
    0xFF3B, 0xFF3C, 0xFF3D, 0xFF3E, 0xFF3F, 0xFF40, 0xFF5B, 0xFF5C, 0xFF5D, 0xFF5E};

uint16_t HwrFullWidthSymbol(uint16_t code) {
    for (int32_t i = 0; i < 32; ++i)
        if (kHwrSymbolAscii[i] == code) return kHwrSymbolFullWidth[i];
    return code;
}

uint16_t HwrGestureKeyCode(uint16_t code) {
    switch (code) {
    case 13:
        return HWR_KEY_ENTER;
    case 8:
        return HWR_KEY_BACKSPACE;
    case 32:
        return HWR_KEY_SPACE;
    case 16:
        return HWR_KEY_16;
    default:
        return 0;
    }
}

// The end mark is tested first, so searching for 0 gives -1. A list without its mark would be read
// past its end.
int32_t HwrFindInList(const int16_t* list, int32_t v) {
    for (int32_t i = 0; list[i] != 0; ++i)
        if (list[i] == v) return i;
    return -1;
}

int32_t HwrFindInCodeList(const uint16_t* list, uint16_t code) {
    for (int32_t i = 0; list[i] != 0; ++i)
        if (list[i] == code) return i;
    return -1;
}

// With this end mark 0 can be an ordinary member, but 0xFFFF cannot be found.
int32_t HwrFindInFfffList(const uint16_t* list, uint16_t code) {
    for (int32_t i = 0; list[i] != 0xFFFF; ++i)
        if (list[i] == code) return i;
    return -1;
}

bool HwrIsRecognisableCode(uint16_t code) {
    if (code == 8 || code == 13 || code == 16 || code == 32) return true;
    if (code < 32) return false;
    if (code >= 0x9FA6 && code <= 0xF8FF) return false;
    if (code > 0xFFEC) return false;
    // What remains accepted is 0x20 to 0x33D5, 0x4E00 to 0x9FA5 and 0xF900 to 0xFFEC; 0x3400, for
    // example, is refused here.
    return code < 0x33D6 || code >= 0x4E00;
}

// Searches both pair tables in both directions, since a code may stand on either side, and drops
// duplicates.
int32_t HwrListVariants(uint16_t code, uint16_t* out, int32_t max) {
    int32_t n = 0;
    auto add = [&](uint16_t v) {
        for (int32_t i = 0; i < n; ++i)
            if (out[i] == v) return;
        // One place is held back for the end mark; variants beyond that are dropped silently. With
        // max 1 only the mark is written, with max 0 nothing.
        if (n < max - 1) out[n++] = v;
    };
    for (int32_t i = 0; i < SimplifiedTraditionalPairCount; ++i) {
        const CharPair& p = SimplifiedTraditionalPairs[i];
        if (p.key == code) add(p.value);
        if (p.value == code) add(p.key);
    }
    for (int32_t i = 0; i < TraditionalSimplifiedPairCount; ++i) {
        const CharPair& p = TraditionalSimplifiedPairs[i];
        if (p.key == code) add(p.value);
        if (p.value == code) add(p.key);
    }
    if (max > 0) out[n] = 0;
    return n;
}

const uint16_t kHwrHiraganaWithSmall[11] = {u'あ', u'い', u'う', u'え', u'お', u'つ',
                                            u'や', u'ゆ', u'よ', u'わ', 0};
const uint16_t kHwrKatakanaWithSmall[13] = {u'ア', u'イ', u'ウ', u'エ', u'オ', u'ツ', u'ヤ',
                                            u'ユ', u'ヨ', u'ワ', u'カ', u'ケ', 0};
const uint16_t kHwrLookAlikeChinese[5] = {u'才', u'工', u'口', u'力', 0};
const uint16_t kHwrLookAlikeKatakana[5] = {u'オ', u'エ', u'ロ', u'カ', 0};
// The third entry stays full size because ロ has no small form; it keeps the positions aligned with
// the two lists above.
const uint16_t kHwrLookAlikeSmallKatakana[5] = {u'ォ', u'ェ', u'ロ', u'ヵ', 0};
const uint16_t kHwrSameCaseUpper[9] = {'C', 'O', 'P', 'S', 'V', 'W', 'X', 'Z', 0};
const uint16_t kHwrSameCaseLower[9] = {'c', 'o', 'p', 's', 'v', 'w', 'x', 'z', 0};

uint16_t HwrSmallKana(uint16_t code) {
    // These two need their own cases, as the code before カ is オ and the one before ケ is グ. Other
    // codes are not checked, so callers should pass only kana from the two lists.
    if (code == u'カ') return u'ヵ';
    if (code == u'ケ') return u'ヶ';
    return uint16_t(code - 1);
}
