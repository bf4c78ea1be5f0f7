// Names of data files and patch tables, and the case-tolerant opener.
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"
#include "mapdb/table_store.h"

#include <cstdio>
#include <cstring>

namespace {

// Upper bound on the scan: bytes from index 2,048 on keep their case.
constexpr size_t kCaseLimit = 2048;

// Changes ASCII letters only; a byte with the high bit set starts a two-byte GBK character
// whose second byte is left alone.
void ChangeCase(char* path, bool upper) {
    if (path == nullptr) return;
    for (size_t i = 0; i < kCaseLimit && path[i] != 0; ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (c & 0x80) {
            // A lead byte standing right before the terminator ends the scan; skipping its partner
            // would step over the terminator and read on behind the text.
            if (path[i + 1] == 0) break;
            ++i;
            continue;
        }
        if (upper && c >= 'a' && c <= 'z') path[i] = char(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') path[i] = char(c + 32);
    }
}

} // namespace

void LowerCaseAsciiPath(char* path) {
    ChangeCase(path, false);
}
void UpperCaseAsciiPath(char* path) {
    ChangeCase(path, true);
}

// Joins root, separator and name in pathBuffer and tries up to five spellings of the path. On
// success pathBuffer holds the spelling that opened; when all five fail it holds the last one
// tried, and when the path does not fit it is empty. root and name must not point into pathBuffer,
// since it is written while they are read.
Stream* OpenDataFile(const char* name, const char* mode, const char* root, const char* separator,
                     char* pathBuffer) {
    if (root == nullptr || name == nullptr || pathBuffer == nullptr) return nullptr;
    const char* sep = separator != nullptr ? separator : "\\";
    int n = std::snprintf(pathBuffer, MAP_PATH_BUFFER_BYTES, "%s%s%s", root, sep, name);
    if (n < 0 || size_t(n) >= MAP_PATH_BUFFER_BYTES) {
        pathBuffer[0] = 0;
        return nullptr;
    }
    size_t rootLength = std::strlen(root);
    char built[MAP_PATH_BUFFER_BYTES];
    // The case changes work in place, so each attempt starts again from this untouched copy.
    std::memcpy(built, pathBuffer, size_t(n) + 1);
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::memcpy(pathBuffer, built, size_t(n) + 1);
        if (attempt == 1) LowerCaseAsciiPath(pathBuffer);
        // Starting at rootLength leaves the root's own letters alone: root "C:\Navi" with
        // "Poi.pxd" becomes "C:\Navi\poi.pxd" here, but "c:\navi\poi.pxd" in attempt 1.
        if (attempt == 2) LowerCaseAsciiPath(pathBuffer + rootLength);
        if (attempt == 3) UpperCaseAsciiPath(pathBuffer);
        if (attempt == 4) UpperCaseAsciiPath(pathBuffer + rootLength);
        if (Stream* s = FileOpen(pathBuffer, mode != nullptr ? mode : "rb")) return s;
    }
    return nullptr;
}

// Picks the root folder from the file set. With several roots, sets 1 to 3 each have their own;
// otherwise just sets 0 and 3 are served. Each try below rewrites instance->pathBuffer, so an
// earlier path in it is lost.
Stream* OpenSetFile(MapInstance* instance, int32_t set, const char* name, const char* mode) {
    if (instance == nullptr || name == nullptr) return nullptr;
    bool several = (instance->rootState & 0xFF) != 0;
    const char* root = nullptr;
    if (!several) {
        if (set == 0) root = instance->roots[0].path;
        if (set == 3) root = instance->roots[3].path;
    } else if (set >= 1 && set <= 3) {
        root = instance->roots[set].path;
    }
    // Set 4 ends here, as do sets 1 and 2 when there is a single root and set 0 when there are
    // several.
    if (root == nullptr) return nullptr;
    Stream* s = OpenDataFile(name, mode, root, instance->separator, instance->pathBuffer);
    // Set 3 gets a second chance in the POI_DATA folder under the same root.
    if (s == nullptr && set == 3) {
        char folder[MAP_PATH_BUFFER_BYTES];
        int n = std::snprintf(folder, sizeof folder, "%s%sPOI_DATA", root, instance->separator);
        if (n > 0 && size_t(n) < sizeof folder)
            s = OpenDataFile(name, mode, folder, instance->separator, instance->pathBuffer);
    }
    // A picture file also goes by its short name: characters 6 and 7 left out
    // (RUDIDOV01.PXD is also RUDID01.PXD).
    if (s == nullptr &&
        (std::strstr(name, "RUDIDOV") != nullptr || std::strstr(name, "rudidov") != nullptr)) {
        char shorter[MAP_PATH_BUFFER_BYTES];
        int n = std::snprintf(shorter, sizeof shorter, "%s", name);
        if (n > 7 && size_t(n) < sizeof shorter) {
            // Offsets count from the start of name. For RUDIDOV01.PXD n is 13, so 7 bytes move
            // down from 7 to 5: "01.PXD" and its terminator, which the + 1 includes.
            std::memmove(shorter + 5, shorter + 7, size_t(n) - 7 + 1);
            s = OpenDataFile(shorter, mode, root, instance->separator, instance->pathBuffer);
        }
    }
    return s;
}

void CloseDataFile(Stream* stream) {
    if (stream != nullptr) FileClose(stream);
}

// Orders two names like strcmp, with a null name before a non-null one; a nonzero exact turns the
// folding of ASCII case off.
int32_t CompareNameNoCase(const char* a, const char* b, int32_t exact) {
    if (a == nullptr) return b == nullptr ? 0 : -1;
    if (b == nullptr) return 1;
    // The lengths include the terminator, so a shorter name differs at its own end: "AB" against
    // "ABC" gives 0 - 'C', which is negative.
    size_t la = std::strlen(a) + 1, lb = std::strlen(b) + 1;
    size_t n = la < lb ? la : lb;
    for (size_t i = 0; i < n; ++i) {
        int ca = static_cast<unsigned char>(a[i]);
        int cb = static_cast<unsigned char>(b[i]);
        if (!exact) {
            // Folding goes to upper case, which places '_' (95) after the letters; a table
            // searched in this order must be sorted the same way.
            if (ca >= 'a' && ca <= 'z') ca -= 32;
            if (cb >= 'a' && cb <= 'z') cb -= 32;
        }
        if (ca != cb) return ca - cb;
    }
    // Reached only when every byte including the terminator matched, so the lengths are equal and
    // the result is 0.
    return int32_t(la) - int32_t(lb);
}

// Splits a combined number into set (returned) and kind, testing the highest base first: 203 gives
// set 2, kind 3, and 400015 gives set 4, kind 15. A negative number gives -1 for both.
int32_t DecodeFileSetNumber(int32_t, int32_t number, int32_t* kind) {
    int32_t set, k;
    if (number < 0) {
        set = -1;
        k = -1;
    } else if (number >= 400000) {
        set = 4;
        k = number - 400000;
    } else if (number >= 300) {
        set = 3;
        k = number - 300;
    } else if (number >= 200) {
        set = 2;
        k = number - 200;
    } else if (number >= 100) {
        set = 1;
        k = number - 100;
    } else {
        set = 0;
        k = number;
    }
    if (kind != nullptr) *kind = k;
    return set;
}

// The counterpart of DecodeFileSetNumber: adds the base of the set that holds the layer. Layer 5
// with kind 3 gives 203, which decodes to set 2, kind 3. For sets 1 and 2 the kind must stay
// within 0 to 99, or the sum lands in another set's range. Without several roots the kind passes
// unchanged.
int32_t LayerToFileSet(int32_t several, int32_t layer, int32_t kind) {
    if (!several || layer >= 17) return kind;
    if ((layer >= 0 && layer <= 3) || layer == 8) return kind + 100;
    if ((layer >= 4 && layer <= 7) || (layer >= 9 && layer <= 13)) return kind + 200;
    if (layer == 14) return kind + 300;
    if (layer == 15 || layer == 16) return kind + 400000;
    return kind;
}

// Writes exactly width characters and a terminator, so dest needs width + 1 bytes. Digits that do
// not fit are dropped from the left: 123 with width 2 gives "23". A minus sign takes the place of
// the first digit, so -5 gives "-5".
void FormatTwoDigits(int32_t number, int32_t width, char* dest) {
    if (dest == nullptr || width < 0) return;
    bool negative = number < 0;
    // Widened before negating, because the negative of the smallest int32_t does not fit in 32
    // bits.
    int64_t v = negative ? -int64_t(number) : number;
    for (int32_t i = width - 1; i >= 0; --i) {
        dest[i] = char('0' + v % 10);
        v /= 10;
    }
    if (negative && width > 0) dest[0] = '-';
    dest[width] = 0;
}

// Returns the length of the path, or -1 with dest emptied when it does not fit. Just the first
// character of letter is read, so it needs no terminator.
int32_t BuildPatchPath(const char* root, char separator, const char* editionText, int32_t number,
                       const char* letter, char* dest, uint32_t capacity) {
    if (root == nullptr || editionText == nullptr || letter == nullptr || dest == nullptr)
        return -1;
    char edition[33] = {};
    // The text may fill all 32 bytes without a terminator; the zeroed 33rd byte supplies one.
    std::memcpy(edition, editionText, strnlen(editionText, 32));
    // A 16-character edition shrinks to its characters at 1, 2, 3 and 8: "ABCDEFGHIJKLMNOP"
    // becomes "BCDI", so number 3 with letter A names the table "BCDI_03A". Other lengths are used
    // whole.
    if (std::strlen(edition) == 16) {
        char cut[5] = {edition[1], edition[2], edition[3], edition[8], 0};
        std::memcpy(edition, cut, sizeof cut);
    }
    char digits[4];
    FormatTwoDigits(number, 2, digits);
    int n = std::snprintf(dest, capacity, "%s%cPATCHES%c%s_%s%c", root, separator, separator,
                          edition, digits, *letter);
    if (n < 0 || uint32_t(n) >= capacity) {
        if (capacity > 0) dest[0] = 0;
        return -1;
    }
    return n;
}

// Probes three letters times 16 numbers and returns how many tables exist, in letter order and
// then by rising number. -1 means the edition could not be read from NAVIMAP.PXD. A null list only
// counts, but capacity still limits the count.
int32_t ListPatchTables(const char* root, char separator, PatchEntry* list, int32_t capacity,
                        int32_t group, uint8_t setTag) {
    if (root == nullptr) return -1;
    char path[MAP_PATH_BUFFER_BYTES];
    int n = std::snprintf(path, sizeof path, "%s%cNAVIMAP.PXD", root, separator);
    if (n < 0 || size_t(n) >= sizeof path) return -1;
    Stream* s = FileOpen(path, "rb");
    if (s == nullptr) return -1;
    char edition[33] = {};
    int32_t ok = ReadAt(reinterpret_cast<uint8_t*>(edition), s, 192, 32);
    FileClose(s);
    if (!ok) return -1;
    // Without the patch folder none of the 48 names below can be there: one look, not 48 (each
    // failed open searches the card's root for the folder's name in any case).
    n = std::snprintf(path, sizeof path, "%s%cPATCHES", root, separator);
    if (n < 0 || size_t(n) >= sizeof path) return -1;
    if (!FolderExists(path)) return 0;
    const char letters[2][3] = {{'A', 'C', 'E'}, {'B', 'D', 'F'}};
    int32_t count = 0;
    for (char letter : letters[group == 0 ? 0 : 1]) {
        for (int32_t number = 0; number < 16; ++number) {
            // Tested before each probe, so a full list is not written past its end.
            if (count >= capacity) return count;
            if (BuildPatchPath(root, separator, edition, number, &letter, path, sizeof path) < 0)
                continue;
            int32_t size = TableQuerySize(path);
            if (size <= 0) continue;
            if (list != nullptr)
                list[count] = PatchEntry{setTag, uint8_t(number), uint8_t(letter - 'A' + 1),
                                         letter, uint32_t(size),  nullptr};
            ++count;
        }
    }
    return count;
}

// A positive code is reduced to its part above the last four digits: 110105 gives 11 and
// "POI11.PXD". Zero and negative codes skip the division, so -1 gives "POI-1.PXD". dest must hold
// 16 bytes.
int32_t FormatProvinceIndexName(int32_t districtCode, char* dest, int32_t kind) {
    if (dest == nullptr) return 0;
    char digits[12];
    FormatTwoDigits(districtCode > 0 ? districtCode / 10000 : districtCode, 2, digits);
    return std::snprintf(dest, 16, kind == 0 ? "POI%s.PXD" : "RDCRS%s.PXD", digits);
}

// Finds the first occurrence of key and returns the text after the next '['. For u"NAME[ABC]" and
// "NAME" it points at the A with a byteLength of 6. The result lies inside text and is not
// terminated, so the caller needs byteLength. An empty "[]" gives a non-null pointer with length
// 0, unlike a missing key.
const char16_t* FindAttributeValue(const char16_t* text, const char* key, int32_t* byteLength) {
    if (byteLength != nullptr) *byteLength = 0;
    if (text == nullptr || key == nullptr || key[0] == 0) return nullptr;
    size_t keyLength = std::strlen(key);
    for (const char16_t* p = text; *p != 0; ++p) {
        size_t i = 0;
        // The zero test stops the comparison at the end of the text. Key bytes are widened one to
        // one, which suits ASCII keys.
        while (i < keyLength && p[i] != 0 && p[i] == char16_t(static_cast<unsigned char>(key[i])))
            ++i;
        if (i != keyLength) continue;
        const char16_t* open = p + keyLength;
        while (*open != 0 && *open != u'[')
            ++open;
        // No bracket follows this occurrence, so none can follow a later one either.
        if (*open == 0) return nullptr;
        const char16_t* close = open + 1;
        // Without a closing bracket the value runs to the end of the text.
        while (*close != 0 && *close != u']')
            ++close;
        if (byteLength != nullptr) *byteLength = int32_t(close - open - 1) * 2;
        return open + 1;
    }
    return nullptr;
}
