/*
 * Converts grid points to nine-character codes and back. The covered square is cut into four
 * regions, and a code is the region's digit followed by the X and Y offsets inside it, four
 * symbols each. Encode and Decode do this for both forms, which differ in base, alphabet and first
 * digit; the public functions supply these, check the text and convert between map coordinates and
 * grid units.
 */
#include "platform/qcode.h"

#include <cstring>

const char QCODE_OUTSIDE[10] = "100000000";

namespace {

constexpr int32_t kMinX = 2520000, kMaxX = 5040000, kMinY = 180000, kMaxY = 2700000;
// The side of one region. Four symbols can hold any offset up to it, as 34 to the fourth power is
// 1,336,336.
constexpr int32_t kSide = 1260000;
// Offsets of regions 1..4 (east-north, west-north, west-south, east-south).
constexpr int32_t kOffsetX[4] = {3780000, 2520000, 2520000, 3780000};
constexpr int32_t kOffsetY[4] = {1440000, 1440000, 180000, 180000};
// Base 34 leaves out L and O; base 35 leaves out only O.
constexpr char kSymbols34[] = "0123456789ABCDEFGHIJKMNPQRSTUVWXYZ";
constexpr char kSymbols35[] = "0123456789ABCDEFGHIJKLMNPQRSTUVWXYZ";

// A text's length when it is at most limit bytes, else limit + 1: never reads past limit + 1.
size_t BoundedLength(const char* text, size_t limit) {
    size_t n = 0;
    while (n <= limit && text[n] != 0)
        ++n;
    return n;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool Alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// A character missing from the alphabet counts as 0. The zero byte is excluded because strchr
// would find the alphabet's own terminator.
int32_t Value(const char* symbols, char c) {
    const char* at = std::strchr(symbols, c);
    return at != nullptr && c != 0 ? int32_t(at - symbols) : 0;
}

// Writes the lowest digit first, as Decode expects: 35 in base 34 becomes 1100.
void Digits(int32_t v, int32_t base, const char* symbols, char* out) {
    for (int i = 0; i < 4; ++i) {
        out[i] = symbols[v % base];
        v /= base;
    }
}

bool Encode(int32_t X, int32_t Y, int32_t base, const char* symbols, char first, char* out) {
    if (X < kMinX || X > kMaxX || Y < kMinY || Y > kMaxY) {
        std::memcpy(out, QCODE_OUTSIDE, 10);
        return false;
    }
    int32_t a = X - kMinX, b = Y - kMinY, region;
    // A point exactly on a dividing line belongs to the west or south region, with offset
    // 1,260,000.
    if (a <= kSide) {
        region = b > kSide ? 2 : 3;
    } else {
        a -= kSide;
        region = b > kSide ? 1 : 4;
    }
    if (b > kSide) b -= kSide;
    // The caller's first is one below region 1's digit. In the current form X 2,520,035 and Y
    // 180,001 fall in region 3 with offsets 35 and 1, giving 711001000.
    out[0] = char(first + region);
    Digits(a, base, symbols, out + 1);
    Digits(b, base, symbols, out + 5);
    out[9] = 0;
    return true;
}

int32_t Decode(const char* text, int32_t base, const char* symbols, char low, int32_t* X,
               int32_t* Y) {
    int32_t region = text[0] - low;
    int32_t x = 0, y = 0, scale = 1;
    for (int i = 0; i < 4; ++i) {
        x += Value(symbols, Upper(text[1 + i])) * scale;
        y += Value(symbols, Upper(text[5 + i])) * scale;
        scale *= base;
    }
    *X = x + kOffsetX[region];
    *Y = y + kOffsetY[region];
    return 0;
}

} // namespace

char* EncodeQCodeUnits(int32_t X, int32_t Y, char out[10]) {
    if (Encode(X, Y, 34, kSymbols34, '4', out))
        for (int i = 0; i < 9; ++i)
            if (out[i] >= 'A' && out[i] <= 'Z') out[i] = char(out[i] - 'A' + 'a');
    return out;
}

char* EncodeQCodeUnitsBase35(int32_t X, int32_t Y, char out[10]) {
    Encode(X, Y, 35, kSymbols35, '0', out);
    return out;
}

char* CoordToQCode(int32_t x, int32_t y, char out[10]) {
    // The division drops the part below 100 map units, so QCodeToCoord returns the point rounded
    // to the grid.
    return EncodeQCodeUnits((x - 333700) / 100, (y - 237300) / 100, out);
}

int32_t DecodeQCodeUnits(const char* text, int32_t* X, int32_t* Y) {
    if (text == nullptr || BoundedLength(text, 9) != 9) return -1;
    if (text[0] < '5' || text[0] > '8') return -2;
    for (int i = 0; i < 9; ++i)
        if (!Alnum(Upper(text[i]))) return -3;
    return Decode(text, 34, kSymbols34, '5', X, Y);
}

int32_t DecodeQCodeUnitsBase35(const char* text, int32_t* X, int32_t* Y) {
    if (text == nullptr || BoundedLength(text, 9) != 9) return -1;
    if (text[0] < '1' || text[0] > '4') return -2;
    return Decode(text, 35, kSymbols35, '1', X, Y);
}

int32_t QCodeToCoord(const char* text, int32_t* x, int32_t* y) {
    if (text == nullptr || BoundedLength(text, 9) != 9) return -1;
    int32_t X = 0, Y = 0;
    if (text[0] < '1' || text[0] > '4') {
        const int32_t r = DecodeQCodeUnits(text, &X, &Y);
        if (r != 0) return r;
    } else {
        char upper[10];
        for (int i = 0; i < 9; ++i) {
            upper[i] = Upper(text[i]);
            if (!Alnum(upper[i])) return -2;
            // The base-35 alphabet has no O, so it is read as the digit it resembles.
            if (upper[i] == 'O') upper[i] = '0';
        }
        upper[9] = 0;
        // The result needs no check, as length and region digit were tested above.
        DecodeQCodeUnitsBase35(upper, &X, &Y);
    }
    *x = (X + 3337) * 100;
    *y = (Y + 2373) * 100;
    return 0;
}
