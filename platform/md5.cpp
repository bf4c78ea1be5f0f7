/*
 * Computes MD5 digests of a buffer, a list of pieces, a file or part of a file, and compares them
 * with an expected digest. Each digest runs Md5Init, then Md5Update for the data, then Md5Final,
 * with full 64-byte blocks mixed into the state by Transform. The convenience functions share
 * g_Md5Result, so threads that digest at the same time must be kept apart by their callers.
 */
#include "platform/md5.h"

#include <cstring>

uint8_t g_Md5Result[16];

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The row is the round and the column the step modulo 4: step 17 is in row 1, column 1, and
// rotates by 9.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must be 1 to 31, since 0 would shift right by the full 32 bits; kShift holds 4 to 23.
uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

void Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
               uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // Each round visits all 16 words in its own order: step 17 takes word (5 * 17 + 1) %
            // 16 = 6.
            k = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) % 16;
            break;
        }
        // Computed before the four variables move along, because it needs their old values. The
        // sums wrap at 32 bits, as MD5 requires.
        uint32_t next = b + Rotl(a + f + kSine[i] + x[k], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding to the incoming state, rather than replacing it, chains this block to those before
    // it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

// The buffer needs no clearing: a bitCount of 0 means none of it is in use.
void Md5Init(Md5Context* context) {
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->bitCount = 0;
}

void Md5Update(Md5Context* context, const void* bytes, uint32_t length) {
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // The fill level follows from the total length: after 100 bytes, 36 wait in the buffer.
    uint32_t used = uint32_t(context->bitCount / 8 % 64);
    context->bitCount += uint64_t(length) * 8;
    while (length > 0) {
        // With 36 bytes waiting, 100 new ones are taken as 28, 64 and 8; the first two fill a
        // block each and the last 8 stay for the next call.
        uint32_t take = 64 - used < length ? 64 - used : length;
        std::memcpy(context->buffer + used, in, take);
        used += take;
        in += take;
        length -= take;
        if (used == 64) {
            Transform(context->state, context->buffer);
            used = 0;
        }
    }
}

void Md5Final(uint8_t digest[16], Md5Context* context) {
    uint8_t lengthBytes[8];
    // The length is saved first because the padding goes through Md5Update, which raises bitCount.
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = uint8_t(context->bitCount >> (8 * i));
    uint32_t used = uint32_t(context->bitCount / 8 % 64);
    static const uint8_t kPadding[64] = {0x80};
    // Pads to 56 bytes modulo 64, leaving room for the length. With 10 bytes used it adds 46; with
    // 60 used it adds 60, spilling into another block. The count stays between 1 and 64, so
    // kPadding is long enough.
    Md5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
    Md5Update(context, lengthBytes, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = uint8_t(context->state[i] >> (8 * j));
    // The cleared context needs Md5Init before it can be used again.
    std::memset(context, 0, sizeof *context);
}

const uint8_t* Md5Digest(const void* buffer, int32_t length) {
    if (buffer == nullptr || length < 0) return nullptr;
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, buffer, uint32_t(length));
    Md5Final(g_Md5Result, &context);
    return g_Md5Result;
}

// digest must not point at g_Md5Result, or the new result would be compared with itself.
int Md5Matches(const void* buffer, int32_t length, const uint8_t* digest) {
    const uint8_t* result = Md5Digest(buffer, length);
    if (result == nullptr || digest == nullptr) return 0;
    return std::memcmp(result, digest, 16) == 0 ? 1 : 0;
}

// The digest equals that of the pieces joined together, so where one piece ends and the next
// begins does not show in it. Null or empty pieces are skipped, and a count of 0 digests empty
// input.
const uint8_t* Md5OfPieces(const void* const* pieces, const int32_t* lengths, int32_t count) {
    if (pieces == nullptr || lengths == nullptr || count < 0) return nullptr;
    Md5Context context;
    Md5Init(&context);
    for (int32_t i = 0; i < count; ++i)
        if (pieces[i] != nullptr && lengths[i] > 0)
            Md5Update(&context, pieces[i], uint32_t(lengths[i]));
    Md5Final(g_Md5Result, &context);
    return g_Md5Result;
}

int Md5PiecesMatch(const void* const* pieces, const int32_t* lengths, int32_t count,
                   const uint8_t* digest) {
    const uint8_t* result = Md5OfPieces(pieces, lengths, count);
    if (result == nullptr || digest == nullptr) return 0;
    return std::memcmp(result, digest, 16) == 0 ? 1 : 0;
}

const uint8_t* Md5OfFile(const char* path) {
    Stream* stream = FileOpen(path, "rb");
    if (stream == nullptr) return nullptr;
    Md5Context context;
    Md5Init(&context);
    uint8_t piece[1024];
    for (;;) {
        uint32_t got = ThrottledRead(piece, 1, sizeof piece, stream);
        if (got == 0) break;
        Md5Update(&context, piece, got);
    }
    FileClose(stream);
    Md5Final(g_Md5Result, &context);
    return g_Md5Result;
}

const uint8_t* Md5OfFileRange(Stream* stream, int32_t offset, int32_t length) {
    if (stream == nullptr) return nullptr;
    // The caller's read position moves here and is not put back.
    FileSeek(stream, offset, 0);
    Md5Context context;
    Md5Init(&context);
    uint8_t piece[1024];
    while (length > 0) {
        // A length of 2500 is read as 1024, 1024 and 452 bytes.
        uint32_t want = length < int32_t(sizeof piece) ? uint32_t(length) : uint32_t(sizeof piece);
        uint32_t got = ThrottledRead(piece, 1, want, stream);
        Md5Update(&context, piece, got);
        // A range that runs past the end digests what is there rather than spinning.
        if (got < want) break;
        length -= int32_t(got);
    }
    Md5Final(g_Md5Result, &context);
    return g_Md5Result;
}

int Md5FileRangeMatches(Stream* stream, int32_t offset, int32_t length, const uint8_t* digest) {
    const uint8_t* result = Md5OfFileRange(stream, offset, length);
    if (result == nullptr || digest == nullptr) return 0;
    return std::memcmp(result, digest, 16) == 0 ? 1 : 0;
}
